#pragma once
// Panels of the kit: the side panel with its header and the panel card.

#include <QMargins>
#include <QWidget>

namespace velmora {

class AppLabel;

// A side panel of a fixed width with a right border: header, divider, then the body.
class AppSidebar : public QWidget {
    Q_OBJECT
public:
    AppSidebar(QWidget* body, QWidget* header, int width = 330, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The title and subtitle of a side panel (one line each), then the caller's toolbar.
class AppSidebarHeader : public QWidget {
    Q_OBJECT
public:
    AppSidebarHeader(const QString& title, const QString& subtitle, QWidget* bottom = nullptr,
                     QWidget* parent = nullptr);
};

// A panel with a header row (title over muted subtitle, trailing view at the right) and a body.
class AppPanelCard : public QWidget {
    Q_OBJECT
public:
    AppPanelCard(const QString& title, const QString& subtitle, QWidget* body, QWidget* trailing = nullptr,
                 QMargins margin = {}, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QMargins m_margin;
};

} // namespace velmora
