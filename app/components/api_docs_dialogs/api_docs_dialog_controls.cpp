/*
 * Supplies the building blocks that the builder's editing dialogs put on a form: frame settings,
 * text fields, a JSON editor, a drop-down and switches. A dialog's build step creates them with
 * starting values, and its submit step reads them back through text(), value() and isOn(); they
 * hold working state and store nothing themselves. In the JSON editor, key presses, input-method
 * commits and one-character pastes share one pairing routine, while a change to the document
 * triggers the line spacing. The drop-down keeps its value apart from the combo box's index, so a
 * value with no matching option survives.
 */
#include "components/api_docs_dialogs/api_docs_dialog_controls.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_style_sheet.h"
#include "widgets/app_combo_box.h"
#include "widgets/app_focus_keys.h"
#include "widgets/app_form_dialog.h"
#include "widgets/app_label.h"
#include "widgets/app_switch.h"
#include "widgets/toast_center.h"

#include "components/api_docs_dialogs/api_docs_json_editor_formatter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

namespace velmora {

AppFormDialogOptions apiDocsDialogOptions(const QString& title, int maxWidth, const QString& submitLabel) {
    return {.title = title, .submitLabel = submitLabel, .maxWidth = maxWidth, .fieldSpacing = 18};
}

void applyApiDocsDialogFrame(AppFormDialog& form) {
    form.submitButton()->setMinimumSize(kApiDocsSubmitMinimum);
    form.cancelButton()->setMinimumSize(kApiDocsCancelMinimum);
}

// The same count serves as the least and the greatest number of lines, so 3 asks for a multi-line
// field of exactly three lines, and 1 for a single-line one.
AppTextField* addApiDocsTextField(AppFormDialog& form, const QString& label, const QString& text, int lines,
                                  bool lineBreaks) {
    AppTextField* field =
        form.addField({.label = label,
                       .kind = lines > 1 ? AppTextFieldKind::multiLine : AppTextFieldKind::singleLine,
                       .maxLines = lines,
                       .minLines = lines,
                       .lineBreaks = lineBreaks});
    field->setText(text);
    return field;
}

// The returned function may be called long after this one returns, so it watches the context and
// does nothing once that widget is destroyed. For "Ключ" it shows "Ключ обязательно". The bare
// name also goes to refuseField, and the dialogs pass the field's label for it.
std::function<void(const QString&)> apiDocsRequiredFieldMessage(QWidget* context) {
    return [view = QPointer<QWidget>(context)](const QString& text) {
        if (view) {
            const QString message = text + QStringLiteral(" обязательно");
            AppFormDialog::refuseField(view, text, message);
            ToastWidget::show(view, message, ToastType::warning);
        }
    };
}

// ---- JSON editor ----------------------------------------------------------------------------

ApiDocsJsonEditor::ApiDocsJsonEditor(QWidget* parent) : QTextEdit(parent) {
    setObjectName(QStringLiteral("jsonEditor"));
    setAcceptRichText(false);
    setTabChangesFocus(false);
    // Without wrapping, a long line scrolls sideways, and each text block stays one row on the
    // screen.
    setLineWrapMode(QTextEdit::NoWrap);
    setFont(AppFonts::code(kFontPixels));
    AppFocusKeys::leaveByControlTab(this);
    // Tab is taken here; a screen reader says how to get out and how to save.
    setAccessibleDescription(QStringLiteral("Tab и Shift+Tab — отступ в два пробела. ") +
                             AppFocusKeys::controlTabHint() + QStringLiteral(". Ctrl+Enter — сохранить"));
    restyle();
    AppThemeContext::onThemeChanged(this, [this] { restyle(); });
    // Connected before a caller sets any text, so text put in later is spaced by the same path as
    // typing.
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int from, int, int added) { spaceLines(from, added); });
    // The empty document already has one block, and no change has been reported for it. Spacing it
    // now gives the first typed line its height from the start.
    spaceLines(0, 0);
}

