/*
 * Implements the building blocks for showing a documented request: a JSON viewer, a titled section
 * card, chips, text labels, bordered blocks and a table of authorization settings. The JSON widget
 * leaves layout, hit testing and selection to its JsonTreeView and translates Qt events into calls
 * on it, asking for a repaint or a new size when the result calls for it. Its mouse handlers share
 * m_selecting, which lets a release tell a finished selection from a click. The authorization
 * table first turns the configuration into label and value rows with secrets masked, and then lays
 * out just those rows.
 */
#include "components/api_docs/api_docs_views.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_button_style.h"
#include "widgets/app_clipboard.h"
#include "widgets/app_icon.h"
#include "widgets/app_method_chip.h"
#include "widgets/app_panels.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Alpha is written in fixed notation with two decimals, so 0.08 becomes "0.08" and 0.35 becomes
// "0.35"; a value below 0.005 would round to "0.00".
QString rgba(const QColor& color, qreal alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(alpha, 'f', 2));
}

} // namespace

// ---- JSON code block ----

ApiDocsJsonCodeBlock::ApiDocsJsonCodeBlock(const QString& json, qreal fontSize, QWidget* parent)
    : QWidget(parent), m_view(std::make_unique<JsonTreeView>(
                           JsonTreeView::Params{json.trimmed().isEmpty() ? QStringLiteral("{}") : json,
                                                fontSize, std::nullopt, JsonTreeDocument::kMaxParseLength})) {
    setObjectName(QStringLiteral("apiDocsJsonCodeBlock"));
    setAccessibleName(QStringLiteral("JSON"));
    // The description for assistive tools is cut to the first 2000 characters; the view itself
    // keeps the longer text.
    setAccessibleDescription(m_view->json().left(2000));
    // Without a focus policy the widget would get no key events, and folding, copying and
    // selecting by keyboard would not work.
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Layouts consult heightForWidth when the size policy carries this flag; overriding
    // hasHeightForWidth covers just the case where the widget is asked directly.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Widths below 80 are measured as 80, which keeps a not yet laid out or squeezed widget from
// asking for an extreme height. Rounding up leaves room for a last partial pixel: 120.2 becomes
// 121.
int ApiDocsJsonCodeBlock::heightForWidth(int width) const {
    return int(std::ceil(m_view->height(qreal(std::max(width, 80)))));
}

QSize ApiDocsJsonCodeBlock::sizeHint() const {
    // The hint follows the current width but not below 320, so at a width of 200 it reports 320
    // and the height that belongs to 320.
    const int width = std::max(this->width(), 320);
    return {width, heightForWidth(width)};
}

void ApiDocsJsonCodeBlock::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_view->paint(painter, QRectF(rect()), QRectF(event->rect()), false);
    if (hasFocus()) {
        painter.setPen(QPen(AppThemeContext::appAccent(), 2));
        painter.setBrush(Qt::NoBrush);
        // The focus ring is painted after the view so that it lies on top. The pen is 2 wide and
        // centred on its path, so insetting by 1 keeps the whole stroke inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }
}

// A press in the text starts a selection; a release that selected nothing is a click.
void ApiDocsJsonCodeBlock::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const JsonTreeView::Hit hit = m_view->hitTest(QRectF(rect()), event->position()).hit;
    // These two buttons act on release. Returning here leaves an existing selection as it is and
    // does not start a drag.
    if (hit == JsonTreeView::Hit::foldAll || hit == JsonTreeView::Hit::copy) {
        return;
    }
    if (m_view->pressAt(QRectF(rect()), event->position(), event->modifiers() & Qt::ShiftModifier)) {
        update();
    }
    // Dragging is enabled just for a press over text; mouseMoveEvent ignores movement while this
    // is false.
    m_selecting = m_view->isOverText(QRectF(rect()), event->position());
}

void ApiDocsJsonCodeBlock::mouseMoveEvent(QMouseEvent* event) {
    if (m_selecting && (event->buttons() & Qt::LeftButton) &&
        m_view->dragTo(QRectF(rect()), event->position())) {
        update();
    }
}

