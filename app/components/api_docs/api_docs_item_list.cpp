/*
 * Shows rows as painted tiles that can be opened and can carry a menu, and offers the same rows
 * and actions to a screen reader. The model holds the texts and the selected row, while the view
 * holds the current row, the hovered row and the callbacks; the delegate draws from both. Mouse,
 * keyboard and accessibility actions all end in openRow or openMenu, which take a row number.
 * Filling the list resets the model, which also drops the accessible row objects, and the view
 * then puts its current row back by number. A scroll offset given to setPlace stays pending until
 * a layout can hold it or the user's input cancels it.
 */
#include "components/api_docs/api_docs_item_list.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_accessible.h"
#include "widgets/app_icon.h"
#include "widgets/app_method_chip.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace velmora {

namespace {

// The tile's measures: its padding, the gap between its parts, the menu button's side.
constexpr int kPadLeft = 12;
constexpr int kPadRight = 6;
constexpr int kPadY = 9;
constexpr int kGap = 10;
// Also the least content height of a row: rowHeight never goes below this plus the vertical
// padding.
constexpr int kMenuSide = 34;
constexpr int kMenuIcon = 18;
constexpr int kCloudIcon = 16;

QFont titleFont() {
    return AppFonts::text(14, QFont::Medium);
}

// Rows count from 0 but are spoken from 1: row 0 of 3 gives "1 из 3".
QString positionText(int row, int count) {
    return QString::number(row + 1) + QStringLiteral(" из ") + QString::number(count);
}

// Dividers and entries without an action do not count, so a menu made of nothing else gets no
// button and cannot be opened.
bool hasEnabledEntry(const QList<AppAction>& actions) {
    return std::any_of(actions.begin(), actions.end(),
                       [](const AppAction& a) { return !a.divider && bool(a.action); });
}

} // namespace

// The selection is kept by number, not by content, so a caller whose rows have moved must set it
// again. A number past the new end is cleared: with row 5 selected, a list of 5 rows leaves -1.
void ApiDocsItemListModel::setRows(QList<ApiDocsListRow> rows, QString subtitlePrefix) {
    beginResetModel();
    m_rows = std::move(rows);
    m_prefix = std::move(subtitlePrefix);
    if (m_selected >= m_rows.size()) {
        m_selected = -1;
    }
    endResetModel();
}

// A row at or past the end becomes -1, so the rows must be filled in before one is selected.
// Moving from 2 to 4 announces both rows, the old one to lose its mark and the new one to gain it;
// setting the same row again announces nothing.
void ApiDocsItemListModel::setSelectedRow(int row) {
    const int before = std::exchange(m_selected, row < m_rows.size() ? row : -1);
    for (const int r : {before, m_selected}) {
        if (r >= 0 && before != m_selected) {
            emit dataChanged(index(r), index(r), {SelectedRole});
        }
    }
}

int ApiDocsItemListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ApiDocsItemListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const ApiDocsListRow& r = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return r.title;
    case MethodRole:
        return r.method;
    case SubtitleRole:
        // The explicit QString yields a real string for the variant even where Qt's string builder
        // makes + return an expression type.
        return QString(m_prefix + r.subtitle);
    case InCloudRole:
        return r.inCloud;
    case SelectedRole:
        return index.row() == m_selected;
    case Qt::ToolTipRole:
        return r.inCloud ? QVariant(QStringLiteral("Проект есть в облаке")) : QVariant();
    case Qt::AccessibleTextRole:
        // The method is read out before the title in capitals, so "get" and "Users" give "GET
        // Users".
        return r.method.isEmpty() ? r.title : QString(r.method.toUpper() + QLatin1Char(' ') + r.title);
    case Qt::AccessibleDescriptionRole: {
        // Says in words what the tile shows by other means: the cloud mark and the place in the
        // list. Subtitle "/users" with no prefix, in the cloud and first of 3, gives "/users,
        // проект есть в облаке, 1 из 3".
        QString text = m_prefix + r.subtitle;
        if (r.inCloud) {
            text += QStringLiteral(", проект есть в облаке");
        }
        return QString(text + QStringLiteral(", ") + positionText(index.row(), int(m_rows.size())));
    }
    default:
        return {};
    }
}

