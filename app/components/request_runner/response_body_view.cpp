/*
 * Picks a presentation for a response body from its type and builds the matching widget. kindOf
 * decides once, in the constructor, and a single widget is added to the layout: an image, an HTML
 * source and preview pair, a JSON tree, a code view or a panel for binary data. Costly work is put
 * off or moved: images are decoded on the thread pool, and the HTML preview is built when first
 * asked for. JSON too long for the tree falls back to the code view.
 */
#include "components/request_runner/response_body_view.h"

#include "platform/async/background.h"

#include "components/request_runner/code_text_view.h"
#include "components/request_runner/json_tree_box.h"
#include "components/request_runner/runner_chips.h"
#include "platform/async/background.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_button_style.h"
#include "widgets/app_label.h"
#include "widgets/app_painted.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QThreadPool>
#include <QVBoxLayout>

namespace velmora {

namespace {

// A page shown as it is: no image, style sheet or link is ever fetched, and links do not open.
class OfflineTextBrowser : public QTextBrowser {
public:
    // Without the first setting a clicked link would make the browser navigate, replacing the page
    // with whatever loadResource gives.
    explicit OfflineTextBrowser(QWidget* parent) : QTextBrowser(parent) {
        setOpenLinks(false);
        setOpenExternalLinks(false);
    }
    // QTextBrowser asks here for images and style sheets, and its own version would read local
    // files. An invalid QVariant leaves the resource unresolved.
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// The task owns its bytes, so it can finish after the view is gone. It yields a QImage because a
// QPixmap belongs to the UI thread. Bytes that cannot be decoded give a null image, which
// buildImage checks for.
QFuture<QImage> decodeImage(QByteArray bytes) {
    return async::runOn<QImage>(*QThreadPool::globalInstance(), [bytes = std::move(bytes)] {
        QImage image;
        image.loadFromData(bytes);
        // A huge picture is brought near the size it is shown at here, off the UI thread.
        const QSize bound(2 * 820, 2 * ResponseBodyView::kViewHeight);
        // Shrinks but does not enlarge. The width bound is 1640, so a picture 8200 pixels wide
        // comes down to a fifth of its size, or less if its height demands it.
        if (image.width() > bound.width() || image.height() > bound.height()) {
            image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        return image;
    });
}

} // namespace

// The first match wins, so the order of the tests matters; text and binary are what is left at the
// end.
ResponseBodyView::Kind ResponseBodyView::kindOf(const RequestRunResult& result) {
    if (result.isImage()) {
        return Kind::image;
    }
    // HTML before JSON: a page that begins with "{" is still a page.
    if (result.mimeType().contains(QLatin1String("html"))) {
        return Kind::html;
    }
    if (result.isJson()) {
        return Kind::json;
    }
    return result.isText() ? Kind::text : Kind::binary;
}

ResponseBodyView::ResponseBodyView(const RequestRunResult& result, std::function<void()> save,
                                   QWidget* parent)
    : QWidget(parent), m_kind(kindOf(result)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    switch (m_kind) {
    case Kind::image:
        layout->addWidget(buildImage(result));
        break;
    case Kind::html:
        layout->addWidget(buildHtml(result));
        break;
    case Kind::json:
        // Only a body that may fit the tree is decoded here; a longer one is decoded off the UI
        // thread (a UTF-16 unit takes at most three bytes).
        if (result.bodyBytes.size() <= 3 * kJsonTreeLimit) {
            QString text = result.bodyText();
            // The exact test, in UTF-16 units: with that same limit, 2000 ASCII bytes pass the
            // first test but fail this one. The break inside leaves the switch, so failing either
            // test leads to the code view below.
            if (text.size() <= kJsonTreeLimit) {
                m_tree = new JsonTreeBox(
                    JsonTreeView::Params{std::move(text), 13.5, std::nullopt, kJsonTreeLimit}, this);
                m_tree->setFixedHeight(kViewHeight);
                connect(m_tree, &JsonTreeBox::copied, this, &ResponseBodyView::treeCopied);
                layout->addWidget(m_tree);
                break;
            }
        }
        // Too long for the tree: the raw text, coloured where it is on screen.
        layout->addWidget(
            codeView(result.bodyBytes, CodeTextView::Syntax::json, QStringLiteral("JSON"), this));
        break;
    case Kind::text:
        layout->addWidget(
            codeView(result.bodyBytes, CodeTextView::Syntax::plain, QStringLiteral("Текст ответа"), this));
        break;
    case Kind::binary:
        layout->addWidget(buildBinary(result, std::move(save)));
        break;
    }
}

// Shared by the JSON fallback, plain text and HTML source. It takes the raw bytes rather than
// decoded text, and records the view in m_code, which setPreviewShown needs to return to the
// source.
CodeTextView* ResponseBodyView::codeView(const QByteArray& body, CodeTextView::Syntax syntax,
                                         const QString& name, QWidget* parent) {
    m_code = new CodeTextView(parent);
    m_code->setAccessibleName(name);
    m_code->setFixedHeight(kViewHeight);
    m_code->setCode(body, syntax);
    return m_code;
}

// Builds the source page and the switching controls; the preview and the notice are left to
// setPreviewShown. The source chip and the back button do the same thing.
QWidget* ResponseBodyView::buildHtml(const RequestRunResult& result) {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    m_sourceChip = new SelectChip(QStringLiteral("Исходный код"), box);
    m_previewChip = new SelectChip(QStringLiteral("Предпросмотр"), box);
    auto* back = AppButtonStyle::make(QStringLiteral("К коду"), AppButtonStyle::Kind::text, box);
    m_backToCode = back;
    row->addWidget(m_sourceChip);
    row->addWidget(m_previewChip);
    row->addStretch(1);
    row->addWidget(back);
    column->addLayout(row);
    connect(m_sourceChip, &QAbstractButton::clicked, this, [this] { setPreviewShown(false); });
    connect(back, &QPushButton::clicked, this, [this] { setPreviewShown(false); });
    connect(m_previewChip, &QAbstractButton::clicked, this, [this] { setPreviewShown(true); });

    m_htmlStack = new QStackedWidget(box);
    m_htmlStack->setFixedHeight(kViewHeight);
    m_htmlStack->addWidget(
        codeView(result.bodyBytes, CodeTextView::Syntax::html, QStringLiteral("Исходный код"), m_htmlStack));
    // Measured in bytes, so a page over the limit is not decoded to text here.
    m_previewAllowed = result.bodyBytes.size() <= kHtmlPreviewLimit;
    if (m_previewAllowed) {
        m_html = result.bodyText();
    }
    column->addWidget(m_htmlStack);
    // Comes last because it uses the chips, the back button, the stack and m_code, which must
    // exist by now. It also hides the back button.
    setPreviewShown(false);
    return box;
}

// Switches an HTML body between its source and its preview, or a notice when the page is over the
// limit. Other kinds return at once, as buildHtml has not made their chips and stack.
void ResponseBodyView::setPreviewShown(bool shown) {
    if (m_kind != Kind::html) {
        return;
    }
    m_previewShown = shown;
    m_sourceChip->setChecked(!shown);
    m_previewChip->setChecked(shown);
    m_backToCode->setVisible(shown);
    if (!shown) {
        m_htmlStack->setCurrentWidget(m_code);
        return;
    }
    if (!m_previewAllowed) {
        // Made on first need and kept in the stack, so later switches reuse it.
        if (!m_notice) {
            m_notice =
                new QLabel(QStringLiteral("HTML больше %1 КБ — предпросмотр отключён. Сохраните ответ файлом "
                                          "или откройте исходный код.")
                               .arg(kHtmlPreviewLimit / 1024),
                           m_htmlStack);
            m_notice->setObjectName(QStringLiteral("htmlPreviewNotice"));
            m_notice->setWordWrap(true);
            m_notice->setAlignment(Qt::AlignTop | Qt::AlignLeft);
            m_notice->setFont(AppFonts::text(13));
            const auto recolor = [notice = m_notice] {
                notice->setStyleSheet(
                    QStringLiteral("color: %1; padding: 12px;").arg(AppThemeContext::appTextMuted().name()));
            };
            recolor();
            AppThemeContext::onThemeChanged(m_notice, recolor);
            m_htmlStack->addWidget(m_notice);
        }
        m_htmlStack->setCurrentWidget(m_notice);
        return;
    }
    // Built on the first switch, so a page that is not previewed costs no HTML parsing.
    if (!m_preview) {
        m_preview = new OfflineTextBrowser(m_htmlStack);
        m_preview->setObjectName(QStringLiteral("htmlPreview"));
        m_preview->setAccessibleName(QStringLiteral("Предпросмотр"));
        // A page is drawn on white, as a browser would, in both themes.
        m_preview->setStyleSheet(QStringLiteral("QTextBrowser { background: #ffffff; color: #111111; "
                                                "border: 1px solid %1; border-radius: 8px; padding: 12px; }")
                                     .arg(AppThemeContext::appBorder().name()));
        // The browser is filled once, so the text is handed over and m_html is left empty.
        m_preview->setHtml(std::exchange(m_html, QString()));
        m_htmlStack->addWidget(m_preview);
    }
    m_htmlStack->setCurrentWidget(m_preview);
}

// Returns an empty label at once and fills it when decoding ends. The watcher is a child of this
// view, so closing the view drops the callback and the finished decode touches no dead label.
QWidget* ResponseBodyView::buildImage(const RequestRunResult& result) {
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("responseImage"));
    m_image->setAccessibleName(QStringLiteral("Изображение"));
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setMinimumHeight(120);
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const QImage image = watcher->result();
        // Deferred, because this code runs inside the watcher's own signal; the image has already
        // been copied out.
        watcher->deleteLater();
        if (image.isNull()) {
            m_image->setText(QStringLiteral("Не удалось показать изображение"));
            const auto recolor = [label = m_image] {
                label->setStyleSheet(
                    QStringLiteral("color: %1;").arg(AppThemeContext::appTextMuted().name()));
            };
            recolor();
            AppThemeContext::onThemeChanged(m_image, recolor);
            return;
        }
        // The width is read when decoding has finished, not when the label was made. The floor of
        // 120 keeps the picture visible if the label is still narrower.
        const QSize room(std::max(120, m_image->width()), kViewHeight);
        QPixmap pixmap = QPixmap::fromImage(image);
        // Fits the picture into the room with its proportions kept; a smaller one stays at its own
        // size.
        if (pixmap.width() > room.width() || pixmap.height() > room.height()) {
            pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        m_image->setPixmap(pixmap);
    });
    // Set after the connection, so a decode that finishes quickly is still noticed.
    watcher->setFuture(decodeImage(result.bodyBytes));
    return m_image;
}

// Shows the type and size with a save button in place of the content. The save callback must be
// callable, since a click invokes it unchecked.
QWidget* ResponseBodyView::buildBinary(const RequestRunResult& result, std::function<void()> save) {
    auto* panel = new AppTintPanel(&AppThemeContext::appPanelAlt, &AppThemeContext::appBorder, 12, this);
    panel->setObjectName(QStringLiteral("binaryPanel"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(18, 16, 18, 16);
    row->setSpacing(14);
    row->addWidget(new IconMark(AppIcons::description, 28, &AppThemeContext::appTextMuted, panel));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(new AppLabel(QStringLiteral("Двоичный ответ"), AppFonts::text(14, QFont::DemiBold),
                                  &AppThemeContext::appTextPrimary, panel));
    // A response without a type gets a placeholder, so the line does not begin with the separator.
    const QString mime = result.mimeType().isEmpty() ? QStringLiteral("неизвестный тип") : result.mimeType();
    auto* meta = new AppLabel(mime + QStringLiteral(" · ") + result.sizeLabel(), AppFonts::text(12.5),
                              &AppThemeContext::appTextMuted, panel);
    meta->setObjectName(QStringLiteral("binaryMeta"));
    texts->addWidget(meta);
    row->addLayout(texts, 1);
    auto* button =
        AppButtonStyle::make(QStringLiteral("Сохранить файл"), AppButtonStyle::Kind::secondary, panel);
    button->setObjectName(QStringLiteral("saveBinary"));
    connect(button, &QPushButton::clicked, this, [save = std::move(save)] { save(); });
    row->addWidget(button);
    return panel;
}

} // namespace velmora
