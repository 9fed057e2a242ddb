#pragma once
// The builder's long lists (its projects, a collection's requests) as a list view over a model
// and a delegate that paints each row as the kit's item tile does: a method chip, the title over
// a muted subtitle, a cloud mark and the row's menu button. Only the rows on screen are painted,
// so a collection of hundreds of thousands of requests opens and scrolls as one of ten.
//
// The list is one Tab stop: arrows, Home/End and Page Up/Down move between rows, Enter or Space
// opens the current row, the context-menu key or Shift+F10 opens its menu.

#include "widgets/app_action_menu.h"

#include <QAbstractListModel>
#include <QListView>

#include <functional>

namespace velmora {

struct ApiDocsListRow {
    QString method; // empty: no chip
    QString title;
    QString subtitle; // after the model's subtitle prefix
    bool inCloud = false;
};

class ApiDocsItemListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { MethodRole = Qt::UserRole + 1, SubtitleRole, InCloudRole, SelectedRole };

    using QAbstractListModel::QAbstractListModel;

    // Every row's subtitle starts with the prefix (a project's base URL before each path).
    void setRows(QList<ApiDocsListRow> rows, QString subtitlePrefix = {});
    // The row marked selected, or -1.
    void setSelectedRow(int row);
    int selectedRow() const { return m_selected; }
    const ApiDocsListRow& row(int index) const { return m_rows[index]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<ApiDocsListRow> m_rows;
    QString m_prefix;
    int m_selected = -1;
};

class ApiDocsItemList : public QListView {
    Q_OBJECT
public:
    // fitRows: the list is as tall as its rows (inside a pane that scrolls), else it scrolls.
    ApiDocsItemList(const QString& accessibleName, bool fitRows, QWidget* parent = nullptr);

    ApiDocsItemListModel* listModel() const { return m_model; }
    void setRows(QList<ApiDocsListRow> rows, QString subtitlePrefix = {});
    // What opening a row does, and the entries of a row's menu (none: no menu button).
    void setOpen(std::function<void(int)> open) { m_open = std::move(open); }
    void setMenu(std::function<QList<AppAction>(int)> menu) { m_menu = std::move(menu); }

    // Opens the row (a click, Enter, Space, the screen reader's press); false for no row.
    bool openRow(int row);
    // Opens the row's menu under its menu button; false when the row has none.
    bool openMenu(int row);
    bool isMenuOpen() const { return m_menuOpen; }
    // The menu button's rectangle of a row, in the viewport's coordinates.
    QRect menuButtonRect(int row) const;
    int hoveredRow() const { return m_hovered; }
    int rowHeight() const;
    // Makes the row current and scrolls to the offset once the list is laid out (a list just
    // built has no height yet).
    void setPlace(int current, int scroll);

signals:
    // The current row or the scroll offset moved.
    void placeChanged(int current, int scroll);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateGeometries() override;
    void wheelEvent(QWheelEvent* event) override;

private:
    class Delegate;
    void fitHeight();
    void setHovered(int row);

    ApiDocsItemListModel* m_model;
    bool m_fitRows;
    std::function<void(int)> m_open;
    std::function<QList<AppAction>(int)> m_menu;
    int m_hovered = -1;
    int m_pressedRow = -1;
    bool m_menuOpen = false;
    // The scroll offset to take once the list is laid out; -1: none.
    int m_pendingScroll = -1;
};

} // namespace velmora
