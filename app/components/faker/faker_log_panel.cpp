/*
 * Shows the controller's request log as a collapsible panel with a virtual list. Data arrives by
 * two paths: FakerLogModel keeps its own copy of the entries and follows the controller's logAdded
 * and logsCleared signals, while the title, the buttons and the visibility follow a
 * FakerLogPanelState given to setState. A new request therefore enters the list at once, but the
 * count in the title changes only with the next setState. FakerLogDelegate paints each row
 * straight from the model's roles, without a widget per entry.
 */
#include "components/faker/faker_log_panel.h"

#include "components/faker/faker_ui.h"
#include "controllers/faker_controller.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>

namespace velmora {

namespace {

// Fixed column widths in pixels, which keep the columns aligned from row to row. The path column
// has no constant because it takes whatever width is left.
constexpr int kRowHeight = 24;
constexpr int kMethodWidth = 64;
constexpr int kStatusWidth = 44;
constexpr int kDurationWidth = 72;

} // namespace

// Copies the entries already logged, so a panel built while the server is in use starts with its
// history; after that, only the signals change the copy.
FakerLogModel::FakerLogModel(FakerController* controller, QObject* parent)
    : QAbstractListModel(parent), m_entries(controller->logs()) {
    connect(controller, &FakerController::logAdded, this, &FakerLogModel::add);
    connect(controller, &FakerController::logsCleared, this, &FakerLogModel::clear);
}

int FakerLogModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant FakerLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_entries.size()) {
        return {};
    }
    const FakerRequestLog& e = m_entries[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // One text for the whole row, such as "GET /user/42 200 5 мс". The delegate does not draw
        // it; it serves assistive technology and any view that asks for the plain text.
        return QString(e.method + u' ' + e.path + u' ' + QString::number(e.status) + u' ' +
                       QString::number(e.durationMs) + QStringLiteral(" мс"));
    case methodRole:
        return e.method;
    case pathRole:
        return e.path;
    case statusRole:
        return e.status;
    case durationRole:
        return e.durationMs;
    default:
        return {};
    }
}

QColor FakerLogModel::statusColor(int status) {
    // Redirects count as success: 200 and 304 get the success colour, while 404, 500 and also
    // anything under 200 get the danger colour.
    return status >= 200 && status <= 399 ? AppThemeContext::appSuccess() : AppThemeContext::appDanger();
}

void FakerLogModel::add(const FakerRequestLog& entry) {
    // The newest entry becomes row 0. The begin and end calls must enclose the change to m_entries
    // exactly, or the view's idea of the rows no longer matches the model.
    beginInsertRows({}, 0, 0);
    m_entries.prepend(entry);
    endInsertRows();
    if (m_entries.size() > FakerController::kMaxLogs) {
        // Trimming is a second, separate change, announced after the insertion is complete. With
        // the list already full, the insertion makes kMaxLogs + 1 entries, so the first and last
        // removed row are both kMaxLogs: just the oldest one goes.
        beginRemoveRows({}, FakerController::kMaxLogs, static_cast<int>(m_entries.size()) - 1);
        m_entries.resize(FakerController::kMaxLogs);
        endRemoveRows();
    }
}

