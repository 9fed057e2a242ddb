/*
 * Brings a column of row widgets in line with a list of keys in three passes: reuse or make a row
 * for each key, take out the rows that are no longer wanted, then put the rest in order. The
 * key-to-row map of the previous call decides what is reused and what goes, so it is replaced only
 * after the passes have read it.
 */
#include "widgets/app_keyed_rows.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace velmora {

namespace {

// The first control of the view that takes the keyboard, else the view itself.
void focusInside(QWidget* view) {
    for (QWidget* child : view->findChildren<QWidget*>()) {
        // Visibility is asked relative to the view, so controls inside a row that has not been
        // shown yet still qualify.
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() && child->isVisibleTo(view)) {
            child->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    view->setFocus(Qt::OtherFocusReason);
}

} // namespace

AppKeyedRows::AppKeyedRows(QVBoxLayout* column, int firstIndex) : m_column(column), m_first(firstIndex) {}

void AppKeyedRows::sync(const QStringList& keys, const std::function<QWidget*(int)>& make,
                        const std::function<void(QWidget*, int)>& update) {
    QHash<QString, QPointer<QWidget>> kept;
    QList<QWidget*> order;
    for (int i = 0; i < int(keys.size()); ++i) {
        QWidget* row = m_rows.value(keys[i]);
        if (row && !kept.contains(keys[i])) {
            update(row, i);
        } else {
            row = make(i);
        }
        kept.insert(keys[i], row);
        order.append(row);
    }
    // Rows that go: the focus moves to the row that takes the place, or to the column's view.
    QWidget* focused = QApplication::focusWidget();
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        QWidget* row = it.value();
        if (!row || order.contains(row)) {
            continue;
        }
        // Read before the row leaves the layout. With m_first 1 and the row at layout index 3 this
        // gives 2; if two rows remain, the clamp below picks index 1, the last.
        const int at = m_column->indexOf(row) - m_first;
        if (focused && (focused == row || row->isAncestorOf(focused))) {
            QWidget* next = order.isEmpty() ? m_column->parentWidget()
                                            : order.value(std::clamp(at, 0, int(order.size()) - 1));
            if (next) {
                focusInside(next);
            }
        }
        m_column->removeWidget(row);
        // Leaving the layout does not hide a widget, and deletion waits for the event loop, so the
        // row is hidden now.
        row->hide();
        row->deleteLater();
    }
    for (int i = 0; i < int(order.size()); ++i) {
        QWidget* row = order[i];
        const int want = m_first + i;
        // Rows already in place are not touched. Going from A, B, C to C, A, B moves only C; A and
        // B then sit at 1 and 2.
        if (m_column->indexOf(row) != want) {
            m_column->removeWidget(row);
            m_column->insertWidget(want, row);
        }
        row->show();
    }
    m_keys = keys;
    m_rows = std::move(kept);
}

} // namespace velmora
