/*
 * Builds small widgets whose colours follow the theme, and handles input made of digits only.
 * field() with digits set attaches FakerDigitsValidator, which filters the text as it is entered,
 * and digitsValue() turns what is left into a number. editableList() returns an inner layout just
 * for the rows, so clearRows() can empty it and leave the header and add button in place.
 */
#include "components/faker/faker_ui.h"

#include "models/whole_number.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_label.h"
#include "widgets/app_text_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

FakerTypeBadge::FakerTypeBadge(const QString& type, QWidget* parent) : QWidget(parent), m_type(type) {
    setAccessibleName(type);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A repaint is enough, since paintEvent() reads the colours anew and the size does not depend
    // on them.
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

// Measures with the same font paintEvent() draws with; the two must stay alike or the text gets
// cut. The extra 14 and 6 leave 7 px at each side and 3 px above and below the centred text.
QSize FakerTypeBadge::sizeHint() const {
    const QFontMetrics fm(AppFonts::code(11.5, QFont::Medium));
    return {fm.horizontalAdvance(m_type) + 14, fm.height() + 6};
}

void FakerTypeBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppThemeContext::appAccentSoft());
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    p.setPen(AppThemeContext::appAccent());
    p.setFont(AppFonts::code(11.5, QFont::Medium));
    p.drawText(rect(), Qt::AlignCenter, m_type);
}

// Moves the cursor back by one for each character dropped before it: "12a3" with the cursor at 4
// becomes "123" with it at 3, while a cursor at 2 stays. Comparing with '0' to '9' also drops the
// digits of other scripts, which isDigit() would let through. The answer is Acceptable even for
// empty text, so the line edit takes over the filtered text instead of refusing the input.
QValidator::State FakerDigitsValidator::validate(QString& input, int& pos) const {
    QString digits;
    int newPos = pos;
    for (int i = 0; i < input.size(); ++i) {
        if (input[i] >= u'0' && input[i] <= u'9') {
            digits += input[i];
        } else if (i < pos) {
            --newPos;
        }
    }
    input = digits;
    pos = newPos;
    return Acceptable;
}

namespace fakerui {

AppLabel* muted(const QString& text, QWidget* parent, bool wrap) {
    auto* label = new AppLabel(text, AppFonts::smallBody(), &AppThemeContext::appTextMuted, parent);
    // Wrapping and eliding exclude each other: a label either grows downwards or is cut to one
    // line.
    label->setElided(!wrap);
    return label;
}

AppLabel* title(const QString& text, QWidget* parent) {
    return new AppLabel(text, AppFonts::label(), &AppThemeContext::appTextPrimary, parent);
}

QPushButton* button(const QString& label, AppButtonStyle::Kind kind, AppIcon icon, QWidget* parent) {
    QPushButton* b = AppButtonStyle::make(label, kind, parent);
    b->setAccessibleName(label);
    if (!icon.isNull()) {
        // The icon is drawn in a fixed colour, so it is made again on each theme change. Kinds
        // with a filled background need the on-accent colour to stand out; the others use the
        // accent itself.
        auto recolor = [b, kind, icon] {
            const bool filled = kind == AppButtonStyle::Kind::primary ||
                                kind == AppButtonStyle::Kind::filled || kind == AppButtonStyle::Kind::danger;
            b->setIcon(icon.icon(18, filled ? AppThemeContext::appOnAccent() : AppThemeContext::appAccent(),
                                 AppThemeContext::appTextMuted()));
        };
        recolor();
        AppThemeContext::onThemeChanged(b, recolor);
    }
    return b;
}

QWidget* sectionHeader(const QString& titleText, const QString& subtitle, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(title(titleText, box));
    if (!subtitle.isEmpty()) {
        column->addWidget(muted(subtitle, box, true));
    }
    return box;
}

// The owner must not have a layout yet, as Qt refuses a second one. addButton is written without a
// check, so it must not be null; the caller connects the button.
QVBoxLayout* editableList(QWidget* owner, const QString& titleText, const QString& subtitle,
                          const QString& addLabel, QPushButton** addButton) {
    owner->setAccessibleName(titleText);
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(sectionHeader(titleText, subtitle, owner), 1);
    *addButton = button(addLabel, AppButtonStyle::Kind::ghost, AppIcons::add, owner);
    header->addWidget(*addButton, 0, Qt::AlignTop);
    column->addLayout(header);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(6);
    column->addLayout(rows);
    return rows;
}

// takeAt() gives up ownership of the item, so it is deleted here. Hiding makes the row vanish at
// once although its deletion waits. Rows are expected to be widgets: for an item without one, only
// the item goes.
void clearRows(QVBoxLayout* rows) {
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

AppTextField* field(const QString& label, const QString& placeholder, const QString& text, bool digits,
                    bool monospace) {
    auto* f = new AppTextField({.label = label, .placeholder = placeholder, .monospace = monospace});
    f->setText(text);
    if (digits) {
        // setValidator() does not take ownership, so the line edit is made the parent. The input
        // hint below only suggests a keyboard and filters nothing.
        f->edit()->setValidator(new FakerDigitsValidator(f->edit()));
        f->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    return f;
}

// The layout moves the view into the box, so the caller places the returned box and not the view.
QWidget* withHelper(QWidget* view, const QString& helper) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(view);
    column->addWidget(muted(helper, box, true));
    return box;
}

// Empty text is answered before parsing, so that "not set" stays apart from a zero.
std::optional<qint64> digitsValue(const QString& text) {
    return text.isEmpty() ? std::nullopt : parseExactWholeNumber(text);
}

} // namespace fakerui

} // namespace velmora
