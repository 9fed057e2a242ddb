#pragma once
// The request log at the bottom of the mock server screen: a header row that folds the list, the
// count and "Очистить", and the entries newest first in a list view whose model is told of each
// new entry (a row in at the top, the oldest cut at the bottom), so a busy server costs little.

#include "models/faker/faker_request_log.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

class QListView;
class QPushButton;
class QStackedWidget;

namespace velmora {

class AppIconAction;
class AppLabel;
class FakerController;

class FakerLogModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { methodRole = Qt::UserRole + 1, pathRole, statusRole, durationRole };
    explicit FakerLogModel(FakerController* controller, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The success colour for a status from 200 to 399, else the danger colour.
    static QColor statusColor(int status);

private:
    void add(const FakerRequestLog& entry);
    void clear();

    QList<FakerRequestLog> m_entries;
};

class FakerLogDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// What the panel shows around the list (the list itself follows its model).
struct FakerLogPanelState {
    bool running = false;
    qsizetype count = 0;

    bool operator==(const FakerLogPanelState&) const = default;
    static FakerLogPanelState of(const FakerController& controller);
};

class FakerLogPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int listHeight = 150;
    explicit FakerLogPanel(FakerController* controller, QWidget* parent = nullptr);

    void setState(const FakerLogPanelState& state);
    void toggle();
    bool isExpanded() const { return m_expanded; }
    QListView* list() const { return m_list; }
    FakerLogModel* model() const { return m_model; }
    AppLabel* titleLabel() const { return m_title; }
    QPushButton* clearButton() const { return m_clear; }
    QWidget* emptyText() const { return m_empty; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();

    FakerController* m_controller;
    FakerLogModel* m_model;
    FakerLogPanelState m_state;
    bool m_expanded = true;
    QWidget* m_headerRow = nullptr;
    AppIconAction* m_indicator = nullptr;
    AppLabel* m_title = nullptr;
    QPushButton* m_clear = nullptr;
    QStackedWidget* m_area = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_empty = nullptr;
};

} // namespace velmora
