#pragma once
// The floating find panel over the Logs section: the find field, while it is not empty the match
// counter with the previous and next buttons, and the close button.

#include "widgets/app_icon.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace velmora {

class AppLabel;

// A 40 px square icon button in the panel colour; the icon in the accent colour, muted while it
// has no action (then it is disabled).
class MainScreenSearchActionButton : public QAbstractButton {
    Q_OBJECT
public:
    MainScreenSearchActionButton(AppIcon icon, const QString& name, QWidget* parent = nullptr);
    void setAction(std::function<void()> action);
    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIcon m_icon;
    std::function<void()> m_action;
};

struct MainScreenSearchOverlayActions {
    std::function<void()> previous;
    std::function<void()> next;
    std::function<void()> close;
};

class MainScreenSearchOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 480;
    static constexpr int edge = 16;

    explicit MainScreenSearchOverlay(MainScreenSearchOverlayActions actions, QWidget* parent = nullptr);

    QLineEdit* findEdit() const { return m_edit; }
    // currentIndex is -1 without a match.
    void setMatches(int currentIndex, int count);
    QString counterText() const;
    bool counterShown() const;
    MainScreenSearchActionButton* previousButton() const { return m_previous; }
    MainScreenSearchActionButton* nextButton() const { return m_next; }
    MainScreenSearchActionButton* closeButton() const { return m_close; }

    // Pins the panel to the top right of its parent.
    void place();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    MainScreenSearchOverlayActions m_actions;
    QLineEdit* m_edit;
    AppLabel* m_counter;
    MainScreenSearchActionButton* m_previous;
    MainScreenSearchActionButton* m_next;
    MainScreenSearchActionButton* m_close;
    int m_index = -1;
    int m_count = 0;
};

} // namespace velmora