// 13 × 1.45 is 18.85, rounded to 19 whole pixels for sizing widgets. The blocks themselves keep
// the unrounded 18.85.
int ApiDocsJsonEditor::lineStep() const {
    return qRound(kFontPixels * kLineHeight);
}

// Runs after each change to the document, with the start of the change and the number of
// characters added. It finds the blocks the change touches, leaves if they are all spaced, and
// otherwise sets the height on the whole range.
void ApiDocsJsonEditor::spaceLines(int from, int added) {
    QTextDocument* doc = document();
    const QTextBlock first = doc->findBlock(from);
    QTextBlock last = doc->findBlock(from + added);
    // When a whole text is set, the reported end can lie past the last character, where no block
    // is found; the range then ends with the last block.
    if (!last.isValid()) {
        last = doc->lastBlock();
    }
    const auto spaced = [](const QTextBlock& block) {
        const QTextBlockFormat format = block.blockFormat();
        return format.lineHeightType() == QTextBlockFormat::FixedHeight &&
               qFuzzyCompare(format.lineHeight(), kFontPixels * kLineHeight);
    };
    // This check also ends the recursion: setting the format changes the document, which calls
    // this method again, and that second call finds the blocks spaced and returns. It keeps
    // ordinary typing within a line from adding format edits as well.
    bool all = true;
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        all = all && spaced(b);
        if (b == last) {
            break;
        }
    }
    if (all) {
        return;
    }
    QTextBlockFormat format;
    // The height is the font size's multiple, not the font's own line's (which is taller).
    format.setLineHeight(kFontPixels * kLineHeight, QTextBlockFormat::FixedHeight);
    QTextCursor cursor(doc);
    cursor.setPosition(first.position());
    // A block's length counts its closing separator, hence the minus one: a last block "ab" at
    // position 4 has length 3, and the selection ends at 6, still inside it.
    cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    // The spacing is part of the edit that made the lines: one undo takes both away. A text set
    // as a whole has no history, and the spacing starts none.
    const bool history = doc->isUndoAvailable();
    if (history) {
        cursor.joinPreviousEditBlock();
    } else {
        cursor.beginEditBlock();
    }
    // Merging sets the line height alone and leaves other properties of the blocks as they are.
    cursor.mergeBlockFormat(format);
    cursor.endEditBlock();
    if (!history) {
        doc->clearUndoRedoStacks();
    }
}

// The style sheet holds the colour as fixed text, so it must be written again whenever the theme
// changes.
void ApiDocsJsonEditor::restyle() {
    QColor text = AppThemeContext::appTextPrimary();
    text.setAlphaF(0.95F);
    setStyleSheet(QStringLiteral("QTextEdit { color: %1; }").arg(cssColor(text)));
}

