/*
 * Exercises modal dialogs from the caller's side: most tests start a coroutine that opens a
 * dialog, spin the event loop with waitUntil until the shared Flow is done, then check its value
 * or error. The dialog is ended in one of two ways, by answers queued beforehand on the host's
 * test hook, in which case no layer opens, or by simulated clicks, keys and layer closing on the
 * real widgets. The progress dialog is the exception, driven through a handle instead of an
 * awaited result. Other checks read geometry, grabbed pixels and Tab order, so pending events are
 * processed first to let the layout settle.
 */
#include "support/event_loop.h"
#include "support/ui/fake_file_dialogs.h"
#include "support/ui/overlay_window.h"
#include "widgets/app_adaptive_modal.h"
#include "widgets/app_confirm_dialog.h"
#include "widgets/app_dialog.h"
#include "widgets/app_file_dialogs.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_modal.h"
#include "widgets/app_progress_dialog.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;
using velmora::test::FakeFileDialogs;
using velmora::test::Flow;
using velmora::test::start;
using velmora::test::waitUntil;

namespace {

// The hook records a dialog it answers under its title, so these two strings are both what the
// flow passes in and what the test expects back from answered().
const QString kConfirmTitle = QStringLiteral("Заменить локальный проект?");
const QString kSaveTitle = QStringLiteral("Экспорт проекта");

const QString kConfirmMessage = QStringLiteral("Локальная версия будет заменена облачной.");
const QString kConfirmLabel = QStringLiteral("Заменить");
const QString kSuggestedName = QStringLiteral("shop.json");
const std::vector<plugins::FileTypeFilter> kFilters{{QStringLiteral("JSON"), {QStringLiteral("*.json")}}};

// A flow as a screen writes one: ask, choose where to save, write.
QCoro::Task<QString> exportFlow(QPointer<QWidget> context, plugins::FileDialogs* dialogs, QByteArray data) {
    const bool confirmed = co_await showConfirmDialog(context, kConfirmTitle, kConfirmMessage, kConfirmLabel);
    // The context widget may be destroyed while the question is open, and the QPointer then reads
    // null. Both cases end as "declined", before the file dialog would need the widget.
    if (!confirmed || !context) {
        co_return QString::fromLatin1("declined");
    }
    // An answer queued on the host's hook is used first; without one the request goes on to the
    // dialogs object passed in. An empty optional means that the user chose no file.
    const std::optional<QString> path =
        co_await chooseFileToSave(context, *dialogs, kSaveTitle, kSuggestedName, kFilters);
    if (!path) {
        co_return QString::fromLatin1("cancelled");
    }
    QFile file(*path);
    // A short write counts as a failure too, hence the comparison with the full size. The file is
    // a local, so it is closed when the coroutine returns, before the waiting side sees the
    // result.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        co_return QString::fromLatin1("failed");
    }
    co_return *path;
}

