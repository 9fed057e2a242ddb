/*
 * Holds the top of the Logs section: a heading with the live status, a chip that paints the
 * message counts, and a toolbar with the module filter and action buttons. The toolbar does not
 * filter or count: its owner passes counts in through setCounts and receives the button presses
 * through callbacks. The filter text decides whether the chip shows "shown of total" or just the
 * total, so the toolbar keeps the last counts and can redraw the chip when only the text changes.
 */
#include "components/main_screen/main_screen_logs_toolbar.h"

#include "components/main_screen/main_screen_toolbar_action.h"
#include "components/main_screen/main_screen_top_bar.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "utils/unicode_text.h"
#include "widgets/app_focus.h"
#include "widgets/app_icon.h"
#include "widgets/app_label.h"
#include "widgets/app_text_field.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

// ---- Heading ----

MainScreenLogsHeading::MainScreenLogsHeading(QWidget* sourceSelector, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("logsHeading"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout();
    column->setSpacing(4);
    auto* statusRow = new QHBoxLayout();
    statusRow->setSpacing(6);
    // Created without a parent, like the labels below; the widget's layout adopts them once the
    // nested layouts are attached to it.
    m_dot = new PulsingDot(&AppThemeContext::appSuccess);
    QFont statusFont = AppFonts::code(11.5, QFont::DemiBold);
    statusFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    m_status = new AppLabel(QString(), statusFont, &AppThemeContext::appSuccess);
    m_status->setObjectName(QStringLiteral("logsStatus"));
    statusRow->addWidget(m_dot);
    statusRow->addWidget(m_status);
    statusRow->addStretch(1);
    column->addLayout(statusRow);
    auto* title = new AppLabel(QStringLiteral("Консоль логов"), AppFonts::pageHeading(),
                               &AppThemeContext::appTextPrimary);
    title->setObjectName(QStringLiteral("logsTitle"));
    column->addWidget(title);
    auto* hint = new AppLabel(
        QStringLiteral(
            "События приложения в реальном времени. Фильтр по модулю — ⌘K, поиск по содержимому — ⌘F."),
        AppFonts::body(), &AppThemeContext::appTextMuted);
    hint->setObjectName(QStringLiteral("logsHint"));
    column->addWidget(hint);
    row->addLayout(column, 1);
    row->addWidget(sourceSelector, 0, Qt::AlignBottom);
    // Starts from the opposite value so that setConnected(true) gets past its early return and
    // fills in the status text.
    m_connected = false;
    setConnected(true);
}

void MainScreenLogsHeading::setConnected(bool connected) {
    if (connected == m_connected) {
        return;
    }
    m_connected = connected;
    // Points to the theme's colour function, not to a colour, and the dot and the text share it so
    // that they always match.
    const auto color = connected ? &AppThemeContext::appSuccess : &AppThemeContext::appDanger;
    m_dot->setColorSource(color);
    m_status->setColorSource(color);
    m_status->setText(connected ? QStringLiteral("ЖИВОЙ ПОТОК") : QStringLiteral("НЕТ СОЕДИНЕНИЯ"));
}

QString MainScreenLogsHeading::statusText() const {
    return m_status->text();
}

// ---- Count chip ----

CountChip::CountChip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("countChip"));
    // Set on the widget and not just on the painter, because sizeHint measures with this font and
    // paintEvent draws with it.
    setFont(AppFonts::code(12.5, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    AppThemeContext::onThemeChanged(this, [this] { update(); });
    // Gives the new chip its first tooltip and accessible name.
    setCounts(0, 0, 0, false);
}

void CountChip::setCounts(int shown, int total, int pinned, bool filtered) {
    m_shown = shown;
    m_total = total;
    m_pinned = pinned;
    m_filtered = filtered;
    // Chained arg calls are fine here because numbers bring in no new placeholders: 3 and 10 give
    // "Показано 3 из 10 сообщений".
    const QString tip = filtered ? QStringLiteral("Показано %1 из %2 сообщений").arg(shown).arg(total)
                                 : QStringLiteral("Всего сообщений: %1").arg(total);
    if (toolTip() != tip) {
        setToolTip(tip);
        setAccessibleName(tip);
    }
    // The size policy is fixed, so the chip grows or shrinks only when the layout asks for
    // sizeHint again. The repaint is needed as well, since new digits may take the same width.
    updateGeometry();
    update();
}

QString CountChip::label() const {
    // With 3 shown of 10 this gives "3 из 10" under a filter and "10" without one, where the shown
    // count is ignored.
    return m_filtered ? QStringLiteral("%1 из %2").arg(m_shown).arg(m_total) : QString::number(m_total);
}

QSize CountChip::sizeHint() const {
    // Left padding, icon, gap, text, right padding: a text 20 wide gives 66. A pinned count 8 wide
    // adds 10 + 14 + 3 + 8 = 35, which makes 101. paintEvent walks through the same numbers, so a
    // change in one place must be made in the other.
    int w = 12 + 16 + 6 + fontMetrics().horizontalAdvance(label()) + 12;
    if (m_pinned > 0) {
        w += 10 + 14 + 3 + fontMetrics().horizontalAdvance(QString::number(m_pinned));
    }
    return QSize(w, 40);
}

void CountChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppThemeContext::appBorder(), 1));
    p.setBrush(AppThemeContext::appPanel());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    qreal x = 12;
    AppIcons::chatBubbleOutline.paint(p, QRectF(x, (height() - 16) / 2.0, 16, 16),
                                      AppThemeContext::appTextMuted());
    x += 16 + 6;
    p.setFont(font());
    p.setPen(AppThemeContext::appTextPrimary());
    const QString text = label();
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    if (m_pinned > 0) {
        // Continues the example in sizeHint: the text starts at 34 and is 20 wide, so the pin is
        // drawn at 64 and its number at 81. That ends at 89, leaving the right padding of 12.
        x += fontMetrics().horizontalAdvance(text) + 10;
        const QColor warning = AppThemeContext::appWarning();
        AppIcons::pushPin.paint(p, QRectF(x, (height() - 14) / 2.0, 14, 14), warning);
        x += 14 + 3;
        p.setPen(warning);
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::number(m_pinned));
    }
}