bool ApiDocsJsonEditor::event(QEvent* event) {
    // Tab and Shift+Tab indent instead of moving the focus, held down as well as pressed once;
    // with Ctrl they move the focus (the filter above takes them).
    if (event->type() == QEvent::KeyPress && !isReadOnly()) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Qt reports Shift+Tab as Key_Backtab, so both keys are tested. A read-only editor skips
        // this branch and keeps the base class's handling.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & Qt::ControlModifier)) {
            QTextCursor cursor = textCursor();
            cursor.insertText(QStringLiteral("  "));
            // textCursor() returns a copy: the insertion changes the document, but the visible
            // caret follows only once the copy is set back.
            setTextCursor(cursor);
            event->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

// The formatter decides from the typed character and the one right after the caret; this method
// carries the decision out. A true result means the edit is done and callers must not insert the
// character again. With a selection it declines, so that the usual handling replaces the selected
// text.
bool ApiDocsJsonEditor::typeCharacter(QChar typed) {
    QTextCursor cursor = textCursor();
    if (isReadOnly() || cursor.hasSelection()) {
        return false;
    }
    // At the end of the document there is no next character, so a null one is passed.
    const QChar atCaret = cursor.atEnd() ? QChar() : document()->characterAt(cursor.position());
    switch (ApiDocsJsonEditorFormatter::actionForTyping(typed, atCaret)) {
    case ApiDocsJsonEditorFormatter::Action::stepOver:
        cursor.movePosition(QTextCursor::NextCharacter);
        setTextCursor(cursor);
        return true;
    case ApiDocsJsonEditorFormatter::Action::pair:
        // Opener and closer go in together and the caret steps back between them: a "{" paired at
        // position 0 leaves "{}" with the caret at 1. Typing "}" there then steps over the closer
        // and adds no second one.
        cursor.insertText(QString(typed) + ApiDocsJsonEditorFormatter::closerOf(typed));
        cursor.movePosition(QTextCursor::PreviousCharacter);
        setTextCursor(cursor);
        return true;
    case ApiDocsJsonEditorFormatter::Action::none:
        break;
    }
    return false;
}

void ApiDocsJsonEditor::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Enter and Backspace also carry one character of text, but not a printable one, so they fall
    // through to the base class, as do shortcuts with a modifier held.
    if (!command && text.size() == 1 && text.front().isPrint() && typeCharacter(text.front())) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void ApiDocsJsonEditor::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    // Only a plain commit of one character equals typing it. An event that still has text being
    // composed, or that replaces text around the caret, needs the base class to do the whole job.
    if (event->preeditString().isEmpty() && event->replacementLength() == 0 && commit.size() == 1 &&
        typeCharacter(commit.front())) {
        event->accept();
        return;
    }
    QTextEdit::inputMethodEvent(event);
}

void ApiDocsJsonEditor::insertFromMimeData(const QMimeData* source) {
    // A one-character paste at a collapsed caret is the same edit as typing it; anything else is
    // pasted as it is.
    if (source && source->hasText()) {
        const QString text = source->text();
        if (text.size() == 1 && typeCharacter(text.front())) {
            return;
        }
    }
    QTextEdit::insertFromMimeData(source);
}

ApiDocsJsonEditorField::ApiDocsJsonEditorField(const QString& label, const QString& text, QWidget* parent)
    : QWidget(parent), m_editor(new ApiDocsJsonEditor(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* caption = new AppLabel(label, AppFonts::label(), &AppThemeContext::appTextSecondary, this);
    caption->setObjectName(QStringLiteral("fieldLabel"));
    caption->setBuddy(m_editor);
    column->addWidget(caption);
    m_editor->setAccessibleName(label);
    // Must follow the editor's constructor, whose change handler gives these new blocks their line
    // height.
    m_editor->setPlainText(text);
    const int lines = 18;
    // Eighteen lines of 19 pixels make 342; the document's margin at top and bottom and a fixed 14
    // are added to that.
    m_editor->setFixedHeight(lines * m_editor->lineStep() +
                             static_cast<int>(2 * m_editor->document()->documentMargin()) + 14);
    column->addWidget(m_editor);
    setFocusProxy(m_editor);
}

QString ApiDocsJsonEditorField::text() const {
    return m_editor->toPlainText();
}

// ---- drop-down ------------------------------------------------------------------------------

ApiDocsChoiceField::ApiDocsChoiceField(const QString& label, std::vector<Option> options, QString value,
                                       QWidget* parent)
    : QWidget(parent), m_combo(new AppComboBox(this)), m_value(std::move(value)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* caption = new AppLabel(label, AppFonts::label(), &AppThemeContext::appTextSecondary, this);
    caption->setObjectName(QStringLiteral("fieldLabel"));
    caption->setBuddy(m_combo);
    column->addWidget(caption);
    m_combo->setObjectName(QStringLiteral("choiceInput"));
    m_combo->setAccessibleName(label);
    column->addWidget(m_combo);
    setFocusProxy(m_combo);
    // Needs m_value and m_combo already set, since filling the list ends by showing the value.
    setOptions(std::move(options));
    // Qt emits activated for a user's choice only, not for index changes made in code. It also
    // comes when the current item is picked again, so picked may repeat the same value.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(m_options.size())) {
            m_value = m_options[static_cast<size_t>(index)].first;
            emit picked(m_value);
        }
    });
}

