/*
 * Builds the body section's in-place editors as widget trees: values are read from the request
 * once, at build time, so a later change shows when the block is built again. The buttons get
 * their callbacks from entryOf(), which returns an empty function when the group of actions is
 * absent; makeApiDocsActionButton() turns that into a disabled button with a tooltip. The returned
 * widgets have no parent, so the caller has to place them in a layout or own them.
 */
#include "screens/api_docs/api_docs_body_editors.h"

#include "components/request_runner/request_body_editing.h"
#include "screens/api_docs/api_docs_request_actions.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Wraps anywhere (a path has few blanks) over at most two lines, the second cut with an ellipsis.
class TwoLineLabel : public AppLabel {
public:
    TwoLineLabel(const QString& text, const QFont& font, ColorSource color) : AppLabel(text, font, color) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // This flag makes a layout ask heightForWidth(), which answers one or two line heights
        // depending on the width offered.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return int(linesFor(width).size()) * fontMetrics().lineSpacing();
    }
    // The preferred size is the whole text on one line with a pixel to spare; in a narrower row
    // the height comes from heightForWidth().
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()) + 1, fontMetrics().lineSpacing()};
    }
    // Four ellipses wide whatever the text, so a long path does not keep its row from shrinking.
    QSize minimumSizeHint() const override {
        return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4, fontMetrics().lineSpacing()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const int step = fontMetrics().lineSpacing();
        int top = 0;
        // Split by the same linesFor() that heightForWidth() counts, so the painted lines fit the
        // reserved height.
        for (const QString& line : linesFor(width())) {
            painter.drawText(QRect(0, top, width(), step), int(Qt::AlignLeft | Qt::TextSingleLine), line);
            top += step;
        }
    }

private:
    // Lays out the first line alone and leaves the remainder to elidedText(). Of 50 characters of
    // which 30 fit, the first entry gets 30 and the second the other 20, cut with an ellipsis if
    // they are too wide.
    QStringList linesFor(int width) const {
        QTextLayout layout(text(), font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine first = layout.createLine();
        // Without a valid line one empty string is returned, so the height never falls to zero.
        if (!first.isValid()) {
            layout.endLayout();
            return {QString()};
        }
        // The line's textLength() tells what fits only after its width is set.
        first.setLineWidth(width);
        layout.endLayout();
        const QString head = text().mid(first.textStart(), first.textLength());
        const QString rest = text().mid(first.textStart() + first.textLength());
        if (rest.isEmpty()) {
            return {head};
        }
        return {head, fontMetrics().elidedText(rest, Qt::ElideRight, width)};
    }
};

QFrame* framedBox(const char* name) {
    auto* frame = new QFrame();
    frame->setObjectName(QString::fromLatin1(name));
    // The rule is tied to the object name, so the labels and buttons inside the frame do not get
    // the border too. The colour is read once, at build time.
    frame->setStyleSheet(QStringLiteral("#%1 { border: 1px solid %2; border-radius: 10px; }")
                             .arg(QString::fromLatin1(name), AppThemeContext::appBorder().name()));
    return frame;
}

AppLabel* mutedLabel(const QString& text, const QFont& font) {
    auto* label = new AppLabel(text, font, &AppThemeContext::appTextMuted);
    label->setElided(false);
    return label;
}

QWidget* graphqlBlock(const char* name, const QString& title, const QString& value,
                      const QString& placeholder, const std::function<void()>& action) {
    // A value of nothing but blanks counts as empty: the muted placeholder is shown and the button
    // offers to fill in, not to change.
    const bool empty = value.trimmed().isEmpty();
    QFrame* box = framedBox(name);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);
    auto* head = new QHBoxLayout();
    head->addWidget(new AppLabel(title, AppFonts::text(14, QFont::Bold), &AppThemeContext::appTextPrimary),
                    1);
    const QString verb = empty ? QStringLiteral("Заполнить") : QStringLiteral("Изменить");
    QPushButton* edit =
        makeApiDocsActionButton(verb, AppButtonStyle::Kind::secondary, action, AppIcons::edit);
    // The query and the variables each have one: the name says which.
    edit->setAccessibleName(verb + QStringLiteral(": ") + title);
    head->addWidget(edit);
    column->addLayout(head);
    AppLabel* shown = new AppLabel(QString(), AppFonts::code(12.5),
                                   empty ? &AppThemeContext::appTextMuted : &AppThemeContext::appTextPrimary);
    shown->setObjectName(QStringLiteral("graphqlValue"));
    shown->setElided(false);
    // Rich text only for the line height; the value itself is escaped.
    shown->setTextFormat(Qt::RichText);
    // pre-wrap keeps the line breaks and indentation of the value, which HTML would otherwise fold
    // into single blanks.
    shown->setText(QStringLiteral("<div style=\"line-height: 150%; white-space: pre-wrap\">%1</div>")
                       .arg((empty ? placeholder : value).toHtmlEscaped()));
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(shown);
    return box;
}

} // namespace

