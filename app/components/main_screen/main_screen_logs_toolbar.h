#pragma once
// The head of the Logs section: the heading with the stream's state and the source selector at
// its right, and the toolbar with the module filter, the message counts and the actions for the
// content search, copying all messages and clearing. Both are told only what changed.

#include <QWidget>

#include <functional>

class QAction;
class QLineEdit;

namespace velmora {

class AppLabel;
class AppTextField;
class MainScreenToolbarAction;
class PulsingDot;

class MainScreenLogsHeading : public QWidget {
    Q_OBJECT
public:
    // The selector goes at the right, aligned with the bottom of the texts; the heading takes it.
    explicit MainScreenLogsHeading(QWidget* sourceSelector, QWidget* parent = nullptr);
    void setConnected(bool connected);
    QString statusText() const;

private:
    bool m_connected = true;
    PulsingDot* m_dot;
    AppLabel* m_status;
};

// The message icon and the counts; the pin count in the warning colour when there are pins.
class CountChip : public QWidget {
    Q_OBJECT
public:
    explicit CountChip(QWidget* parent = nullptr);
    void setCounts(int shown, int total, int pinned, bool filtered);
    QString label() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_shown = 0;
    int m_total = 0;
    int m_pinned = 0;
    bool m_filtered = false;
};

struct MainScreenLogsToolbarActions {
    std::function<void()> clearFilter;
    std::function<void()> copyAll;
    std::function<void()> clearAll;
    std::function<void()> openSearch;
};

class MainScreenLogsToolbar : public QWidget {
    Q_OBJECT
public:
    explicit MainScreenLogsToolbar(MainScreenLogsToolbarActions actions, QWidget* parent = nullptr);

    QLineEdit* filterEdit() const;
    AppTextField* filterField() const { return m_filter; }
    CountChip* countChip() const { return m_chip; }
    MainScreenToolbarAction* searchAction() const { return m_search; }
    MainScreenToolbarAction* copyAction() const { return m_copy; }
    MainScreenToolbarAction* clearAction() const { return m_clear; }

    // The filter text, trimmed, is not empty.
    bool isFiltered() const;
    void setCounts(int shown, int total, int pinned);

private:
    void refreshFiltered();

    MainScreenLogsToolbarActions m_actions;
    AppTextField* m_filter;
    QAction* m_clearFilter;
    CountChip* m_chip;
    MainScreenToolbarAction* m_search;
    MainScreenToolbarAction* m_copy;
    MainScreenToolbarAction* m_clear;
    int m_shown = 0;
    int m_total = 0;
    int m_pinned = 0;
};

} // namespace velmora
