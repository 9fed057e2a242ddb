#pragma once
// The body of a run's answer in the view that fits its type: the image, the HTML source or its
// preview, the JSON tree, the text, or the binary panel that offers only saving. Large bodies
// stay responsive: text goes through the code view that paints only the rows on screen, a JSON
// text too long for the tree is shown as coloured code, images are decoded off the UI thread,
// and the HTML preview (no resource loads, no scripts) is offered only for small pages.

#include "components/request_runner/code_text_view.h"
#include "models/api_docs/request_run.h"

#include <QWidget>

#include <functional>

class QLabel;
class QStackedWidget;
class QTextBrowser;

namespace velmora {

class JsonTreeBox;
class SelectChip;

class ResponseBodyView : public QWidget {
    Q_OBJECT
public:
    static constexpr qsizetype kHtmlPreviewLimit = 307'200; // bytes
    static constexpr qsizetype kJsonTreeLimit = 307'200;    // characters
    static constexpr int kViewHeight = 420;

    enum class Kind { image, html, json, text, binary };
    static Kind kindOf(const RequestRunResult& result);

    ResponseBodyView(const RequestRunResult& result, std::function<void()> save, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    // The HTML answer: the preview instead of the source.
    void setPreviewShown(bool shown);
    bool previewShown() const { return m_previewShown; }

    CodeTextView* codeView() const { return m_code; }
    JsonTreeBox* jsonTree() const { return m_tree; }
    QTextBrowser* preview() const { return m_preview; }
    QLabel* previewNotice() const { return m_notice; }
    QLabel* image() const { return m_image; }

signals:
    void treeCopied();

private:
    CodeTextView* codeView(const QByteArray& body, CodeTextView::Syntax syntax, const QString& name,
                           QWidget* parent);
    QWidget* buildHtml(const RequestRunResult& result);
    QWidget* buildImage(const RequestRunResult& result);
    QWidget* buildBinary(const RequestRunResult& result, std::function<void()> save);

    Kind m_kind;
    QString m_html; // the page for the preview, kept until it is first shown
    bool m_previewAllowed = false;
    bool m_previewShown = false;
    CodeTextView* m_code = nullptr;
    JsonTreeBox* m_tree = nullptr;
    QTextBrowser* m_preview = nullptr;
    QLabel* m_notice = nullptr;
    QLabel* m_image = nullptr;
    QStackedWidget* m_htmlStack = nullptr;
    SelectChip* m_sourceChip = nullptr;
    SelectChip* m_previewChip = nullptr;
    QWidget* m_backToCode = nullptr;
};

} // namespace velmora
