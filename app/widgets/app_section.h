#pragma once
// Section headings: the header bar across the top of a section and the list section label.

#include "widgets/app_icon.h"

#include <QList>
#include <QWidget>

namespace velmora {

class AppLabel;
class FlowLayout;

// Below 760 pixels with actions, the title block stands above the actions; otherwise one row
// with the actions at the right, 64 pixels high unless compact.
class AppSectionHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int stackBelow = 760;
    static constexpr int rowHeight = 64;

    AppSectionHeader(const QString& title, const QString& subtitle = {}, AppIcon icon = {},
                     QList<QWidget*> actions = {}, bool compact = false, QWidget* parent = nullptr);

    bool isStacked() const;
    QWidget* titleBlock() const { return m_titleBlock; }
    QWidget* actionsBox() const { return m_actionsBox; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_titleBlock = nullptr;
    QWidget* m_actionsBox = nullptr;
};

// A label in upper case, muted and bold, with trailing views at the right.
class AppSectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit AppSectionLabel(const QString& text, QList<QWidget*> trailing = {}, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    AppLabel* label() const { return m_label; }

private:
    QString m_text;
    AppLabel* m_label = nullptr;
};

} // namespace velmora