// Paints one tile from the model's roles and the view's hover, focus and button geometry. The view
// is its QObject parent, so the plain pointer back to it stays good for the delegate's life.
class ApiDocsItemList::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(ApiDocsItemList* view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // Just the height carries meaning here, and it does not depend on the row, as uniform item
        // sizes require.
        return QSize(0, m_view->rowHeight());
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRect rect = option.rect;
        const int row = index.row();
        // The painter is shared with the other rows, so the pen, brush, font and render hint set
        // below are undone by restore at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QColor fill = Qt::transparent;
        // Selection wins over hover, so a selected row keeps its fill under the pointer.
        if (index.data(ApiDocsItemListModel::SelectedRole).toBool()) {
            fill = AppThemeContext::appAccentSoft();
        } else if (row == m_view->hoveredRow()) {
            fill = AppThemeContext::appSurfaceHover();
        }
        if (fill.alpha() != 0) {
            p->setPen(Qt::NoPen);
            p->setBrush(fill);
            p->drawRoundedRect(QRectF(rect), 12, 12);
        }
        // Over the fill: the row the keyboard is on while the list has the focus.
        if (m_view->hasFocus() && m_view->currentIndex().row() == row) {
            p->setPen(QPen(AppThemeContext::appAccent(), 1.5));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), 12, 12);
        }
        // The text gets what is left between these two edges; the chip moves the left one, then
        // the menu button and the cloud mark move the right one. In a row spanning 0 to 299 with
        // button and cloud but no chip, right goes 293, 250, 224 and left stays 12, leaving 212
        // for the text.
        int left = rect.left() + kPadLeft;
        int right = rect.right() - kPadRight;
        const QString method = index.data(ApiDocsItemListModel::MethodRole).toString();
        if (!method.isEmpty()) {
            QRect chip(QPoint(), AppMethodChip::sizeFor(method));
            // Centring is wanted for the vertical place; moveLeft then sets the exact left edge,
            // free of the halved width's rounding.
            chip.moveCenter(QPoint(left + chip.width() / 2, rect.center().y()));
            chip.moveLeft(left);
            AppMethodChip::paint(*p, chip, method);
            // QRect::right() is the last pixel inside the chip, hence the 1 before the gap.
            left = chip.right() + 1 + kGap;
        }
        // This runs the menu callback on each paint of the row, so that callback has to be quick
        // and must not change the list.
        const QRect menu = m_view->menuButtonRect(row);
        if (!menu.isEmpty()) {
            const QColor muted = AppThemeContext::appTextMuted();
            p->setPen(Qt::NoPen);
            p->setBrush(withAlpha(muted, row == m_view->hoveredRow() ? 0.14 : 0.07));
            p->drawRoundedRect(QRectF(menu).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
            QRectF icon(0, 0, kMenuIcon, kMenuIcon);
            icon.moveCenter(QRectF(menu).center());
            AppIcons::moreVert.paint(*p, icon, muted);
            right = menu.left() - kGap;
        }
        if (index.data(ApiDocsItemListModel::InCloudRole).toBool()) {
            QRectF icon(0, 0, kCloudIcon, kCloudIcon);
            icon.moveCenter(QPointF(right - kCloudIcon / 2.0, rect.center().y()));
            AppIcons::cloudDone.paint(*p, icon, AppThemeContext::appSuccess());
            right -= kCloudIcon + kGap;
        }
        const QFont title = titleFont();
        const QFont subtitle = AppFonts::smallBody();
        const QFontMetrics titleMetrics(title);
        const QFontMetrics subtitleMetrics(subtitle);
        // In a row too narrow for its parts the difference would be negative; 0 keeps the text
        // rectangle and the eliding valid.
        const int width = std::max(0, right - left);
        int top = rect.top() + kPadY;
        p->setFont(title);
        p->setPen(AppThemeContext::appTextPrimary());
        p->drawText(QRect(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
        // The 2 between the lines is also counted in rowHeight; change both together or the
        // subtitle leaves the tile.
        top += titleMetrics.height() + 2;
        p->setFont(subtitle);
        p->setPen(AppThemeContext::appTextMuted());
        p->drawText(QRect(left, top, width, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    subtitleMetrics.elidedText(index.data(ApiDocsItemListModel::SubtitleRole).toString(),
                                               Qt::ElideRight, width));
        p->restore();
    }

private:
    ApiDocsItemList* m_view;
};

namespace {

class ItemListAccessible;

// One row, by its number: the list is filled again as a whole when its rows change.
class ItemRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ItemRowAccessible(ApiDocsItemList* view, int row) : m_view(view), m_row(row) {}

    // The view may be gone, or the row past the end, while a screen reader still holds this
    // object; the text, geometry, state and action methods check this first.
    bool isValid() const override { return m_view && m_row < m_view->listModel()->rowCount(); }
    // A row is not a QObject, so it is found through its registered id and its parent's child
    // list.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override {
        if (!isValid()) {
            return {};
        }
        const QModelIndex index = m_view->listModel()->index(m_row);
        if (t == QAccessible::Name) {
            return index.data(Qt::AccessibleTextRole).toString();
        }
        if (t == QAccessible::Description) {
            return index.data(Qt::AccessibleDescriptionRole).toString();
        }
        return {};
    }

    // visualRect answers in viewport coordinates, while accessibility wants the screen's.
    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        const QRect local = m_view->visualRect(m_view->listModel()->index(m_row));
        return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = m_view->listModel()->selectedRow() == m_row;
        s.focused = m_view->hasFocus() && m_view->currentIndex().row() == m_row;
        const QRect local = m_view->visualRect(m_view->listModel()->index(m_row));
        // Lying inside the viewport is not enough: a list fitted to its rows has a viewport as
        // tall as all of them, and an outer pane does the clipping. The visible region takes that
        // clipping into account.
        if (!m_view->isVisible() || !m_view->viewport()->rect().intersects(local) ||
            m_view->viewport()->visibleRegion().intersected(local).isEmpty()) {
            s.offscreen = true;
            s.invisible = true;
        }
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        // The cast matters because the result is a void pointer: with two base classes the action
        // part lies at another address than the object itself.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override {
        if (!isValid()) {
            return {};
        }
        QStringList names{pressAction()};
        // The menu action is offered under the same condition that draws the button, so a row
        // without one does not announce it.
        if (!m_view->menuButtonRect(m_row).isEmpty()) {
            names << showMenuAction();
        }
        return names;
    }

    void doAction(const QString& name) override {
        if (!isValid()) {
            return;
        }
        if (name == pressAction()) {
            // Opening may refill the list, and the reset then deletes this very object; nothing of
            // it may be read after the call.
            m_view->openRow(m_row);
        } else if (name == showMenuAction()) {
            m_view->openMenu(m_row);
        }
    }

    // Names the keys handled in keyPressEvent; a change of the keys there has to be repeated here.
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == pressAction()) {
            return {QStringLiteral("Return"), QStringLiteral("Space")};
        }
        if (name == showMenuAction()) {
            return {QStringLiteral("Menu"), QStringLiteral("Shift+F10")};
        }
        return {};
    }

    int row() const { return m_row; }

