#pragma once
// A row of form fields: side by side, each by its share of the width, at or above the breakpoint;
// one under the other at full width below it. The choice is made from the width the row is given.

#include <QList>
#include <QWidget>

namespace velmora {

struct AppFormField {
    QWidget* view = nullptr;
    int flex = 1;
};

class AppFormRow : public QWidget {
    Q_OBJECT
public:
    AppFormRow(QList<AppFormField> fields, int spacing = 12, int breakpoint = 520, QWidget* parent = nullptr);

    bool isSideBySide() const;
    int breakpoint() const { return m_breakpoint; }

private:
    int m_breakpoint;
};

} // namespace velmora