// Qt sends this event in place of the second press, and another release follows. Setting
// m_selecting makes that release see a selection and stop, so selecting a word does not also fold
// the line. If no word was selected the flag stays as it was, and the release can count as a
// click.
void ApiDocsJsonCodeBlock::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_view->selectWordAt(QRectF(rect()), event->position())) {
        m_selecting = true;
        update();
    }
}

void ApiDocsJsonCodeBlock::mouseReleaseEvent(QMouseEvent* event) {
    // The order of the tests matters. Another button leaves m_selecting untouched, while a left
    // release always clears it. The selection is checked only if this press began in text, so an
    // older selection does not block a click on the copy or fold button.
    if (event->button() != Qt::LeftButton || (std::exchange(m_selecting, false) && m_view->hasSelection())) {
        return;
    }
    const JsonTreeView::HitResult hit = m_view->hitTest(QRectF(rect()), event->position());
    switch (hit.hit) {
    case JsonTreeView::Hit::toggle:
        m_view->toggle(hit.toggle);
        break;
    case JsonTreeView::Hit::foldAll:
        m_view->foldOrUnfoldAll();
        break;
    case JsonTreeView::Hit::copy:
        copy();
        return;
    case JsonTreeView::Hit::none:
        return;
    }
    // Reached after folding or unfolding, which changes the height; without updateGeometry the
    // layout would keep the old size. The copy and none cases return earlier because nothing has
    // moved.
    updateGeometry();
    update();
}

void ApiDocsJsonCodeBlock::keyPressEvent(QKeyEvent* event) {
    // Raw text has nothing to fold, so Space then goes on to the base class like other unhandled
    // keys, and a parent widget may use it.
    if (event->key() == Qt::Key_Space && m_view->isTree()) {
        m_view->foldOrUnfoldAll();
        updateGeometry();
        update();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        // The selected text, or the whole JSON when nothing is selected.
        copy(m_view->hasSelection());
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        m_view->selectAll();
        update();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ApiDocsJsonCodeBlock::copy(bool selection) {
    AppClipboard::setText(selection ? m_view->selectedText() : m_view->json());
}

// ---- Section card ----

ApiDocsSectionCard::ApiDocsSectionCard(const QString& title, const QString& subtitle,
                                       std::optional<AddAction> add, QWidget* content, QWidget* parent)
    : QWidget(parent) {
    // Without add there is no button, and addButton() returns null, so callers have to check it.
    // The button must exist before the AppPanelCard at the end is made, as it is passed to that
    // constructor.
    if (add) {
        m_add = AppButtonStyle::make(QStringLiteral("Добавить"), AppButtonStyle::Kind::secondary);
        m_add->setIcon(AppIcons::add.icon(16, AppThemeContext::appAccent(), AppThemeContext::appTextMuted()));
        m_add->setAccessibleName(QStringLiteral("Добавить: ") + title);
        if (add->action) {
            // The action is copied into the lambda because the add parameter is gone once the
            // constructor returns, long before a click.
            connect(m_add, &QPushButton::clicked, this, [action = add->action] { action(); });
        } else {
            m_add->setEnabled(false);
            m_add->setToolTip(add->disabledTooltip);
        }
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppPanelCard(title, subtitle, content, m_add));
}

// ---- Chips and badges ----

ApiDocsHeroInfoChip::ApiDocsHeroInfoChip(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setFont(AppFonts::text(12.5, QFont::Bold));
    const QColor accent = AppThemeContext::appAccent();
    setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 10px;"
                       " padding: 4px 10px; }")
            .arg(accent.name(), rgba(accent, 0.08), rgba(accent, 0.35)));
    // Maximum lets the chip shrink but not grow past its size hint, so a wide row does not stretch
    // its tinted background.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QWidget* makeApiDocsMethodBadge(const QString& method, bool large, QWidget* parent) {
    auto* chip = new AppMethodChip(method, large, parent);
    chip->setAccessibleName(method.toUpper());
    return chip;
}

