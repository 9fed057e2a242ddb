#pragma once
// The small dialogs of collaborations: the invite link or code to join with, and the name of a
// new collaboration. They only collect input; the callers talk to the service.
//
// The flows that the log source selector and the collaborations manager share: ask, call the
// controller, report in a toast. A flow checks after every wait that its view is still shown
// before it touches anything, and a refused call is reported as the failure it is.

#include "controllers/main_screen_controller.h"
#include "models/collaboration.h"
#include "platform/json/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace velmora {

// The trimmed text, or none when dismissed. Any non-blank text is accepted. Opened again after a
// refused join, it shows the text that was refused and why.
QCoro::Task<std::optional<QString>> showJoinCollaborationDialog(QWidget* context, const QString& text = {},
                                                                const QString& error = {});
// The trimmed name of 2 to 60 characters, or none when dismissed.
QCoro::Task<std::optional<QString>> showCreateCollaborationDialog(QWidget* context);

struct CollaborationFlowContext {
    // Where the dialogs and toasts go.
    QPointer<QWidget> view;
    QPointer<MainScreenController> controller;
    // Whether the view still shows (a dialog may be closed while its widget lives on); the
    // view's existence when empty.
    std::function<bool()> isShown;

    bool shown() const { return view && controller && (!isShown || isShown()); }
};

// The created collaboration (now the active source), or none when cancelled, refused or no
// longer shown.
QCoro::Task<std::optional<Collaboration>> runCreateCollaborationFlow(CollaborationFlowContext context);
// The join answer (the joined collaboration is then the active source), or none.
QCoro::Task<std::optional<Json>> runJoinCollaborationFlow(CollaborationFlowContext context);

} // namespace velmora
