#pragma once
// The read-only pieces the builder composes a documented request from: the JSON code block, the
// section card, the info chip, the method badge, the auth preview and the small badges. They take
// their values when made and keep no state; colours are read when made (the builder makes its
// views again when the theme changes).

#include "models/api_docs/api_auth_config.h"
#include "widgets/json_tree_view.h"

#include <QLabel>
#include <QWidget>

#include <functional>
#include <memory>

class QPushButton;

namespace velmora {

// A JSON text as the console's foldable tree (raw text when it is not JSON or too long); blank
// text shows "{}". Space folds or unfolds everything, Ctrl+C copies the text.
class ApiDocsJsonCodeBlock : public QWidget {
    Q_OBJECT
public:
    explicit ApiDocsJsonCodeBlock(const QString& json, qreal fontSize = 13, QWidget* parent = nullptr);
    bool isTree() const { return m_view->isTree(); }
    const QString& json() const { return m_view->json(); }
    // Where a position of the shown lines is drawn.
    QPoint pointOf(CodePosition at) const { return m_view->pointOf(QRectF(rect()), at).toPoint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void copy(bool selection = false);
    std::unique_ptr<JsonTreeView> m_view;
    bool m_selecting = false;
};

// The panel card with a title, a subtitle and the content; with an add action its header holds a
// "Добавить" button (disabled with the given tooltip while the action is not there yet).
class ApiDocsSectionCard : public QWidget {
    Q_OBJECT
public:
    struct AddAction {
        std::function<void()> action; // none: shown disabled
        QString disabledTooltip;
    };
    ApiDocsSectionCard(const QString& title, const QString& subtitle, std::optional<AddAction> add,
                       QWidget* content, QWidget* parent = nullptr);
    QPushButton* addButton() const { return m_add; }

private:
    QPushButton* m_add = nullptr;
};

// A bold accent text on a faint accent tint.
class ApiDocsHeroInfoChip : public QLabel {
    Q_OBJECT
public:
    explicit ApiDocsHeroInfoChip(const QString& text, QWidget* parent = nullptr);
};

// The kit's method chip; large in the builder's request header.
QWidget* makeApiDocsMethodBadge(const QString& method, bool large, QWidget* parent = nullptr);

// The label and value rows of an auth configuration; credentials only as "***".
QList<QPair<QString, QString>> apiDocsAuthPreviewRows(const ApiAuthConfig& auth);

// "Подгруженные параметры авторизации" with one label/value row per entry.
class ApiDocsAuthPreview : public QWidget {
    Q_OBJECT
public:
    explicit ApiDocsAuthPreview(const ApiAuthConfig& auth, QWidget* parent = nullptr);
};

// Text the user can select and copy, shown as plain text.
QLabel* makeApiDocsText(const QString& text, const QFont& font, const QColor& color,
                        QWidget* parent = nullptr);
// A bordered block with a small muted title over the content.
QWidget* makeApiDocsInfoBlock(const QString& title, QWidget* content, QWidget* parent = nullptr);

} // namespace velmora