private:
    QPointer<ApiDocsItemList> m_view;
    int m_row;
};

// The list with its rows as its children; a row's interface is made when it is first asked for.
class ItemListAccessible : public QAccessibleWidget {
public:
    explicit ItemListAccessible(ApiDocsItemList* view) : QAccessibleWidget(view, QAccessible::List) {
        // The cached rows are known by number, and after a reset a number can mean another row, so
        // they are all dropped. A change of selection does not reset the model and keeps them.
        QObject::connect(view->listModel(), &QAbstractItemModel::modelReset, view, [this] { forget(); });
    }
    ~ItemListAccessible() override { forget(); }

    int childCount() const override { return view()->listModel()->rowCount(); }

    // Makes the row on first request and registers it, which hands its ownership to Qt's
    // accessibility cache; here just the id is kept. A second request for the same number finds
    // that id and returns the same object. The map is mutable because this method is const.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        const auto found = m_rows.find(index);
        if (found != m_rows.end()) {
            return QAccessible::accessibleInterface(found->second);
        }
        auto* row = new ItemRowAccessible(view(), index);
        m_rows.emplace(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* row = dynamic_cast<const ItemRowAccessible*>(child);
        return row ? row->row() : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        // The point comes in screen coordinates; one that lies on no row gives nothing.
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

private:
    // The static cast holds because the factory makes this interface for an ApiDocsItemList alone.
    ApiDocsItemList* view() const { return static_cast<ApiDocsItemList*>(widget()); }
    void forget() {
        for (const auto& [row, id] : m_rows) {
            // The cache owns the row objects, so they are deleted through their ids and not
            // directly.
            QAccessible::deleteAccessibleInterface(id);
        }
        m_rows.clear();
    }

    mutable std::unordered_map<int, QAccessible::Id> m_rows;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (auto* view = qobject_cast<ApiDocsItemList*>(object)) {
        return new ItemListAccessible(view);
    }
    return nullptr;
}

} // namespace

