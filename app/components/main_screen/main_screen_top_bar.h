#pragma once
// The top bar of the main screen: the logo, the section tabs, the profile chip, the actions for
// the documentation, the connection status and the updates, and the theme toggle. It is given the
// screen's state on every change and updates only what differs, so focus and hover survive.

#include "models/main_section.h"
#include "widgets/app_icon.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace velmora {

class AppLabel;
class MainScreenToolbarAction;
class ThemeToggle;

struct MainScreenTopBarState {
    MainSection current = MainSection::logs;
    std::optional<QString> username;
    bool connected = false;
    bool checkingUpdates = false;

    bool operator==(const MainScreenTopBarState&) const = default;
};

struct MainScreenTopBarActions {
    std::function<void(MainSection)> selectSection;
    std::function<void()> openProfile;
    std::function<void()> openDocs;
    std::function<void()> openConnectionStatus;
    std::function<void()> openUpdates;
};

// A small circle with a soft glow of its colour; it does not animate.
class PulsingDot : public QWidget {
    Q_OBJECT
public:
    explicit PulsingDot(std::function<QColor()> color, QWidget* parent = nullptr);
    void setColorSource(std::function<QColor()> color);
    QColor color() const { return m_color ? m_color() : QColor(); }
    QSize sizeHint() const override { return QSize(14, 14); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<QColor()> m_color;
};

// One section tab; the current one fills with the panel colour and gets a border (animated).
class SectionTab : public QAbstractButton {
    Q_OBJECT
public:
    SectionTab(const QString& label, AppIcon icon, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIcon m_icon;
    bool m_selected = false;
    qreal m_fill = 0; // 0 plain, 1 selected
    QVariantAnimation* m_animation;
};

class ProfileChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit ProfileChip(QWidget* parent = nullptr);
    void setState(const QString& username, bool connected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_username;
    bool m_connected = false;
};

class MainScreenTopBar : public QWidget {
    Q_OBJECT
public:
    explicit MainScreenTopBar(MainScreenTopBarActions actions, QWidget* parent = nullptr);

    void setState(const MainScreenTopBarState& state);
    const MainScreenTopBarState& state() const { return m_state; }

    SectionTab* tab(MainSection section) const { return m_tabs[size_t(section)]; }
    ProfileChip* profileChip() const { return m_profile; }
    MainScreenToolbarAction* docsAction() const { return m_docs; }
    MainScreenToolbarAction* connectionAction() const { return m_connection; }
    MainScreenToolbarAction* updateAction() const { return m_update; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void apply(bool force);

    MainScreenTopBarActions m_actions;
    MainScreenTopBarState m_state;
    std::array<SectionTab*, 3> m_tabs{};
    ProfileChip* m_profile;
    MainScreenToolbarAction* m_docs;
    MainScreenToolbarAction* m_connection;
    MainScreenToolbarAction* m_update;
    ThemeToggle* m_theme;
};

} // namespace velmora