// Runs exportFlow to each of its ends except "failed", and checks for each the returned text, the
// file on disk, the dialogs answered by the hook and the requests that reached the plug-in.
TEST(DialogFlow, ConfirmThenSaveThroughTheTestHook) {
    enum class File { chosen, cancelled, fromPlugin, notAsked };
    struct Case {
        const char* name;
        bool confirm;
        File file;
        const char* outcome; // "path" for the written file
        QStringList answered;
    };
    // In the last case the flow still asks for a file, yet answered() holds only the confirm
    // title, because the plug-in and not the hook gave the path.
    const Case cases[] = {
        {"confirmed and saved", true, File::chosen, "path", {kConfirmTitle, kSaveTitle}},
        {"declined", false, File::notAsked, "declined", {kConfirmTitle}},
        {"save cancelled", true, File::cancelled, "cancelled", {kConfirmTitle, kSaveTitle}},
        {"file from the plug-in", true, File::fromPlugin, "path", {kConfirmTitle}},
    };
    for (const auto& c : cases) {
        // A fresh directory for each case keeps a file written by an earlier case from satisfying
        // the existence check of a later one.
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("shop.json"));
        test::OverlayWindow w;
        FakeFileDialogs plugin;
        DialogTestHook& hook = w.host.testHook();
        // Answers must be queued before the flow starts and in the order the dialogs will ask: the
        // confirmation first, then the file.
        hook.answerNext(c.confirm);
        if (c.file == File::chosen) {
            hook.chooseNextFile(target);
        } else if (c.file == File::cancelled) {
            hook.cancelNextFile();
        } else if (c.file == File::fromPlugin) {
            plugin.answers.push_back(target);
        }

        auto flow = std::make_shared<Flow<QString>>();
        start(flow, exportFlow(w.host.page(), &plugin, QByteArrayLiteral("{\"name\": \"Магазин\"}")));
        // Nothing is shown while the hook answers.
        EXPECT_TRUE(w.host.openLayers().isEmpty()) << c.name;
        ASSERT_TRUE(waitUntil([&] { return flow->done; })) << c.name;
        ASSERT_FALSE(flow->error) << c.name;
        // "path" stands for the case's own target, which is not known when the table is built;
        // other outcomes are compared as they are. For "declined" the expected text differs from
        // the target, so the check below demands that no file exists.
        const QString expected =
            QString::fromLatin1(c.outcome) == QLatin1String("path") ? target : QString::fromLatin1(c.outcome);
        EXPECT_EQ(flow->value, expected) << c.name;
        EXPECT_EQ(QFile::exists(target), expected == target) << c.name;
        EXPECT_EQ(hook.answered(), c.answered) << c.name;
        // An answer left over would mean that a dialog the case counted on was never asked.
        EXPECT_TRUE(hook.isEmpty()) << c.name;
        if (c.file == File::fromPlugin) {
            // Asserted rather than expected, since the lines below index the first request.
            ASSERT_EQ(plugin.requests.size(), 1u);
            EXPECT_TRUE(plugin.requests[0].save);
            EXPECT_EQ(plugin.requests[0].title, kSaveTitle);
            EXPECT_EQ(plugin.requests[0].suggestedName, QStringLiteral("shop.json"));
            EXPECT_EQ(plugin.requests[0].filters.at(0).patterns, QStringList{QStringLiteral("*.json")});
        } else {
            // When the hook answers the file question, or the flow stops before it, the plug-in
            // must hear nothing.
            EXPECT_TRUE(plugin.requests.empty()) << c.name;
        }
    }
}

TEST(DialogTestHook, AnswersInOrderAndRefusesAnswersThatDoNotFit) {
    test::OverlayWindow w;
    DialogTestHook& hook = w.host.testHook();
    // Counts runs of the builder, which shows whether a dialog was really made or the hook stood
    // in for it.
    int built = 0;
    // The controller is copied into the close action because that action runs long after the
    // builder has returned.
    auto build = [&built](ModalController<QString> controller) -> QWidget* {
        ++built;
        return new AppDialog(
            {.title = QStringLiteral("Правило поля"), .closeAction = [controller] { controller.dismiss(); }});
    };
    // This name is what the hook lists in answered() for these two modals.
    ModalOptions named;
    named.name = QStringLiteral("Правило поля");

    // The first modal takes "email" and the second takes the dismissal, which arrives as a
    // finished flow with no value.
    hook.answerNext(QStringLiteral("email"));
    hook.dismissNext();
    auto first = std::make_shared<Flow<QString>>();
    auto second = std::make_shared<Flow<QString>>();
    start(first, showModal<QString>(w.host.page(), build, named));
    start(second, showModal<QString>(w.host.page(), build, named));
    // Answered on the next turn, as a dialog would be, and never built.
    EXPECT_FALSE(first->done);
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(first->value, QStringLiteral("email"));
    EXPECT_FALSE(second->value.has_value());
    EXPECT_EQ(built, 0);
    EXPECT_EQ(hook.answered(), (QStringList{named.name, named.name}));

    // With no answer waiting the dialog shows.
    auto shown = std::make_shared<Flow<QString>>();
    // The builder runs within the call that starts the flow, so the count and the layer can be
    // checked without turning the event loop.
    start(shown, showModal<QString>(w.host.page(), build));
    EXPECT_EQ(built, 1);
    ASSERT_EQ(w.host.openLayers().size(), 1);
    w.host.closeAllLayers();
    ASSERT_TRUE(waitUntil([&] { return shown->done; }));

    // An answer of another type, or one meant for a file dialog, is the test's mistake.
    hook.answerNext(42);
    auto wrongType = std::make_shared<Flow<QString>>();
    start(wrongType, showModal<QString>(w.host.page(), build));
    ASSERT_TRUE(waitUntil([&] { return wrongType->done; }));
    EXPECT_TRUE(wrongType->error);
    // The path is never opened: the answer meets a confirmation, which rejects it.
    hook.chooseNextFile(QStringLiteral("/tmp/shop.json"));
    auto wrongKind = std::make_shared<Flow<bool>>();
    start(wrongKind, showConfirmDialog(w.host.page(), kConfirmTitle, QString()));
    ASSERT_TRUE(waitUntil([&] { return wrongKind->done; }));
    EXPECT_TRUE(wrongKind->error);
    EXPECT_TRUE(w.host.openLayers().isEmpty());
}