ApiDocsItemList::ApiDocsItemList(const QString& accessibleName, bool fitRows, QWidget* parent)
    : QListView(parent), m_model(new ApiDocsItemListModel(this)), m_fitRows(fitRows) {
    // A function-local static runs its initializer once, so the factory is installed with the
    // first list and not again for later ones.
    static const bool installed = [] {
        AppAccessible::installFactory(&factory);
        return true;
    }();
    Q_UNUSED(installed);
    setAccessibleName(accessibleName);
    setModel(m_model);
    setItemDelegate(new Delegate(this));
    // One height for every row: the view lays out hundreds of thousands without asking each.
    setUniformItemSizes(true);
    setSpacing(1);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(fitRows ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, fitRows ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    // The view's own selection is off: the selected row is the model's SelectedRole, and the view
    // tracks just the current row.
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    verticalScrollBar()->setSingleStep(rowHeight() / 2);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // While an offset is pending, the bar may stop short of it because the range is still too
        // small. Reporting that stop would pass off a layout step as the user's place.
        if (m_pendingScroll < 0) {
            emit placeChanged(currentIndex().row(), value);
        }
    });
    // Colours are read while painting, so a repaint is all a new theme needs here.
    AppThemeContext::onThemeChanged(this, [this] { viewport()->update(); });
    // Comes last because the spacing and the frame set above enter the height.
    fitHeight();
}

// The reset clears the view's current index, so its number is read first and put back afterwards,
// cut to the new end: current row 7 in a list of 5 becomes row 4. The hover is dropped beforehand,
// since its number belongs to the old rows.
void ApiDocsItemList::setRows(QList<ApiDocsListRow> rows, QString subtitlePrefix) {
    const int current = currentIndex().row();
    m_hovered = -1;
    m_model->setRows(std::move(rows), std::move(subtitlePrefix));
    if (current >= 0 && m_model->rowCount() > 0) {
        setCurrentIndex(m_model->index(std::min(current, m_model->rowCount() - 1)));
    }
    fitHeight();
}

