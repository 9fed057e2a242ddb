#pragma once
// One row view per key in a column, in the order given: a new list updates the rows whose key
// stays in place, makes rows for new keys and drops the others, so the column's scroll position
// and the focus inside a kept row survive a reload. For short lists of rich rows (a few
// sessions, a user's collaborations); long lists are item views.

#include <QHash>
#include <QPointer>
#include <QStringList>

#include <functional>

class QVBoxLayout;
class QWidget;

namespace velmora {

class AppKeyedRows {
public:
    // The rows go into the column from the given position on (views before it stay first).
    explicit AppKeyedRows(QVBoxLayout* column, int firstIndex = 0);

    // make(i) creates the row of keys[i]; update(row, i) refreshes a kept one.
    void sync(const QStringList& keys, const std::function<QWidget*(int)>& make,
              const std::function<void(QWidget*, int)>& update);

    QWidget* row(const QString& key) const { return m_rows.value(key); }
    const QStringList& keys() const { return m_keys; }
    int count() const { return int(m_keys.size()); }

private:
    QVBoxLayout* m_column;
    int m_first;
    QStringList m_keys;
    QHash<QString, QPointer<QWidget>> m_rows;
};

} // namespace velmora
