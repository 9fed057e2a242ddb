#pragma once
// The dialog frame: a panel with an icon tile (or an accessory of the dialog's own), the title,
// an optional detail under it and the subtitle, the dialog's own header actions, a close button,
// the body in a scrolling area and an optional row of actions. At most the given width and 86 %
// of the window's height; it shrinks to its content and only the body scrolls. It has no result
// of its own: the caller's actions end the dialog.

#include "widgets/app_button_style.h"
#include "widgets/app_icon.h"
#include "widgets/modal_layer.h"

#include <QWidget>

#include <functional>
#include <initializer_list>

class QPushButton;
class QScrollArea;

namespace velmora {

class AppIconAction;
class AppLabel;

struct AppDialogOptions {
    QString title{};
    QWidget* body = nullptr; // the frame takes it
    AppIcon icon{};          // none: no icon tile
    bool iconBadge = false;  // the icon on a round accent badge instead of the soft tile
    QString subtitle{};
    QWidget* actions = nullptr; // the row under the body; the frame takes it
    int maxWidth = 560;
    std::function<void()> closeAction{}; // none: no close button
    bool dividers = false;               // lines between the header, the body and the actions
    // The header's accessories, which the frame takes: a view before the titles (a badge, a chip),
    // after the icon tile when there is one, a view under the title, and a view after the titles,
    // before the close button (the dialog's own icon actions). In Tab order the controls of the
    // views before and after the titles come after the actions, before the close button.
    QWidget* headerLeading = nullptr;
    QWidget* titleDetail = nullptr;
    QWidget* headerTrailing = nullptr;
    // The body fills the frame under the header, with no scrolling area or margins of the frame:
    // for a body that scrolls itself and a dialog that sizes itself (overlaySize).
    bool bodyFills = false;
    // The header as one row of a toolbar (a sheet's): tighter margins, the title bold on the
    // middle line of the icon actions beside it, and its controls first in Tab order.
    bool toolbarHeader = false;
};

class AppDialog : public QWidget, public OverlayCard {
    Q_OBJECT
public:
    static constexpr qreal maxHeightShare = 0.86;

    explicit AppDialog(AppDialogOptions options, QWidget* parent = nullptr);

    // For a dialog whose heading follows its state.
    void setTitle(const QString& title);
    // Only for a dialog made with an icon.
    void setIcon(AppIcon icon);

    QWidget* body() const { return m_body; }
    // None when the body fills the frame.
    QScrollArea* bodyArea() const { return m_scroll; }
    AppIconAction* closeButton() const { return m_close; }
    QWidget* header() const { return m_header; }
    QWidget* actionsRow() const { return m_actions; }
    int maxWidth() const { return m_maxWidth; }

    QSize overlaySize(const QSize& hostSize, const QSize& available) const override;
    // False for a dialog that stands on another frame's panel (the adaptive modal's sheet): it
    // paints no panel of its own.
    void setOwnPanel(bool ownPanel);

    // The usual row of actions: the buttons at its right end, in the order given.
    static QWidget* buttonRow(std::initializer_list<QPushButton*> buttons);
    // A "Закрыть" for the row of actions of a dialog whose header has its own: assistive
    // technology reads it as "Закрыть окно", so the two are told apart.
    static QPushButton* footerCloseButton(AppButtonStyle::Kind kind = AppButtonStyle::Kind::secondary);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Enter presses the focused button (buttons outside a QDialog leave Enter to their parent).
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int contentHeight(int width) const;

    QWidget* m_header = nullptr;
    AppLabel* m_title = nullptr;
    QWidget* m_iconTile = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_actions = nullptr;
    QWidget* m_leading = nullptr;
    QWidget* m_trailing = nullptr;
    AppIconAction* m_close = nullptr;
    int m_maxWidth;
    bool m_dividers;
    bool m_toolbarHeader;
    bool m_ownPanel = true;
};

} // namespace velmora
