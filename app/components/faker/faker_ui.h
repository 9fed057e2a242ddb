#pragma once
// Small parts the mock server's views share: muted and titled texts, buttons with an icon, the
// type badge and the digits-only filter of the numeric inputs. Their rounded boxes are the kit's
// AppTintPanel.

#include "widgets/app_button_style.h"
#include "widgets/app_icon.h"
#include "widgets/app_painted.h"

#include <QValidator>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace velmora {

class AppLabel;
class AppTextField;

// The type name exactly as stored, in the accent colour on the soft accent.
class FakerTypeBadge : public QWidget {
    Q_OBJECT
public:
    explicit FakerTypeBadge(const QString& type, QWidget* parent = nullptr);
    QString type() const { return m_type; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_type;
};

// Drops every character that is not a decimal digit, so a paste of "12a3" gives "123"; what is
// left is never rewritten otherwise ("007" stays).
class FakerDigitsValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

namespace fakerui {

AppLabel* muted(const QString& text, QWidget* parent = nullptr, bool wrap = false);
AppLabel* title(const QString& text, QWidget* parent = nullptr);
// A button of the kind with the icon before its label, recoloured with the theme.
QPushButton* button(const QString& label, AppButtonStyle::Kind kind, AppIcon icon = {},
                    QWidget* parent = nullptr);
// A title over a muted subtitle (left out when empty).
QWidget* sectionHeader(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
// The head of an editable list: its title and subtitle, and the add button at the right; then the
// layout that takes the rows. The add button is returned through addButton.
QVBoxLayout* editableList(QWidget* owner, const QString& title, const QString& subtitle,
                          const QString& addLabel, QPushButton** addButton);
// Empties a rows layout; the rows go later, since a button of one may be the one running.
void clearRows(QVBoxLayout* rows);
// A labelled single-line input holding the text; digits ones drop all but digits.
AppTextField* field(const QString& label, const QString& placeholder, const QString& text,
                    bool digits = false, bool monospace = false);
// The view above with a muted helper text under it.
QWidget* withHelper(QWidget* view, const QString& helper);
// The value of a digits input: the number, or none when empty or too large.
std::optional<qint64> digitsValue(const QString& text);

} // namespace fakerui

} // namespace velmora
