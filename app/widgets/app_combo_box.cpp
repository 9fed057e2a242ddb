/*
 * Paints a drop-down's arrow and the rows of its list. AppComboBox installs ComboRowDelegate,
 * which asks the combo for its current item whenever it measures or paints a row instead of
 * storing the choice. The delegate takes its highlight fill and check mark position from
 * AppComboBox's static methods. Colours are read from the theme while painting, so a repaint is
 * enough after a theme change.
 */
#include "widgets/app_combo_box.h"

#include "theme/app_palette.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_accessible.h"
#include "widgets/app_icon.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>

namespace velmora {

namespace {

// The list's rows. Qt marks only the highlighted row, which follows the pointer and the arrow
// keys, so the chosen item gets its own mark here.
class ComboRowDelegate : public QStyledItemDelegate {
public:
    explicit ComboRowDelegate(QComboBox* combo) : QStyledItemDelegate(combo), m_combo(combo) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QFontMetrics fm(rowFont(index));
        const QString text = index.data(Qt::DisplayRole).toString();
        Q_UNUSED(option);
        // paint leaves the text the row's width less 51 pixels, and 52 are added here: a text 100
        // wide asks for 152 and gets 101, so it is not elided. A font 18 high gives 32, raised to
        // 34.
        return QSize(12 + fm.horizontalAdvance(text) + 12 + 18 + 10, std::max(34, fm.height() + 14));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The inset leaves 2 pixels between the highlights of neighbouring rows.
        const QRect row = option.rect.adjusted(2, 1, -2, -1);
        const bool enabled = (option.state & QStyle::State_Enabled) != 0;
        // The list makes the row under a moving pointer its current one: one highlight for both.
        const bool highlighted = enabled && (option.state & QStyle::State_Selected) != 0;
        if (highlighted) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(AppComboBox::highlightColor());
            painter->drawRoundedRect(QRectF(row), 6, 6);
        }
        const bool chosen = isChosen(index);
        const QColor color = !enabled ? withAlpha(AppThemeContext::appTextMuted(), 0.7)
                             : chosen ? AppThemeContext::appAccent()
                                      : AppThemeContext::appTextPrimary();
        const QRect check = AppComboBox::checkRect(row);
        const QRect textRect(row.left() + 10, row.top(), check.left() - 8 - row.left() - 10, row.height());
        painter->setFont(rowFont(index));
        painter->setPen(color);
        painter->drawText(
            textRect, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(painter->font())
                .elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width()));
        if (chosen) {
            AppIcons::check.paint(*painter, check, AppThemeContext::appAccent());
        }
        painter->restore();
    }

private:
    // The parent is compared as well as the row, since a tree model repeats row numbers under
    // different parents. With nothing selected currentIndex is -1, which matches no valid row.
    bool isChosen(const QModelIndex& index) const {
        return m_combo && index.row() == m_combo->currentIndex() &&
               index.parent() == m_combo->rootModelIndex();
    }
    QFont rowFont(const QModelIndex& index) const {
        return AppFonts::text(13.5, isChosen(index) ? QFont::DemiBold : QFont::Normal);
    }

    QPointer<QComboBox> m_combo;
};

} // namespace

AppComboBox::AppComboBox(QWidget* parent) : QComboBox(parent) {
    // Qt keeps a delegate of the program's own when the style changes.
    setItemDelegate(new ComboRowDelegate(this));
    AppAccessible::markComboBox(this);
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

QColor AppComboBox::highlightColor() {
    return withAlpha(AppThemeContext::appAccent(), AppThemeContext::isDarkMode() ? 0.2 : 0.13);
}

QRect AppComboBox::checkRect(const QRect& row) {
    // QRect::right() is the last column inside the row, not one past it. A row at (2, 1), 148 wide
    // and 32 high, has right 149, so the mark starts at x = 149 - 28 = 121 and y = 1 + 7 = 8.
    return {row.right() - 10 - 18, row.top() + (row.height() - 18) / 2, 18, 18};
}

QRect AppComboBox::arrowRect() const {
    return {width() - arrowSize - 14, (height() - arrowSize) / 2, arrowSize, arrowSize};
}

void AppComboBox::paintEvent(QPaintEvent* event) {
    // The base paints first so that the arrow lies on top, and its painter has to be finished
    // before another one opens on this widget.
    QComboBox::paintEvent(event);
    QPainter painter(this);
    // Disabled: the colour of the kit's disabled button text.
    const QColor color =
        isEnabled() ? AppThemeContext::appTextMuted() : withAlpha(AppThemeContext::appTextPrimary(), 0.38);
    AppIcons::expandMore.paint(painter, arrowRect(), color);
}

} // namespace velmora