// Tries each way of leaving the dialog. Confirming by mouse or by keyboard gives true; everything
// else, including the window closing its layers, gives false.
TEST(ConfirmDialog, TrueOnlyWhenConfirmed) {
    struct Case {
        const char* how;
        bool expected;
    };
    const Case cases[] = {
        {"confirm", true},
        {"cancel", false},
        {"escape", false},
        {"click outside", false},
        {"enter at once", false},
        {"tab and enter", true},
        {"window closes dialogs", false},
    };
    for (const auto& c : cases) {
        test::OverlayWindow w;
        auto flow = std::make_shared<Flow<bool>>();
        start(flow, showConfirmDialog(w.host.page(), QStringLiteral("Удалить коллаборацию?"),
                                      QStringLiteral("Ссылка-приглашение перестанет работать.")));
        ModalLayer* layer = w.host.topLayer();
        ASSERT_TRUE(layer);
        // Both buttons are found by object name, so renaming them in the dialog breaks these
        // tests.
        auto* confirm = layer->findChild<QPushButton*>(QStringLiteral("confirmAccept"));
        auto* cancel = layer->findChild<QPushButton*>(QStringLiteral("confirmCancel"));
        ASSERT_TRUE(confirm && cancel);
        // Lets queued layout and focus events run: the clicks below depend on positions, and the
        // keys go to whichever widget has the focus.
        test::processPendingEvents();
        // Converted to std::string so that == compares the text and not the pointers.
        const std::string how = c.how;
        if (how == "confirm") {
            QTest::mouseClick(confirm, Qt::LeftButton);
        } else if (how == "cancel") {
            QTest::mouseClick(cancel, Qt::LeftButton);
        } else if (how == "escape") {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else if (how == "click outside") {
            // The layer surrounds the centred card, so a point five pixels in from its corner
            // misses the card.
            QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
        } else if (how == "enter at once") {
            // The cancel button holds the focus at first, so a hasty Enter declines instead of
            // confirming.
            EXPECT_EQ(QApplication::focusWidget(), cancel);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else if (how == "tab and enter") {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), confirm);
            // Key_Enter is the keypad key and Key_Return the main one; between them the two
            // keyboard cases cover both.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        } else {
            w.host.closeAllLayers();
        }
        ASSERT_TRUE(waitUntil([&] { return flow->done; })) << how;
        // The value is an optional, and an empty one does not equal false, so each refusal must
        // deliver a real false.
        EXPECT_EQ(flow->value, c.expected) << how;
    }
}

TEST(ConfirmDialog, ShowsItsTextsAndADangerButton) {
    for (const bool dark : {false, true}) {
        test::OverlayWindow w(QSize(1280, 800), dark);
        auto flow = std::make_shared<Flow<bool>>();
        start(flow, showConfirmDialog(w.host.page(), QStringLiteral("Выйти из коллаборации?"),
                                      QStringLiteral("Вы больше не будете видеть события этой коллаборации."),
                                      QStringLiteral("Выйти")));
        auto defaulted = std::make_shared<Flow<bool>>();
        // No label is passed here, which brings in the default one checked below.
        start(defaulted, showConfirmDialog(w.host.page(), QStringLiteral("Удалить ключ?"), QString()));
        // Layers are listed in the order they were opened, so index 0 is the dialog with its own
        // label and index 1 the defaulted one.
        const auto layers = w.host.openLayers();
        ASSERT_EQ(layers.size(), 2);
        auto* confirm = layers[0]->findChild<QPushButton*>(QStringLiteral("confirmAccept"));
        EXPECT_EQ(confirm->text(), QStringLiteral("Выйти"));
        EXPECT_EQ(layers[0]->accessibleName(), QStringLiteral("Выйти из коллаборации?"));
        EXPECT_EQ(layers[0]->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text(),
                  QStringLiteral("Вы больше не будете видеть события этой коллаборации."));
        EXPECT_EQ(layers[1]->findChild<QPushButton*>(QStringLiteral("confirmAccept"))->text(),
                  QStringLiteral("Удалить"));
        // Filled in the danger colour, in either theme.
        test::processPendingEvents();
        const QImage face = confirm->grab().toImage();
        // Six pixels from the left edge at half height lies inside the fill and clear of the
        // centred label.
        EXPECT_EQ(face.pixelColor(6, face.height() / 2).rgb(), AppThemeContext::appDanger().rgb()) << dark;
        w.host.closeAllLayers();
        ASSERT_TRUE(waitUntil([&] { return flow->done && defaulted->done; }));
    }
}

