#pragma once
// A labelled text field of the login card with a leading icon; the password kind hides its text
// behind "•" and has an eye button at its end that shows or hides it.

#include "widgets/app_icon.h"

#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;

namespace velmora {

class LoginInputField : public QWidget {
    Q_OBJECT
public:
    enum class Kind { plain, password };

    LoginInputField(const QString& label, AppIcon icon, Kind kind, QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    QString text() const;
    bool isPasswordShown() const { return m_shown; }
    // The eye button's action (none for a plain field).
    QAction* visibilityAction() const { return m_eye; }

private:
    void restyle();
    void setPasswordShown(bool shown);

    QLabel* m_label;
    QLineEdit* m_edit;
    AppIcon m_icon;
    Kind m_kind;
    QAction* m_leading;
    QAction* m_eye = nullptr;
    bool m_shown = false;
};

} // namespace velmora
