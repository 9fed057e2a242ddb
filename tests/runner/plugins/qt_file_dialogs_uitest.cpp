/*
 * Drives real QFileDialog widgets through QtFileDialogs, from the call that opens a dialog to the
 * value its task delivers. Each test starts a task into a Flow, runs the event loop until the
 * child dialog is visible, then plays the user by accepting it, rejecting it or destroying its
 * window. The task finishes on a later pass of the loop, so the tests wait for the flow's done
 * flag before they read its value. An empty value stands for no file chosen.
 */
#include "plugins/qt_file_dialogs.h"

#include "support/event_loop.h"
#include "support/ui/overlay_window.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

using velmora::runner::QtFileDialogs;
using velmora::test::Flow;
using velmora::test::start;
using velmora::test::waitUntil;

namespace {

// Polls while the event loop runs, because the dialog is shown by a task and may not exist yet
// when the caller gets here. Callers check the result for null; the dialog belongs to the window's
// child tree, so it must not be deleted here.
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
    // Leaves an empty file on disk: the temporary QFile closes at the end of the statement, so the
    // path already names a real file when the dialog is told to pick it.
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
    // Set before the event loop runs again. The pending zero timer then fires inside openDialog()
    // below, sees true and leaves the dialog alone.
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
    // QFileDialog makes accept() protected while QDialog has it public; the cast reaches the same
    // virtual function.
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_EQ(flow->value, existing);
}

// Runs two saves on one QtFileDialogs object, so it also shows that a cancelled dialog does not
// stand in the way of the next.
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
    // Nothing is typed, so the proposed name is what gets accepted. new.json is not on disk, which
    // means no overwrite question comes up to hold the dialog open.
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
    // The dialog is a child of the window and dies with it while the task is still suspended. The
    // flow must end with an empty value instead of waiting for an answer that can't come.
    window.reset();
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_FALSE(flow->value.has_value());

    // Without a window there is nothing to show.
    auto none = std::make_shared<Flow<QString>>();
    start(none, dialogs.saveFile(QStringLiteral("Экспорт проекта"), QStringLiteral("shop.json"), {}));
    ASSERT_TRUE(waitUntil([&] { return none->done; }));
    EXPECT_FALSE(none->value.has_value());
}

// The dialog's list in the program's locale, not the system's: a file's size and date read as the
// program formats them, a folder has no size; and each column is wide enough for its header and
// its entries.
TEST(QtFileDialogs, TheListSpeaksTheProgramsLocaleAndItsColumnsFit) {
    // The program's locale for this test only.
    struct DefaultLocale {
        // Initialised before the constructor body runs, so it holds the old default by the time
        // setDefault() replaces it. The destructor puts it back even when an ASSERT leaves the
        // test early.
        QLocale before;
        explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
        ~DefaultLocale() { QLocale::setDefault(before); }
    } russian(QLocale(QLocale::Russian, QLocale::Russia));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shop.json"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(666, 'x'));
    // Flushes the buffered 666 bytes, so the dialog lists the full size.
    out.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("old")));
    QWidget window;
    window.resize(1000, 700);
    window.show();
    QtFileDialogs dialogs(&window);
    auto flow = std::make_shared<Flow<QString>>();
    start(flow, dialogs.openFile(QStringLiteral("Импорт проекта"), {}));
    QFileDialog* dialog = openDialog(window);
    ASSERT_TRUE(dialog);
    dialog->setViewMode(QFileDialog::Detail);
    dialog->resize(820, 520);
    dialog->setDirectory(dir.path());
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_TRUE(tree);
    QAbstractItemModel* list = tree->model();
    // The file model fills in the background; the two rows are shop.json and the folder old.
    ASSERT_TRUE(waitUntil([&] { return list->rowCount(tree->rootIndex()) == 2; }));
    // Finds the row by its name in column 0, so the sort order does not matter. The text for a
    // missing row differs from an empty cell, which is what the folder's size is expected to be.
    const auto text = [&](const QString& name, int column) {
        for (int row = 0; row < list->rowCount(tree->rootIndex()); ++row) {
            if (list->index(row, 0, tree->rootIndex()).data().toString() == name) {
                return list->index(row, column, tree->rootIndex()).data().toString();
            }
        }
        return QStringLiteral("(no row)");
    };
    // A default-constructed QLocale takes the default set above, so the expected texts are Russian
    // too.
    const QLocale ru;
    EXPECT_EQ(text(QStringLiteral("shop.json"), 1), ru.formattedDataSize(666));
    EXPECT_EQ(text(QStringLiteral("shop.json"), 3),
              ru.toString(QFileInfo(file).lastModified(), QLocale::ShortFormat));
    EXPECT_EQ(text(QStringLiteral("old"), 1), QString());
    EXPECT_FALSE(
        text(QStringLiteral("shop.json"), 3).contains(QRegularExpression(QStringLiteral("[A-Za-z]"))));

    QHeaderView* header = tree->header();
    ASSERT_TRUE(waitUntil([&] { return tree->isVisible() && header->sectionSize(1) > 0; }));
    for (int column = 1; column < header->count(); ++column) {
        SCOPED_TRACE(column);
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << "its header is cut";
        // Public on the base, protected on the tree.
        EXPECT_GE(header->sectionSize(column),
                  static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(column))
            << "an entry is cut";
    }
    dialog->reject();
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
}

} // namespace