// ---- Toolbar ----

MainScreenLogsToolbar::MainScreenLogsToolbar(MainScreenLogsToolbarActions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("logsToolbar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_filter = new AppTextField({.icon = AppIcons::search,
                                 .placeholder = QStringLiteral("Фильтр по модулю…"),
                                 .accessibleName = QStringLiteral("Фильтр по модулю")});
    m_filter->setObjectName(QStringLiteral("moduleFilter"));
    // The line edit makes a tool button of its own for this action; the loop below finds that
    // button among the action's associated objects.
    m_clearFilter = filterEdit()->addAction(AppIcons::close.icon(18, AppThemeContext::appTextMuted()),
                                            QLineEdit::TrailingPosition);
    m_clearFilter->setObjectName(QStringLiteral("clearFilter"));
    m_clearFilter->setToolTip(QStringLiteral("Сбросить фильтр"));
    m_clearFilter->setText(QStringLiteral("Сбросить фильтр"));
    m_clearFilter->setVisible(false);
    // The field's own button for it: named, and reached by Tab like the password's eye.
    for (QObject* shown : m_clearFilter->associatedObjects()) {
        if (auto* button = qobject_cast<QToolButton*>(shown)) {
            button->setObjectName(QStringLiteral("clearFilterButton"));
            button->setAccessibleName(m_clearFilter->text());
            // Tab reaches the button but a click does not move the focus to it, so the user can go
            // on typing in the field.
            button->setFocusPolicy(Qt::TabFocus);
            AppFocus::drawFocusRing(button, 6);
        }
    }
    connect(m_clearFilter, &QAction::triggered, this, [this] {
        // The callback may be unset. The field is not emptied here: that is left to the callback,
        // and the change of text then comes back through textChanged.
        if (m_actions.clearFilter) {
            m_actions.clearFilter();
        }
    });
    AppThemeContext::onThemeChanged(
        this, [this] { m_clearFilter->setIcon(AppIcons::close.icon(18, AppThemeContext::appTextMuted())); });
    // textChanged also fires when code sets the text, so a filter cleared from outside hides the
    // button too.
    connect(filterEdit(), &QLineEdit::textChanged, this, [this] { refreshFiltered(); });
    row->addWidget(m_filter, 1);
    row->addSpacing(10);
    m_chip = new CountChip();
    row->addWidget(m_chip);
    row->addSpacing(10);
    m_search = new MainScreenToolbarAction(AppIcons::manageSearch, &AppThemeContext::appTextSecondary,
                                           QStringLiteral("Поиск по содержимому (⌘F)"), m_actions.openSearch);
    m_search->setObjectName(QStringLiteral("openSearchAction"));
    m_copy = new MainScreenToolbarAction(AppIcons::copyAll, &AppThemeContext::appTextSecondary,
                                         QStringLiteral("Скопировать все сообщения"), m_actions.copyAll);
    m_copy->setObjectName(QStringLiteral("copyAllAction"));
    m_clear = new MainScreenToolbarAction(AppIcons::deleteOutline, &AppThemeContext::appDanger,
                                          QStringLiteral("Очистить список"), m_actions.clearAll);
    m_clear->setObjectName(QStringLiteral("clearAllAction"));
    row->addWidget(m_search);
    row->addSpacing(8);
    row->addWidget(m_copy);
    row->addSpacing(8);
    row->addWidget(m_clear);
}

QLineEdit* MainScreenLogsToolbar::filterEdit() const {
    return m_filter->edit();
}

bool MainScreenLogsToolbar::isFiltered() const {
    // A filter of blanks alone counts as none. The view refers to the temporary string returned by
    // text(), which lives only to the end of this expression, so the view must not be kept.
    return !trimUnicodeView(filterEdit()->text()).isEmpty();
}

void MainScreenLogsToolbar::setCounts(int shown, int total, int pinned) {
    // Kept for refreshFiltered, which has no counts of its own when the user types.
    m_shown = shown;
    m_total = total;
    m_pinned = pinned;
    m_chip->setCounts(shown, total, pinned, isFiltered());
}

void MainScreenLogsToolbar::refreshFiltered() {
    const bool filtered = isFiltered();
    if (m_clearFilter->isVisible() != filtered) {
        m_clearFilter->setVisible(filtered);
    }
    // Uses the last known counts: typing a first letter with 10 of 10 shown turns "10" into "10 из
    // 10" until setCounts brings the filtered number.
    m_chip->setCounts(m_shown, m_total, m_pinned, filtered);
}

} // namespace velmora
