// The UI kit's gallery: every component in one window, in the light or the dark theme, with a
// dialog, a pop-up menu and toasts on request. For looking at, not a product feature.
//
//   velmora-gallery [--dark] [--scene page|dialog|form|busy|confirm|progress|menu|toggle|login|
//                   register|main|main-find|main-empty|main-empty-collab|main-offline|console|
//                   tree|selection|fullscreen|console-flood|SCENE of an area's gallery file (gallery_builder,
//                   gallery_cloud, gallery_native, ...)] [--shot FILE]
//                   [--size WxH] [--popup N] [--focus NAME]   (opens the list of the scene's Nth drop-down
//                   and moves down one)

#include "gallery_account.h"
#include "gallery_api_docs_dialogs.h"
#include "gallery_builder.h"
#include "gallery_cloud.h"
#include "gallery_console.h"
#include "gallery_dialogs.h"
#include "gallery_faker.h"
#include "gallery_main_screen.h"
#include "gallery_native.h"
#include "gallery_page.h"
#include "gallery_runner.h"

#include "components/login/login_auth_card.h"
#include "components/login/login_mode_switch.h"
#include "components/main_screen/main_screen_search_overlay.h"
#include "platform/async/async.h"
#include "screens/login_screen.h"
#include "screens/main_screen.h"
#include "theme/theme_context.h"
#include "theme/theme_style.h"
#include "widgets/app_action_menu.h"
#include "widgets/app_button_style.h"
#include "widgets/app_combo_box.h"
#include "widgets/app_dialog.h"
#include "widgets/app_modal.h"
#include "widgets/overlay_host.h"
#include "widgets/theme_toggle.h"
#include "widgets/toast_center.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using namespace velmora;

namespace {

// Shows a modal over the host's page and reports its outcome in a toast. The function returns
// while the dialog is still open; the detached coroutine waits for the answer.
void openDialog(OverlayHost* host) {
    auto build = [](ModalController<bool> controller) -> QWidget* {
        auto* actions = new QWidget;
        auto* row = new QHBoxLayout(actions);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        auto* cancel = AppButtonStyle::make(QStringLiteral("Отмена"), AppButtonStyle::Kind::ghost);
        auto* done = AppButtonStyle::make(QStringLiteral("Готово"), AppButtonStyle::Kind::primary);
        // The controller is captured by value because the click comes long after build has
        // returned.
        QObject::connect(cancel, &QPushButton::clicked, cancel, [controller] { controller.dismiss(); });
        QObject::connect(done, &QPushButton::clicked, done, [controller] { controller.complete(true); });
        row->addWidget(cancel);
        row->addWidget(done);
        // The close action ends the modal in the same way as the cancel button, so both lead to
        // the same toast.
        return new AppDialog({.title = QStringLiteral("Правило поля"),
                              .body = gallery::buildDialogBody(),
                              .icon = AppIcons::tune,
                              .subtitle = QStringLiteral("Тип задаёт, что сгенерировать в ответе"),
                              .actions = actions,
                              .maxWidth = 660,
                              .closeAction = [controller] { controller.dismiss(); }});
    };
    ModalOptions options;
    options.name = QStringLiteral("Правило поля");
    options.blurBackdrop = true;
    // The host and the task are passed as parameters and not captured: a coroutine copies its
    // parameters into its frame, while the captures of this temporary lambda would be gone by the
    // time it resumes.
    async::detach([](OverlayHost* window, QCoro::Task<std::optional<bool>> t) -> QCoro::Task<> {
        // The optional tells the two endings apart: complete(true) gives it a value, dismiss()
        // leaves it empty. The toast depends on whether there is a value, not on the bool inside.
        const auto saved = co_await std::move(t);
        window->toasts().show(saved ? QStringLiteral("Правило сохранено") : QStringLiteral("Отменено"),
                              saved ? ToastType::success : ToastType::info);
    }(host, showModal<bool>(host->page(), build, options)));
}

// Shows one toast of each kind, then a second error that stays, so that the stack can be seen with
// short and long texts together.
void showToasts(OverlayHost& host) {
    auto& toasts = host.toasts();
    toasts.show(QStringLiteral("Проект сохранён"), ToastType::success);
    toasts.show(QStringLiteral("Не удалось подключиться к серверу: соединение отклонено"), ToastType::error);
    toasts.show(QStringLiteral("Ключ синхронизации не найден"), ToastType::warning);
    toasts.show(QStringLiteral("Доступна новая версия 2.1.0"), ToastType::info);
    // A refusal at the projects file's limit: it waits to be closed.
    toasts.show(QStringLiteral("Изменение не сохранено: проекты заняли бы больше 128 МБ — столько файл "
                               "проектов не вмещает"),
                ToastType::error, ToastStay::untilClosed);
}

} // namespace

