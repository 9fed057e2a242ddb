#pragma once
// The log source selector: a button showing the active source that opens a menu of the own key,
// every collaboration and the entries that create, join and manage collaborations.

#include "models/collaboration.h"

#include <QAbstractButton>
#include <QList>

#include <functional>
#include <optional>

namespace velmora {

class AppProgressRing;

struct MainScreenSourceSelectorState {
    QString activeName;
    bool ownActive = true;
    qint64 memberCount = 0;
    QList<Collaboration> collaborations;
    std::optional<qint64> selectedId;
    bool loading = false;

    bool operator==(const MainScreenSourceSelectorState&) const = default;
};

struct MainScreenSourceSelectorActions {
    std::function<void(std::optional<qint64>)> selectSource;
    std::function<void()> create;
    std::function<void()> join;
    std::function<void()> manage;
};

class MainScreenSourceSelector : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int maxWidth = 220;

    explicit MainScreenSourceSelector(MainScreenSourceSelectorActions actions, QWidget* parent = nullptr);

    void setState(const MainScreenSourceSelectorState& state);
    const MainScreenSourceSelectorState& state() const { return m_state; }

    // Opens the menu below the button (what a click does).
    void openMenu();
    bool isMenuOpen() const { return m_menuOpen; }
    // Runs the entry of a menu value: "own", "collab:" and an id, "create", "join", "manage".
    void choose(const QString& value);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Enter opens the menu as Space does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    MainScreenSourceSelectorActions m_actions;
    MainScreenSourceSelectorState m_state;
    AppProgressRing* m_ring;
    bool m_menuOpen = false;
};

} // namespace velmora