QPushButton* makeApiDocsActionButton(const QString& text, AppButtonStyle::Kind kind,
                                     const std::function<void()>& action, AppIcon icon) {
    QPushButton* button = AppButtonStyle::make(text, kind);
    button->setAccessibleName(text);
    if (!icon.isNull()) {
        // The icon's colours are read at this moment, so a theme switch reaches them when the
        // button is built again.
        button->setIcon(icon.icon(16,
                                  kind == AppButtonStyle::Kind::filled ? AppThemeContext::appOnAccent()
                                                                       : AppThemeContext::appAccent(),
                                  AppThemeContext::appTextMuted()));
    }
    if (action) {
        // The button is also the context object, so the connection ends with it; the lambda holds
        // its own copy of the action.
        QObject::connect(button, &QPushButton::clicked, button, [action] { action(); });
    } else {
        button->setEnabled(false);
        button->setToolTip(ApiDocsBuilderActions::notYetTooltip());
    }
    return button;
}

QWidget* buildApiDocsGraphqlBodyEditor(const ApiRequestDefinition& request,
                                       const ApiDocsBuilderActions& actions) {
    auto* editor = new QWidget();
    auto* column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(graphqlBlock("graphqlQueryBlock", QStringLiteral("Запрос"), request.graphqlQuery(),
                                   QStringLiteral("query { ... }"),
                                   entryOf(actions.body, &ApiDocsBodyActions::editGraphqlQuery)));
    column->addWidget(graphqlBlock("graphqlVariablesBlock", QStringLiteral("Переменные (JSON)"),
                                   request.graphqlVariables(), kGraphqlVariablesHint,
                                   entryOf(actions.body, &ApiDocsBodyActions::editGraphqlVariables)));
    return editor;
}

QWidget* buildApiDocsFileBodyEditor(const ApiRequestDefinition& request,
                                    const ApiDocsBuilderActions& actions) {
    // An empty path means that no file is chosen: a hint stands in for the path, the button offers
    // choosing instead of replacing, and the clear action is left out.
    const bool chosen = !request.filePath().isEmpty();
    QFrame* box = framedBox("fileBodyBlock");
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    AppLabel* path =
        chosen ? new TwoLineLabel(request.filePath(), AppFonts::code(12.5), &AppThemeContext::appTextPrimary)
               : mutedLabel(QStringLiteral("Файл не выбран"), AppFonts::body());
    path->setObjectName(QStringLiteral("fileBodyPath"));
    path->setToolTip(request.filePath());
    row->addWidget(path, 1);
    // Choosing a file comes from the sending group and clearing it from the body group, so one can
    // be enabled while the other is not.
    row->addWidget(makeApiDocsActionButton(
        chosen ? QStringLiteral("Заменить") : QStringLiteral("Выбрать файл"), AppButtonStyle::Kind::secondary,
        entryOf(actions.sending, &ApiDocsSendActions::pickBodyFile), AppIcons::attachFile));
    if (chosen) {
        const std::function<void()> clearFile = entryOf(actions.body, &ApiDocsBodyActions::clearBodyFile);
        auto* clear = new AppIconAction(QStringLiteral("Очистить файл"), AppIcons::close, clearFile);
        clear->setObjectName(QStringLiteral("clearBodyFile"));
        if (!clearFile) {
            // Adds the reason to the tooltip the action already has instead of replacing it.
            clear->setToolTip(clear->toolTip() + QStringLiteral(" — ") +
                              ApiDocsBuilderActions::notYetTooltip());
        }
        row->addWidget(clear);
    }
    column->addLayout(row);
    column->addWidget(
        mutedLabel(QStringLiteral("При отправке содержимое файла уйдёт телом запроса."), AppFonts::text(12)));
    return box;
}

} // namespace velmora