QLabel* makeApiDocsText(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // A QLabel guesses the format by default and would render text that looks like HTML as markup;
    // here user text is shown literally, tags included.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    // A text to select; an empty one has nothing to select and takes no focus.
    if (!text.isEmpty()) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color.name()));
    return label;
}

QWidget* makeApiDocsInfoBlock(const QString& title, QWidget* content, QWidget* parent) {
    auto* block = new QFrame(parent);
    // QLabel derives from QFrame, so the border is bound to the object name rather than to the
    // QFrame type, which would also put a border around the labels inside.
    block->setObjectName(QStringLiteral("apiDocsInfoBlock"));
    block->setStyleSheet(QStringLiteral("#apiDocsInfoBlock { border: 1px solid %1; border-radius: 10px; }")
                             .arg(AppThemeContext::appBorder().name()));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(6);
    column->addWidget(
        makeApiDocsText(title, AppFonts::text(11.5, QFont::DemiBold), AppThemeContext::appTextMuted()));
    column->addWidget(content);
    return block;
}

// ---- Auth preview ----

QList<QPair<QString, QString>> apiDocsAuthPreviewRows(const ApiAuthConfig& auth) {
    // The type is compared exactly and with case, so "Bearer" or an unknown type ends in the
    // single "none" row. An empty bearer token or API key leaves its row out, whereas basic keeps
    // both rows and shows "-" for an empty user name or password. The user name is shown in clear;
    // token, password and key appear as a fixed "***" that does not reveal their length.
    QList<QPair<QString, QString>> rows;
    const QString type = auth.type();
    const QString masked = QStringLiteral("***");
    if (type == QLatin1String("bearer")) {
        rows = {{QStringLiteral("Тип"), type},
                {QStringLiteral("Header"), auth.headerName()},
                {QStringLiteral("Scheme"), auth.scheme()}};
        if (!auth.token().isEmpty()) {
            rows.append({QStringLiteral("Token"), masked});
        }
    } else if (type == QLatin1String("basic")) {
        rows = {
            {QStringLiteral("Тип"), type},
            {QStringLiteral("Username"), auth.username().isEmpty() ? QStringLiteral("-") : auth.username()},
            {QStringLiteral("Password"), auth.password().isEmpty() ? QStringLiteral("-") : masked}};
    } else if (type == QLatin1String("apiKey")) {
        rows = {{QStringLiteral("Тип"), type},
                {QStringLiteral("Имя ключа"), auth.apiKeyName()},
                {QStringLiteral("Где передавать"), auth.apiKeyLocation()}};
        if (!auth.apiKey().isEmpty()) {
            rows.append({QStringLiteral("Значение"), masked});
        }
    } else {
        rows = {{QStringLiteral("Тип"), QStringLiteral("none")}};
    }
    return rows;
}

ApiDocsAuthPreview::ApiDocsAuthPreview(const ApiAuthConfig& auth, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("apiDocsAuthPreview"));
    auto* body = new QWidget();
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    grid->setColumnMinimumWidth(0, 120);
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const auto& [label, value] : apiDocsAuthPreviewRows(auth)) {
        QLabel* name =
            makeApiDocsText(label, AppFonts::text(13, QFont::DemiBold), AppThemeContext::appTextMuted());
        // The fixed width equals the minimum width of column 0, so the values line up at the same
        // offset; longer labels wrap within 120 pixels.
        name->setFixedWidth(120);
        QLabel* shown = makeApiDocsText(value, AppFonts::code(13), AppThemeContext::appTextPrimary());
        // The value label takes the row's label as its accessible name, because the two are
        // separate widgets and a value such as "***" means little when read alone.
        shown->setAccessibleName(label);
        grid->addWidget(name, row, 0, Qt::AlignTop);
        grid->addWidget(shown, row, 1);
        ++row;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeApiDocsInfoBlock(QStringLiteral("Подгруженные параметры авторизации"), body));
}

} // namespace velmora