// The taller of the two text lines and the menu button, plus padding on both sides: text of 40
// gives 40 + 18 = 58, text of 30 gives 34 + 18 = 52. The button counts even in rows without a
// menu, which keeps all rows equal.
int ApiDocsItemList::rowHeight() const {
    const int text = QFontMetrics(titleFont()).height() + 2 + QFontMetrics(AppFonts::smallBody()).height();
    return std::max(text, kMenuSide) + 2 * kPadY;
}

// A current row outside the list is skipped, but the offset is still taken. A negative offset
// becomes 0, since below zero means that none is pending. The direct updateGeometries call applies
// it at once if the list is already visible and has a height.
void ApiDocsItemList::setPlace(int current, int scroll) {
    if (current >= 0 && current < m_model->rowCount()) {
        setCurrentIndex(m_model->index(current));
    }
    m_pendingScroll = std::max(0, scroll);
    updateGeometries();
}

void ApiDocsItemList::updateGeometries() {
    // The base class sets the scroll bar's range, so it has to run before the offset is tried.
    QListView::updateGeometries();
    if (m_pendingScroll < 0 || viewport()->height() <= 0 || !isVisible()) {
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    // With 600 pending and a maximum of 400 the bar goes to 400 and 600 stays pending; a later
    // layout with a maximum of 900 reaches 600 and clears it.
    bar->setValue(std::min(m_pendingScroll, bar->maximum()));
    // Kept until the range holds it (the list is laid out again as its pane settles), or the user
    // scrolls; a list shorter than it was stays at its end.
    if (bar->value() == m_pendingScroll) {
        m_pendingScroll = -1;
    }
}

void ApiDocsItemList::wheelEvent(QWheelEvent* event) {
    // The user's scroll wins over a pending offset, which the next layout would otherwise restore.
    // It is cleared before the base class scrolls, so that the move is reported through
    // placeChanged.
    m_pendingScroll = -1;
    QListView::wheelEvent(event);
}

void ApiDocsItemList::fitHeight() {
    if (m_fitRows) {
        // Each row has the spacing above and below it.
        setFixedHeight(m_model->rowCount() * (rowHeight() + 2 * spacing()) + 2 * frameWidth());
    }
}

// The one source of the button's place, used for painting, for clicks, for the menu's anchor and
// for the accessible action. An empty rectangle stands for no button: no menu callback, no such
// row, or no entry that can run. In a row ending at 299 the button spans 260 to 293.
QRect ApiDocsItemList::menuButtonRect(int row) const {
    if (!m_menu || row < 0 || row >= m_model->rowCount() || !hasEnabledEntry(m_menu(row))) {
        return {};
    }
    const QRect r = visualRect(m_model->index(row));
    QRect button(0, 0, kMenuSide, kMenuSide);
    button.moveCenter(r.center());
    button.moveRight(r.right() - kPadRight);
    return button;
}

// Makes the row current before the callback runs, so placeChanged goes out first. False tells
// keyPressEvent that the key was not used.
bool ApiDocsItemList::openRow(int row) {
    if (row < 0 || row >= m_model->rowCount() || !m_open) {
        return false;
    }
    setCurrentIndex(m_model->index(row));
    // Opening may fill the list again or replace it.
    const auto open = m_open;
    // The copy keeps the callable alive even if it installs another through setOpen, and no member
    // is read after the call.
    open(row);
    return true;
}

// Refuses a row without a button, and a second menu while one is open; m_menuOpen is that guard
// and is cleared by the callback passed to the menu.
bool ApiDocsItemList::openMenu(int row) {
    const QRect button = menuButtonRect(row);
    if (button.isEmpty() || m_menuOpen) {
        return false;
    }
    setCurrentIndex(m_model->index(row));
    // Scrolling can move the row, so the anchor below asks for the rectangle again; the one
    // computed above just tells that a button exists.
    scrollTo(currentIndex());
    // The menu's callback may come after the list is destroyed, so it goes through a weak pointer.
    QPointer<ApiDocsItemList> self(this);
    m_menuOpen = true;
    const bool shown =
        showActionMenu(viewport(), menuButtonRect(row), MenuSide::alignRight, m_menu(row), [self] {
            if (self) {
                self->m_menuOpen = false;
            }
        });
    // If no menu was shown the flag drops back to false; left set, it would block later menus.
    m_menuOpen = shown;
    return shown;
}

void ApiDocsItemList::keyPressEvent(QKeyEvent* event) {
    m_pendingScroll = -1;
    const int key = event->key();
    const int row = currentIndex().row();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        event->modifiers() == Qt::NoModifier) {
        // With no current row or no open callback the key goes on to the view's own handling.
        if (openRow(row)) {
            return;
        }
    }
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        // The key is consumed even when the row has no menu.
        openMenu(row);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ApiDocsItemList::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    // A right click means the row under the pointer, a request from the keyboard the current one.
    // Off the rows this is -1, which openMenu refuses.
    const int row = event->reason() == QContextMenuEvent::Mouse
                        ? indexAt(viewport()->mapFromGlobal(event->globalPos())).row()
                        : currentIndex().row();
    openMenu(row);
}

