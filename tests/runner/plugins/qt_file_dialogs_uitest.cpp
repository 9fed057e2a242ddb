#include "plugins/qt_file_dialogs.h"

#include "support/event_loop.h"
#include "support/ui/overlay_window.h"

#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using velmora::runner::QtFileDialogs;
using velmora::test::Flow;
using velmora::test::start;
using velmora::test::waitUntil;

namespace {

QFileDialog* openDialog(QWidget& window) {
    QFileDialog* found = nullptr;
    waitUntil([&] {
        found = window.findChild<QFileDialog*>(QStringLiteral("fileDialog"));
        return found && found->isVisible();
    });
    return found;
}

TEST(QtFileDialogs, OpenWaitsWithoutANestedLoopAndGivesTheChosenFile) {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("shop.json"));
    QFile(existing).open(QIODevice::WriteOnly);
    QWidget window;
    window.show();
    QtFileDialogs dialogs(&window);

    // A dialog that ran its own loop would see this timer fire before the call came back (it
    // then closes the dialog, so the test fails instead of hanging).
    bool returned = false;
    bool firedInside = false;
    QTimer::singleShot(0, &window, [&] {
        if (!returned) {
            firedInside = true;
            if (auto* nested = window.findChild<QFileDialog*>()) {
                static_cast<QDialog*>(nested)->reject();
            }
        }
    });
    auto flow = std::make_shared<Flow<QString>>();
    start(flow, dialogs.openFile(QStringLiteral("Импорт проекта"),
                                 {{QStringLiteral("JSON"), {QStringLiteral("*.json")}}}));
    returned = true;
    ASSERT_FALSE(firedInside);
    // The call came back with the dialog open: the flow waits on the program's own loop.
    EXPECT_FALSE(flow->done);
    QFileDialog* dialog = openDialog(window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Импорт проекта"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("JSON (*.json)")});
    dialog->setDirectory(dir.path());
    dialog->selectFile(existing);
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_EQ(flow->value, existing);
}

TEST(QtFileDialogs, SaveProposesTheNameAndACancelGivesNothing) {
    QTemporaryDir dir;
    QWidget window;
    window.show();
    QtFileDialogs dialogs(&window);
    auto flow = std::make_shared<Flow<QString>>();
    start(flow,
          dialogs.saveFile(QStringLiteral("Экспорт проекта"), dir.filePath(QStringLiteral("shop.json")), {}));
    QFileDialog* dialog = openDialog(window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->selectedFiles(), QStringList{dir.filePath(QStringLiteral("shop.json"))});
    dialog->reject();
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_FALSE(flow->value.has_value());

    // Chosen: the new file's path.
    auto chosen = std::make_shared<Flow<QString>>();
    start(chosen,
          dialogs.saveFile(QStringLiteral("Экспорт проекта"), dir.filePath(QStringLiteral("new.json")), {}));
    dialog = openDialog(window);
    ASSERT_TRUE(dialog);
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(waitUntil([&] { return chosen->done; }));
    EXPECT_EQ(chosen->value, dir.filePath(QStringLiteral("new.json")));
}

TEST(QtFileDialogs, TheWindowClosingEndsTheDialogWithNothing) {
    auto flow = std::make_shared<Flow<QString>>();
    auto window = std::make_unique<QWidget>();
    window->show();
    QtFileDialogs dialogs(window.get());
    start(flow, dialogs.openFile(QStringLiteral("Импорт проекта"), {}));
    ASSERT_TRUE(openDialog(*window));
    window.reset();
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_FALSE(flow->value.has_value());

    // Without a window there is nothing to show.
    auto none = std::make_shared<Flow<QString>>();
    start(none, dialogs.saveFile(QStringLiteral("Экспорт проекта"), QStringLiteral("shop.json"), {}));
    ASSERT_TRUE(waitUntil([&] { return none->done; }));
    EXPECT_FALSE(none->value.has_value());
}

} // namespace