// Works in steps set by timers: the page is built and shown first, the scene's dialog opens at 300
// ms, focus and drop-down follow at 700 ms, and the picture is taken at 1200 ms. A step that
// relies on another must keep its later time.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Start in the dark theme."));
    QCommandLineOption scene(
        QStringLiteral("scene"),
        QStringLiteral("page, dialog, form, busy, confirm, progress, menu, toggle, "
                       "login, register, main, main-find, main-empty, main-empty-collab, main-offline, "
                       "console, tree, selection, fullscreen, console-flood, ") +
            gallery::cloudSceneNames() + QStringLiteral("."),
        QStringLiteral("scene"), QStringLiteral("page"));
    QCommandLineOption shot(QStringLiteral("shot"), QStringLiteral("Save the window to FILE and quit."),
                            QStringLiteral("file"));
    QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Window size."), QStringLiteral("WxH"),
                            QStringLiteral("1480x920"));
    QCommandLineOption popup(QStringLiteral("popup"),
                             QStringLiteral("Open the list of the scene's Nth drop-down (from 1)."),
                             QStringLiteral("n"));
    QCommandLineOption focus(QStringLiteral("focus"),
                             QStringLiteral("Give the keyboard focus to the widget of this object name."),
                             QStringLiteral("name"));
    parser.addOptions({dark, scene, shot, size, popup, focus});
    // Ends the program here on --help or an unknown option, before a window is made.
    parser.process(app);

    const bool startDark = parser.isSet(dark);
    // Declared before the host, so it is destroyed after it and the widgets never outlive the
    // theme they draw with.
    ThemeProvider provider({}, [startDark] { return startDark; });
    AppTheme::install(&provider);

    OverlayHost host;
    host.setWindowTitle(QStringLiteral("Velmora — галерея"));
    // 1480x920 splits into 1480 and 920. A missing or non-numeric part becomes 0, since value()
    // gives an empty string past the end and toInt() gives 0 for it.
    const QStringList wh = parser.value(size).split(QLatin1Char('x'));
    host.resize(wh.value(0).toInt(), wh.value(1).toInt());
    const QString which = parser.value(scene);
    const bool loginScene = which == QLatin1String("login") || which == QLatin1String("register");
    // A prefix test, so main-find, main-empty and the other main scenes share one page builder,
    // which gets the full name to tell them apart.
    const bool mainScene = which.startsWith(QLatin1String("main"));
    const bool builderScene = which.startsWith(QLatin1String("builder"));
    // Chooses only the page that lies underneath. Dialogs wait for the timer below, because they
    // need a host that is already on screen.
    if (mainScene) {
        host.setPage(gallery::buildMainScreen(which));
    } else if (builderScene) {
        host.setPage(gallery::buildBuilder());
    } else if (loginScene) {
        // Only shown: the gallery has no service to sign in with.
        auto* login = new LoginScreen({});
        if (which == QLatin1String("register")) {
            // Chosen from the keyboard: the focus stays on the segment and shows its ring.
            login->card()->modeSwitch()->setMode(LoginMode::registration);
            // Delayed until the window is shown and active, as focus set earlier may not stick.
            // With login as the context object the call is dropped if the screen is gone by then.
            QTimer::singleShot(300, login, [login] {
                login->card()->modeSwitch()->segment(LoginMode::registration)->setFocus(Qt::TabFocusReason);
            });
        }
        host.setPage(login);
    } else if (which.startsWith(QLatin1String("faker"))) {
        host.setPage(gallery::buildFaker(&host, which));
    } else if (which == QLatin1String("console") || which == QLatin1String("tree") ||
               which == QLatin1String("selection") || which == QLatin1String("fullscreen") ||
               which == QLatin1String("console-flood")) {
        // The Latin-1 bytes live only until the end of this statement, so the pointer must not be
        // kept for later.
        host.setPage(gallery::buildConsole(&host, which.toLatin1().constData()));
    } else {
        // The base for the remaining names too: dialog, form, menu and the like open over this
        // component page.
        host.setPage(gallery::buildPage());
    }
    host.move(0, 0);
    host.show();
    host.activateWindow();

    // Opens what the scene shows on top of its page. The order of the branches matters: each
    // opener that returns a bool also does the opening, so the first one to accept the name ends
    // the search.
    QTimer::singleShot(300, &host, [&host, which, loginScene, mainScene, builderScene] {
        if (gallery::openApiDocsDialogScene(&host, which) || gallery::openNativeScene(&host, which)) {
            return;
        }
        if (builderScene) {
            gallery::showBuilderScene(&host, which);
        } else if (which == QLatin1String("main-find")) {
            // Has to come before the general main branch, which would also match main-find by its
            // prefix.
            if (auto* screen = host.findChild<MainScreen*>()) {
                screen->openSearchPanel();
                screen->searchOverlay()->findEdit()->setText(QStringLiteral("ok"));
            }
        } else if (mainScene) {
            gallery::showMainScene(host.page(), which);
        } else if (which.startsWith(QLatin1String("faker"))) {
            // The page was already built for this scene, and returning here keeps the closing
            // branch from covering it with toasts.
            return;
        } else if (which == QLatin1String("dialog")) {
            openDialog(&host);
            showToasts(host);
        } else if (which == QLatin1String("form")) {
            gallery::openFormWithError(&host);
        } else if (which == QLatin1String("busy")) {
            gallery::openBusyForm(&host);
        } else if (which == QLatin1String("confirm")) {
            gallery::openConfirm(&host);
        } else if (which == QLatin1String("progress")) {
            gallery::openProgress(&host);
        } else if (which == QLatin1String("toggle")) {
            // Opens the dialog, then switches the theme through the top bar's button.
            openDialog(&host);
            // The dialog is already open at this point, so the switch shows whether an open dialog
            // follows the theme as well.
            if (auto* toggle = host.findChild<ThemeToggle*>()) {
                toggle->click();
            }
        } else if (gallery::isRunnerScene(which.toLatin1().constData())) {
            gallery::openRunnerScene(&host, which.toLatin1().constData());
        } else if (which == QLatin1String("menu")) {
            // Looked up by object name, so renaming the widget on the page would make this scene
            // open nothing.
            if (auto* menu = host.findChild<AppActionMenu*>(QStringLiteral("galleryMenu"))) {
                menu->open();
            }
        } else if (gallery::openCloudScene(&host, which)) {
            // One of the cloud dialogs, in the state its name says.
        } else if (gallery::openAccountScene(&host, which)) {
            return;
        } else if (!loginScene && !host.findChild<QWidget*>(QStringLiteral("messageList"))) {
            // Reached by a name no opener has accepted, page among them. Login scenes and pages
            // with a messageList widget are left without toasts.
            showToasts(host);
        }
    });
    if (parser.isSet(focus)) {
        const QString name = parser.value(focus);
        // Runs 400 ms after the scene opens, so the widgets of its dialog can be found as well.
        QTimer::singleShot(700, &host, [&host, name] {
            // Several widgets may share an object name, and some may be hidden. The first visible
            // one gets the focus.
            for (QWidget* w : host.findChildren<QWidget*>(name)) {
                if (w->isVisible()) {
                    // The tab reason makes it look like keyboard focus, which is what draws the
                    // ring.
                    w->setFocus(Qt::TabFocusReason);
                    break;
                }
            }
        });
    }
    if (parser.isSet(popup)) {
        // Text that is not a number becomes 0, which the range check below turns away.
        const int nth = parser.value(popup).toInt();
        QTimer::singleShot(700, &host, [&host, nth] {
            QList<AppComboBox*> boxes;
            // Hidden boxes are not counted, so N follows the drop-downs that are visible: --popup
            // 2 takes boxes[1], the second of them.
            for (AppComboBox* box : host.findChildren<AppComboBox*>()) {
                if (box->isVisible()) {
                    boxes.append(box);
                }
            }
            if (nth >= 1 && nth <= boxes.size()) {
                AppComboBox* box = boxes[nth - 1];
                box->setFocus();
                box->showPopup();
                QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                // Sent to the list's view and not to the box, because the open list handles the
                // keys. sendEvent delivers at once and does not take ownership, so an event on the
                // stack is enough.
                QApplication::sendEvent(box->view(), &down);
            }
        });
    }
    if (parser.isSet(shot)) {
        const QString file = parser.value(shot);
        // Late enough for the scene at 300 ms and the drop-down at 700 ms to be in the picture.
        QTimer::singleShot(1200, &host, [&host, file, mainScene] {
            // The connection toast would hide the top bar's actions.
            while (mainScene && !host.toasts().toasts().isEmpty()) {
                // The loop takes the first toast until none is left, so it relies on dismiss()
                // removing the toast from the list at once.
                host.toasts().dismiss(host.toasts().toasts().first().id);
            }
            // Lets the pending layout and paint events run, so that the picture shows the window
            // without the dismissed toasts.
            QCoreApplication::processEvents();
            // Pop-ups and dialogs are windows of their own: the screen shows them with the page.
            const bool ownWindows = QApplication::activePopupWidget() || host.findChild<QDialog*>();
            (ownWindows ? host.screen()->grabWindow(0) : host.grab()).save(file);
            // Ends app.exec(), so a run with --shot closes by itself, while one without it stays
            // open until the user closes the window.
            QApplication::quit();
        });
    }
    return app.exec();
}
