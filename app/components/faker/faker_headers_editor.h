#pragma once
// The response headers of a route: one row per header in order, each with "Изменить" and
// "Удалить", and "Добавить". Every change hands a new map to onChanged; an edited header moves to
// the end (or, renamed to another header's name, gives that header its value in place).

#include "models/ordered_string_map.h"

#include <QCoro/QCoroTask>

#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QVBoxLayout;

namespace velmora {

inline const QString kFakerHeaderDialogName = QStringLiteral("Заголовок ответа");

// One response header: completes with the trimmed name and value, or with nothing.
QCoro::Task<std::optional<std::pair<QString, QString>>>
showFakerHeaderDialog(QWidget* context, QString name = {}, QString value = {});

class FakerHeadersEditor : public QWidget {
    Q_OBJECT
public:
    using Changed = std::function<void(OrderedStringMap)>;
    FakerHeadersEditor(OrderedStringMap headers, Changed onChanged, QWidget* parent = nullptr);

    const OrderedStringMap& headers() const { return m_headers; }
    void add();
    void edit(const QString& name);
    void remove(const QString& name);

private:
    void rebuild();
    void hand(OrderedStringMap headers);

    OrderedStringMap m_headers;
    Changed m_onChanged;
    QVBoxLayout* m_rows = nullptr;
};

} // namespace velmora