// A one-line question with tall buttons: the frame holds the buttons whole, in either theme.
TEST(ConfirmDialog, AShortQuestionKeepsItsTallButtonsWhole) {
    for (const bool dark : {false, true}) {
        test::OverlayWindow w(QSize(1280, 800), dark);
        auto flow = std::make_shared<Flow<bool>>();
        start(flow, showConfirmDialog(w.host.page(), QStringLiteral("Удалить запрос?"),
                                      QStringLiteral("Запрос будет удалён безвозвратно."),
                                      QStringLiteral("Удалить"), true, {QSize(148, 48), QSize(132, 48)}));
        const auto layers = w.host.openLayers();
        ASSERT_EQ(layers.size(), 1);
        auto* dialog = layers[0]->findChild<AppDialog*>(QStringLiteral("confirmDialog"));
        ASSERT_NE(dialog, nullptr);
        test::processPendingEvents();
        for (const char* name : {"confirmAccept", "confirmCancel"}) {
            auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << name;
            EXPECT_EQ(button->height(), 48) << name << " " << dark;
            // The button may sit in nested containers, so its rectangle is mapped to the dialog's
            // coordinates before the two are compared.
            const QRect inDialog(button->mapTo(dialog, QPoint(0, 0)), button->size());
            EXPECT_TRUE(dialog->rect().contains(inDialog)) << name << " " << dark;
            // The visible region leaves out whatever an ancestor clips, so equality means that the
            // button is drawn whole.
            EXPECT_TRUE(button->visibleRegion().boundingRect() == button->rect()) << name << " " << dark;
        }
        w.host.closeAllLayers();
        ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    }
}

TEST(ProgressDialog, OnlyItsHandleClosesIt) {
    test::OverlayWindow w;
    {
        AppProgressDialog progress = showProgressDialog(w.host.page());
        ModalLayer* layer = w.host.topLayer();
        ASSERT_TRUE(layer);
        EXPECT_TRUE(progress.isOpen());
        // Neither a click outside the card nor Escape may close this dialog, unlike a
        // confirmation.
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(layer, Qt::Key_Escape);
        test::processPendingEvents();
        EXPECT_TRUE(progress.isOpen());
        // Centred on the window.
        EXPECT_EQ(layer->card()->geometry().center(), w.host.rect().center());
        progress.close();
        EXPECT_FALSE(progress.isOpen());
        EXPECT_TRUE(w.host.openLayers().isEmpty());
        // Closing a second time must do no harm.
        progress.close();
    }
    {
        // The handle closes its dialog when it goes; a dialog closed by the window before then
        // is left alone.
        auto progress = std::make_unique<AppProgressDialog>(showProgressDialog(w.host.page()));
        AppProgressDialog moved = std::move(*progress);
        // Destroys the moved-from handle, which must no longer own the dialog; otherwise the
        // dialog would close here.
        progress.reset();
        EXPECT_TRUE(moved.isOpen());
        w.host.closeAllLayers();
        EXPECT_FALSE(moved.isOpen());
    }
    {
        auto progress = std::make_unique<AppProgressDialog>(showProgressDialog(w.host.page()));
        ASSERT_EQ(w.host.openLayers().size(), 1);
        progress.reset();
        EXPECT_TRUE(w.host.openLayers().isEmpty());
    }
}

