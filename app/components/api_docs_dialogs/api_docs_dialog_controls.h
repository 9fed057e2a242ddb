#pragma once
// The controls every editing dialog of the documentation builder shares: the JSON editor, a
// labelled drop-down, switches on a tinted panel, and the frame's settings
// (widths, spacing, button sizes) on top of the kit's form dialog.

#include "widgets/app_form_dialog.h"
#include "widgets/app_painted.h"

#include <QColor>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;

namespace velmora {

class AppSwitch;

// The options of an editing dialog's frame: the title, the widest its content gets and the submit
// button's text. Fields stand 18 pixels apart; the buttons are at least 148 by 48 and 132 by 48.
AppFormDialogOptions apiDocsDialogOptions(const QString& title, int maxWidth,
                                          const QString& submitLabel = QStringLiteral("Сохранить"));
// Sizes the form's buttons; call it from the dialog's build step.
// The builder's dialogs, its confirmations included, have large submit and cancel buttons.
inline constexpr QSize kApiDocsSubmitMinimum{148, 48};
inline constexpr QSize kApiDocsCancelMinimum{132, 48};
void applyApiDocsDialogFrame(AppFormDialog& form);

// A text field of the form with its starting text; more than one line makes it multi-line, that
// many lines high. A value without line breaks wraps there and Enter still submits.
AppTextField* addApiDocsTextField(AppFormDialog& form, const QString& label, const QString& text,
                                  int lines = 1, bool lineBreaks = true);

// The builder's required-field message: a warning toast of the text and " обязательно" in the
// context's window.
std::function<void(const QString&)> apiDocsRequiredFieldMessage(QWidget* context);

// A plain-text editor for JSON: openers get their closers, closers step over the same closer,
// Tab and Shift+Tab (held ones too) put two spaces in place of the selection and keep the focus;
// Ctrl+Tab and Ctrl+Shift+Tab move it on and back. Its lines stand 1.45 times the font size
// apart; the plain-text edit's layout knows no line height, so it is a text edit that takes plain
// text only.
class ApiDocsJsonEditor : public QTextEdit {
    Q_OBJECT
public:
    static constexpr int kFontPixels = 13;
    static constexpr qreal kLineHeight = 1.45;

    explicit ApiDocsJsonEditor(QWidget* parent = nullptr);
    // The distance from one line to the next.
    int lineStep() const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // Typing one character: paired or stepped over at a collapsed caret; false when the usual
    // handling is to insert it.
    bool typeCharacter(QChar typed);
    void restyle();
    // Gives the blocks of an edit that lack it the line height (a whole new text has none).
    void spaceLines(int from, int added);
};

// The labelled JSON editor, 18 lines high, in the code font.
class ApiDocsJsonEditorField : public QWidget {
    Q_OBJECT
public:
    ApiDocsJsonEditorField(const QString& label, const QString& text, QWidget* parent = nullptr);
    ApiDocsJsonEditor* editor() const { return m_editor; }
    QString text() const;

private:
    ApiDocsJsonEditor* m_editor;
};

// A labelled drop-down over a working value. The value may be one the list does not offer (a
// stored type outside the choices): then nothing is shown as chosen and the value stays as it is
// until the user picks one.
class ApiDocsChoiceField : public QWidget {
    Q_OBJECT
public:
    using Option = std::pair<QString, QString>; // value, shown text

    ApiDocsChoiceField(const QString& label, std::vector<Option> options, QString value,
                       QWidget* parent = nullptr);
    // Plain choices, each shown as its value.
    static std::vector<Option> plain(const QStringList& values);

    QString value() const { return m_value; }
    void setValue(const QString& value);
    // New choices; the value is kept, shown as chosen when offered.
    void setOptions(std::vector<Option> options);
    QStringList offeredValues() const;
    QComboBox* comboBox() const { return m_combo; }

signals:
    // The user picked a choice.
    void picked(const QString& value);

private:
    void showValue();

    QComboBox* m_combo;
    std::vector<Option> m_options;
    QString m_value;
};

// A switch with its title (and an optional subtitle); the title is the switch's accessible name.
class ApiDocsSwitchRow : public QWidget {
    Q_OBJECT
public:
    ApiDocsSwitchRow(const QString& title, const QString& subtitle, bool on, QWidget* parent = nullptr);
    AppSwitch* toggle() const { return m_switch; }
    bool isOn() const;

private:
    AppSwitch* m_switch;
};

// The border of the dialogs' tinted boxes (switch panels, nested field cards, hint boxes): the
// theme's, a little faded.
QColor apiDocsBoxBorder();

// Switch rows on a tinted box, one under the other.
class ApiDocsSwitchPanel : public AppTintPanel {
    Q_OBJECT
public:
    explicit ApiDocsSwitchPanel(QWidget* parent = nullptr);
    ApiDocsSwitchRow* addRow(const QString& title, const QString& subtitle, bool on);
};

// A heading of a section inside a dialog.
QLabel* apiDocsDialogHeading(const QString& text, QWidget* parent = nullptr);

} // namespace velmora
