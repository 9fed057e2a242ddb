#pragma once
// A labelled text field: the label above, the input, and an inline error text under it. Single-
// line fields may have a leading icon; the password kind hides its text behind "•" and has an eye
// button at its end that shows or hides it; the multi-line kind starts one line high and grows
// with its text up to its line limit, then scrolls.

#include "widgets/app_icon.h"

#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace velmora {

enum class AppTextFieldKind { singleLine, password, multiLine };

struct AppTextFieldOptions {
    QString label{}; // also the input's accessible name unless one is given
    AppTextFieldKind kind = AppTextFieldKind::singleLine;
    AppIcon icon{}; // leading icon of a single-line field
    QString placeholder{};
    bool monospace = false; // the input in the code font
    int maxLength = 0;      // characters a single-line field takes; 0: no limit
    int maxLines = 3;       // lines a multi-line field grows to
    int minLines = 1;       // lines a multi-line field is at least high
    // A multi-line field whose value has no line breaks only wraps: Enter goes on to the dialog
    // (which submits) and a pasted line break becomes a space.
    bool lineBreaks = true;
    QString accessibleName{};
};

class AppTextField : public QWidget {
    Q_OBJECT
public:
    explicit AppTextField(AppTextFieldOptions options, QWidget* parent = nullptr);

    // The input: a QLineEdit for the single-line kinds, a QPlainTextEdit for the multi-line one.
    QWidget* input() const;
    QLineEdit* edit() const { return m_edit; }
    QPlainTextEdit* plainEdit() const { return m_plain; }

    QString label() const;
    QString text() const;
    void setText(const QString& text);
    void setReadOnly(bool readOnly);

    // The inline error under the input; an empty text clears it.
    void setError(const QString& message);
    QString error() const;
    bool hasError() const { return !error().isEmpty(); }

    bool isPasswordShown() const { return m_shown; }
    // The eye button's action (none but for the password kind).
    QAction* visibilityAction() const { return m_eye; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restyle();
    void joinLines();
    void setPasswordShown(bool shown);
    void fitLines();

    AppTextFieldOptions m_options;
    QLabel* m_label = nullptr;
    QLineEdit* m_edit = nullptr;
    QPlainTextEdit* m_plain = nullptr;
    QLabel* m_error = nullptr;
    QAction* m_leading = nullptr;
    QAction* m_eye = nullptr;
    bool m_shown = false;
};

} // namespace velmora