void ApiDocsItemList::mousePressEvent(QMouseEvent* event) {
    m_pendingScroll = -1;
    m_pressedRow = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()).row() : -1;
    // The row takes the focus and becomes the current one; opening waits for the release.
    QListView::mousePressEvent(event);
}

void ApiDocsItemList::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const int row = indexAt(point).row();
    // A tap is a left press and release on the same row: pressing row 2 and releasing on row 3
    // opens nothing. The exchange also forgets the pressed row, so one press counts once.
    const bool tap = event->button() == Qt::LeftButton && row >= 0 && row == std::exchange(m_pressedRow, -1);
    // The view finishes its own handling first, because the action below may refill the list.
    QListView::mouseReleaseEvent(event);
    if (!tap) {
        return;
    }
    // The release point alone decides between menu and opening, wherever in the row the press was.
    if (menuButtonRect(row).contains(point)) {
        openMenu(row);
    } else {
        openRow(row);
    }
}

void ApiDocsItemList::mouseMoveEvent(QMouseEvent* event) {
    setHovered(indexAt(event->position().toPoint()).row());
    QListView::mouseMoveEvent(event);
}

void ApiDocsItemList::leaveEvent(QEvent* event) {
    // No move event comes from outside the list, so without this the last row would stay
    // highlighted.
    setHovered(-1);
    QListView::leaveEvent(event);
}

// Repaints just the row left and the row entered, and nothing while the pointer stays within one
// row.
void ApiDocsItemList::setHovered(int row) {
    const int before = std::exchange(m_hovered, row);
    if (before == row) {
        return;
    }
    for (const int r : {before, row}) {
        if (r >= 0 && r < m_model->rowCount()) {
            update(m_model->index(r));
        }
    }
    viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ApiDocsItemList::focusInEvent(QFocusEvent* event) {
    // The keyboard starts at the selected row, else at the first.
    if (!currentIndex().isValid() && m_model->rowCount() > 0) {
        // The callbacks number rows from 0 and -1 means no selection, so row 0 must pass this test
        // as a real choice.
        const int selected = m_model->selectedRow();
        setCurrentIndex(m_model->index(selected >= 0 ? selected : 0));
    }
    QListView::focusInEvent(event);
    // A list taking back where it was scrolls there itself.
    if (currentIndex().isValid() && m_pendingScroll < 0) {
        scrollTo(currentIndex());
    }
}

void ApiDocsItemList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    if (current.isValid()) {
        // Losing the current row, as in a reset, is not reported; listeners keep the last real
        // place.
        emit placeChanged(current.row(), verticalScrollBar()->value());
    }
    // The focus ring moves with the current row.
    for (const QModelIndex& index : {previous, current}) {
        if (index.isValid()) {
            update(index);
        }
    }
}

} // namespace velmora