// A dialog with icon actions of its own in the header and a body that fills it, shown through the
// adaptive modal as a sheet and as a dialog: the actions stand beside the title, their controls
// come after the row of actions in Tab order (first, in a toolbar header), the body takes the
// whole height under the header, and the frame's panel is the only one drawn.
TEST(AppDialogFrame, HeaderActionsAndAFillingBodyInTheAdaptiveFrame) {
    struct Case {
        int width;
        bool toolbar;
    };
    // The widths lie on either side of 720, where the frame changes form: 600 gives a sheet and
    // 1280 a dialog.
    for (const Case c : {Case{600, true}, Case{1280, false}}) {
        SCOPED_TRACE(c.width);
        test::OverlayWindow w(QSize(c.width, 800));
        auto flow = std::make_shared<Flow<bool>>();
        start(flow, showAppModal<bool>(w.host.page(), [c](ModalController<bool> modal) -> QWidget* {
                  auto* body = new QWidget;
                  body->setMinimumHeight(300);
                  auto* inBody = new QPushButton(QStringLiteral("В теле"), body);
                  inBody->setObjectName(QStringLiteral("inBody"));
                  auto* ok = new QPushButton(QStringLiteral("Готово"));
                  ok->setObjectName(QStringLiteral("ok"));
                  auto* back = new AppIconAction(QStringLiteral("Назад"), AppIcons::arrowBack, [] {});
                  back->setObjectName(QStringLiteral("back"));
                  auto* extra = new AppIconAction(QStringLiteral("Ещё"), AppIcons::add, [] {});
                  extra->setObjectName(QStringLiteral("extra"));
                  // Designated initialisers must follow the order in which the fields are
                  // declared.
                  auto* dialog = new AppDialog({.title = QStringLiteral("Заголовок"),
                                                .body = body,
                                                .actions = AppDialog::buttonRow({ok}),
                                                .closeAction = [modal] { modal.dismiss(); },
                                                .headerLeading = back,
                                                .headerTrailing = extra,
                                                .bodyFills = true,
                                                .toolbarHeader = c.toolbar});
                  return dialog;
              }));
        AppAdaptiveFrame* frame = nullptr;
        // The predicate also stores the frame it finds, so the pointer is set once the wait
        // succeeds.
        ASSERT_TRUE(
            waitUntil([&] { return (frame = w.host.findChild<AppAdaptiveFrame*>()) && frame->isVisible(); }));
        test::processPendingEvents();
        auto* dialog = qobject_cast<AppDialog*>(frame->content());
        ASSERT_TRUE(dialog);
        auto* extra = dialog->findChild<AppIconAction*>(QStringLiteral("extra"));
        auto* title = dialog->findChild<QWidget*>(QStringLiteral("dialogTitle"));
        ASSERT_TRUE(extra && title);
        EXPECT_EQ(frame->isSheet(), c.width < 720);

        EXPECT_EQ(extra->parentWidget(), dialog->header());
        EXPECT_GT(extra->x(), title->geometry().right());
        EXPECT_LT(extra->geometry().right(), dialog->closeButton()->x());
        if (c.toolbar) {
            // Centres are whole pixels, so heights of different parity can differ by one.
            EXPECT_NEAR(title->geometry().center().y(), extra->geometry().center().y(), 1);
        }
        // A filling body gets no body area around it and sits directly between the header and the
        // actions.
        EXPECT_EQ(dialog->bodyArea(), nullptr);
        // QRect::bottom() is the last row inside the rectangle: a header at y 0 with height 56 has
        // bottom 55, and the body starts at 56.
        EXPECT_EQ(dialog->body()->y(), dialog->header()->geometry().bottom() + 1);
        EXPECT_EQ(dialog->body()->geometry().bottom() + 1, dialog->actionsRow()->y());
        EXPECT_EQ(dialog->body()->width(), dialog->width());

        // The dialog's own border would stand one pixel inside the frame's.
        const QImage face = frame->grab().toImage();
        EXPECT_EQ(face.pixelColor(dialog->x(), dialog->y() + dialog->header()->height() / 2).rgb(),
                  AppThemeContext::appPanel().rgb());

        QStringList order;
        QWidget* focused = QApplication::focusWidget();
        // There are five stops, so the sixth round shows that Tab wraps to the first. The loop
        // ends early if the focus is lost, and the shorter list then fails the comparison.
        for (int i = 0; i < 6 && focused; ++i) {
            order << focused->objectName();
            QTest::keyClick(focused, Qt::Key_Tab);
            focused = QApplication::focusWidget();
        }
        // A toolbar header is the first stop, so the dialog starts there; else the body is.
        const QStringList expected =
            c.toolbar ? QStringList{QStringLiteral("back"),        QStringLiteral("extra"),
                                    QStringLiteral("dialogClose"), QStringLiteral("inBody"),
                                    QStringLiteral("ok"),          QStringLiteral("back")}
                      : QStringList{QStringLiteral("inBody"),      QStringLiteral("ok"),
                                    QStringLiteral("back"),        QStringLiteral("extra"),
                                    QStringLiteral("dialogClose"), QStringLiteral("inBody")};
        EXPECT_EQ(order, expected);

        // The close button runs the dialog's close action, which dismisses the modal, so the flow
        // finishes with no value.
        dialog->closeButton()->click();
        ASSERT_TRUE(waitUntil([&] { return flow->done; }));
        EXPECT_FALSE(flow->value);
    }
}

} // namespace
