#pragma once
// A centred, scrollable empty-state message at most 520 pixels wide: icon, title, muted message
// and the actions in a wrapping row.

#include "widgets/app_icon.h"

#include <QList>
#include <QScrollArea>

namespace velmora {

class AppEmptyState : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int maxContentWidth = 520;

    AppEmptyState(const QString& title, const QString& message, AppIcon icon, QList<QWidget*> actions = {},
                  bool compact = false, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }

private:
    QWidget* m_content = nullptr;
};

} // namespace velmora