void FakerLogModel::clear() {
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

void FakerLogDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // The painter is shared by all rows of the view, so its font and pen are saved here and
    // restored at the end.
    p->save();
    const QRect r = option.rect.adjusted(16, 0, -16, 0);
    const QFont plain = AppFonts::code(12.5);
    QFont bold = AppFonts::code(12.5, QFont::Bold);
    const QFontMetrics fm(plain);
    p->setFont(bold);
    p->setPen(AppThemeContext::appTextMuted());
    p->drawText(QRect(r.left(), r.top(), kMethodWidth, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                index.data(FakerLogModel::methodRole).toString());
    const int status = index.data(FakerLogModel::statusRole).toInt();
    const int pathLeft = r.left() + kMethodWidth + 8;
    // Columns are measured from both edges. For a row 400 wide starting at 0, r runs from 16 to
    // 383, so the path starts at 88, the status at 259 and the duration at 311, which leaves 163
    // pixels for the path.
    const int statusLeft = r.right() - kDurationWidth - kStatusWidth - 8;
    p->setFont(plain);
    p->setPen(AppThemeContext::appTextPrimary());
    p->drawText(QRect(pathLeft, r.top(), statusLeft - pathLeft - 8, r.height()),
                Qt::AlignVCenter | Qt::AlignLeft,
                fm.elidedText(index.data(FakerLogModel::pathRole).toString(), Qt::ElideRight,
                              statusLeft - pathLeft - 8));
    p->setFont(bold);
    p->setPen(FakerLogModel::statusColor(status));
    p->drawText(QRect(statusLeft, r.top(), kStatusWidth, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                QString::number(status));
    p->setFont(plain);
    p->setPen(AppThemeContext::appTextMuted());
    p->drawText(QRect(r.right() - kDurationWidth, r.top(), kDurationWidth, r.height()),
                Qt::AlignVCenter | Qt::AlignRight,
                QString::number(index.data(FakerLogModel::durationRole).toLongLong()) +
                    QStringLiteral(" мс"));
    p->restore();
}

QSize FakerLogDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // The view is told that all items are the same size, so this height must not depend on the
    // entry. The width is nominal, as paint uses the rectangle it is given.
    return {200, kRowHeight};
}

FakerLogPanel::FakerLogPanel(FakerController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_model(new FakerLogModel(controller, this)) {
    setObjectName(QStringLiteral("fakerLogPanel"));
    auto* column = new QVBoxLayout(this);
    // The one-pixel top margin keeps the child widgets off the border line that paintEvent draws
    // there.
    column->setContentsMargins(0, 1, 0, 0);
    column->setSpacing(0);
    m_headerRow = new QWidget(this);
    m_headerRow->setCursor(Qt::PointingHandCursor);
    // Lets a click on the header row toggle the panel, not only one on the small icon.
    m_headerRow->installEventFilter(this);
    auto* header = new QHBoxLayout(m_headerRow);
    header->setContentsMargins(12, 4, 12, 4);
    header->setSpacing(6);
    m_indicator =
        new AppIconAction(QStringLiteral("Свернуть журнал"), AppIcons::expandMore, [this] { toggle(); });
    m_indicator->setObjectName(QStringLiteral("fakerLogToggle"));
    header->addWidget(m_indicator);
    m_title = new AppLabel({}, AppFonts::label(), &AppThemeContext::appTextPrimary, m_headerRow);
    m_title->setObjectName(QStringLiteral("fakerLogTitle"));
    // A fixed size: the count changes with every request, and a label that grew would lay out the
    // whole screen again each time.
    m_title->setFixedSize(
        QFontMetrics(AppFonts::label()).horizontalAdvance(QStringLiteral("Журнал запросов · 0000")),
        QFontMetrics(AppFonts::label()).height() + 4);
    header->addWidget(m_title);
    header->addStretch(1);
    m_clear = fakerui::button(QStringLiteral("Очистить"), AppButtonStyle::Kind::ghost, {}, m_headerRow);
    m_clear->setObjectName(QStringLiteral("fakerLogClear"));
    connect(m_clear, &QPushButton::clicked, this, [this] { m_controller->clearLogs(); });
    header->addWidget(m_clear);
    column->addWidget(m_headerRow);

    m_area = new QStackedWidget(this);
    // The height is fixed on the stack and not on its pages, so switching between the list and the
    // "Запросов пока нет" label does not move the layout.
    m_area->setFixedHeight(listHeight);
    m_list = new QListView(m_area);
    m_list->setObjectName(QStringLiteral("fakerLogList"));
    m_list->setAccessibleName(QStringLiteral("Журнал запросов"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new FakerLogDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_empty = fakerui::muted(QStringLiteral("Запросов пока нет"), m_area);
    // The cast depends on fakerui::muted creating a QLabel; if it returned another kind of widget,
    // this line would have to change with it.
    static_cast<QLabel*>(m_empty)->setAlignment(Qt::AlignCenter);
    m_area->addWidget(m_list);
    m_area->addWidget(m_empty);
    column->addWidget(m_area);
    AppThemeContext::onThemeChanged(this, [this] {
        update();
        // The rows are painted on the list's viewport, a widget of its own, so it is asked for a
        // repaint separately from the panel.
        m_list->viewport()->update();
    });
    m_state = FakerLogPanelState::of(*m_controller);
    apply();
}

FakerLogPanelState FakerLogPanelState::of(const FakerController& controller) {
    return {controller.isRunning(), controller.logs().size()};
}

void FakerLogPanel::toggle() {
    m_expanded = !m_expanded;
    m_indicator->setIcon(m_expanded ? AppIcons::expandMore : AppIcons::expandLess);
    m_indicator->setToolTip(m_expanded ? QStringLiteral("Свернуть журнал")
                                       : QStringLiteral("Развернуть журнал"));
    m_indicator->setAccessibleName(m_indicator->toolTip());
    // Calls apply directly because expansion is not part of FakerLogPanelState: setState would see
    // an equal state and return without doing anything.
    apply();
}

void FakerLogPanel::setState(const FakerLogPanelState& state) {
    if (state == m_state) {
        return;
    }
    m_state = state;
    apply();
}

void FakerLogPanel::apply() {
    const qsizetype count = m_state.count;
    // The panel disappears only when the server is stopped and the log is empty. After a stop the
    // entries stay readable, and clearing them then hides the panel at the next setState.
    setVisible(m_state.running || count > 0);
    m_title->setText(QStringLiteral("Журнал запросов · ") + QString::number(count));
    m_clear->setVisible(count > 0);
    m_area->setVisible(m_expanded);
    m_area->setCurrentWidget(count > 0 ? static_cast<QWidget*>(m_list) : m_empty);
}

bool FakerLogPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_headerRow && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        toggle();
        // The event ends here once it has toggled the panel; other events, including releases of
        // other buttons, go on to the usual handling.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FakerLogPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppThemeContext::appPanel());
    // Drawn after the background, which covers the whole rectangle and would otherwise hide the
    // line.
    p.fillRect(QRect(0, 0, width(), 1), AppThemeContext::appBorder());
}

} // namespace velmora