std::vector<ApiDocsChoiceField::Option> ApiDocsChoiceField::plain(const QStringList& values) {
    std::vector<Option> out;
    for (const QString& value : values) {
        out.emplace_back(value, value);
    }
    return out;
}

// Does not emit picked, so a caller with controls that depend on the value must update them
// itself.
void ApiDocsChoiceField::setValue(const QString& value) {
    m_value = value;
    showValue();
}

void ApiDocsChoiceField::setOptions(std::vector<Option> options) {
    m_options = std::move(options);
    // Clearing and refilling moves the combo box's index, as the first item added becomes current;
    // its signals are held back until the real value is shown.
    const QSignalBlocker quiet(m_combo);
    m_combo->clear();
    for (const auto& [value, text] : m_options) {
        // The value travels as the item's data, so the lookup in showValue does not depend on the
        // shown text.
        m_combo->addItem(text, value);
    }
    showValue();
}

QStringList ApiDocsChoiceField::offeredValues() const {
    QStringList out;
    for (const auto& option : m_options) {
        out.append(option.first);
    }
    return out;
}

void ApiDocsChoiceField::showValue() {
    const QSignalBlocker quiet(m_combo);
    // findData gives -1 for a value not on offer, and that index leaves the box with nothing
    // chosen. A stored "digest" among none, bearer, basic and apiKey shows as blank, while value()
    // still returns "digest".
    m_combo->setCurrentIndex(m_combo->findData(m_value));
}

// ---- switches -------------------------------------------------------------------------------

ApiDocsSwitchRow::ApiDocsSwitchRow(const QString& title, const QString& subtitle, bool on, QWidget* parent)
    : QWidget(parent), m_switch(new AppSwitch(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* caption = new AppLabel(title, AppFonts::label(), &AppThemeContext::appTextPrimary, this);
    caption->setElided(false);
    texts->addWidget(caption);
    // An empty subtitle gets no label, so it leaves no gap under the title.
    if (!subtitle.isEmpty()) {
        auto* sub = new AppLabel(subtitle, AppFonts::smallBody(), &AppThemeContext::appTextMuted, this);
        sub->setElided(false);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    m_switch->setChecked(on);
    // The captions are separate labels with no tie to the switch, so their texts are repeated on
    // it for screen readers.
    m_switch->setAccessibleName(title);
    m_switch->setAccessibleDescription(subtitle);
    m_switch->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
}

bool ApiDocsSwitchRow::isOn() const {
    return m_switch->isChecked();
}

// The switch panel takes this function itself, not a colour, so the border can be read from the
// current theme whenever it is called.
QColor apiDocsBoxBorder() {
    QColor border = AppThemeContext::appBorder();
    border.setAlphaF(0.6F);
    return border;
}

ApiDocsSwitchPanel::ApiDocsSwitchPanel(QWidget* parent)
    : AppTintPanel(&AppThemeContext::appPanelAlt, &apiDocsBoxBorder, 12, parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(12);
}

ApiDocsSwitchRow* ApiDocsSwitchPanel::addRow(const QString& title, const QString& subtitle, bool on) {
    auto* row = new ApiDocsSwitchRow(title, subtitle, on, this);
    // Relies on the column layout made in the constructor; rows appear in the order they are
    // added, and the panel owns them as its children.
    layout()->addWidget(row);
    return row;
}

QLabel* apiDocsDialogHeading(const QString& text, QWidget* parent) {
    auto* heading = new AppLabel(text, AppFonts::mediumTitle(), &AppThemeContext::appTextPrimary, parent);
    heading->setElided(false);
    return heading;
}

} // namespace velmora
