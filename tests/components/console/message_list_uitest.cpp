// The console list in a window of its own over a real controller, fed through the controller's
// entry point: order and pins through the cut, anchoring while scrolled away, the cut notice,
// find highlights, copy, the full-screen view, the JSON tree in the cards and selecting by hand.
#include "components/console/fullscreen_view.h"
#include "components/console/message_list_view.h"
#include "controllers/main_screen_fixture.h"
#include "platform/time/manual_clock.h"
#include "support/ui/overlay_window.h"
#include "theme/app_palette.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace velmora;
using namespace velmora::test;

namespace {

MessagePtr jsonMessage(int n, std::optional<QString> key = {},
                       const QString& module = QStringLiteral("api")) {
    Message::Fields f;
    // Applications send their JSON as a text.
    f.mess = Json(writeJson(
        Json{{"seq", n}, {"text", "line " + std::to_string(n)}, {"nested", {{"a", n}, {"b", {1, 2, 3}}}}},
        JsonStyle::Indented));
    f.key = std::move(key);
    f.module = module;
    f.timestamp = 1700000000000LL + n;
    return Message::create(std::move(f));
}

class ConsoleListTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        backend->consumerKey = QStringLiteral("OWN");
        runTask(controller->initialize());
        view = new MessageListView(controller.get());
        window.host.setPage(view);
        QApplication::processEvents();
    }
    void TearDown() override {
        window.host.setPage(new QWidget);
        QApplication::processEvents();
        ControllerTest::TearDown();
    }
    void feed(int count, int from = 0, std::optional<QString> key = {}) {
        for (int i = 0; i < count; ++i) {
            controller->handleNewMessage(jsonMessage(from + i, key));
        }
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
        }
    }
    QString rowText(int row) const {
        MessageCard* card = view->listModel()->card(row);
        return card ? card->message()->displayContent() : QStringLiteral("—");
    }
    int seqAt(int row) const { return int(parseJson(rowText(row))["seq"].get<int>()); }
    int toastsWith(const QString& text) {
        int n = 0;
        for (const auto& t : window.host.toasts().toasts()) {
            n += t.message == text ? 1 : 0;
        }
        return n;
    }
    int topOf(const Message* m) const {
        const int row = view->listModel()->rowOf(m);
        return row < 0 ? INT_MIN : view->visualRect(view->listModel()->index(row)).top();
    }

    OverlayWindow window{QSize(1280, 720)};
    MessageListView* view = nullptr;
};

TEST_F(ConsoleListTest, NewestFirstWithPinsOnTopThroughTheCut) {
    feed(10);
    ASSERT_EQ(view->listModel()->rowCount(), 10);
    EXPECT_EQ(seqAt(0), 9);
    EXPECT_EQ(seqAt(9), 0);

    view->togglePin(5); // seq 4
    QApplication::processEvents();
    EXPECT_EQ(toastsWith(QStringLiteral("Сообщение закреплено")), 1);
    ASSERT_EQ(view->listModel()->rowCount(), 11);
    EXPECT_EQ(seqAt(0), 4);
    EXPECT_TRUE(view->listModel()->isDivider(1));
    EXPECT_EQ(view->listModel()->data(view->listModel()->index(1), Qt::DisplayRole).toString(),
              QStringLiteral("Новые"));
    EXPECT_EQ(seqAt(2), 9);

    feed(600, 100);
    ASSERT_EQ(controller->messageCount(), 500);
    EXPECT_EQ(view->listModel()->rowCount(), 501);
    EXPECT_EQ(seqAt(0), 4); // the pin outlives the cut
    EXPECT_EQ(seqAt(2), 699);
    EXPECT_EQ(seqAt(500), 201);
    // The notice comes once for this filling, however many messages follow.
    EXPECT_EQ(toastsWith(QStringLiteral("Показаны последние 500 сообщений — старые скрыты")), 1);
    feed(50, 700);
    EXPECT_EQ(toastsWith(QStringLiteral("Показаны последние 500 сообщений — старые скрыты")), 1);

    view->togglePin(0);
    QApplication::processEvents();
    EXPECT_EQ(toastsWith(QStringLiteral("Сообщение откреплено")), 1);
    EXPECT_FALSE(view->listModel()->isDivider(1));
    EXPECT_EQ(seqAt(0), 749);
}

TEST_F(ConsoleListTest, RowsOnScreenStayPutWhileScrolledAway) {
    controller->selectSource(std::nullopt);
    feed(60);
    view->verticalScrollBar()->setValue(1500);
    QApplication::processEvents();
    ASSERT_FALSE(controller->isAtTop());
    const int first = view->firstVisibleRow();
    ASSERT_GE(first, 0);
    const Message* anchor = view->listModel()->card(first)->message().get();
    const int top = topOf(anchor);
    const int before = view->verticalScrollBar()->value();

    // Own messages, messages of another source, and messages the filter hides: only the shown
    // ones move the offset, and the row being read does not move at all.
    feed(20, 100);
    feed(5, 200, QStringLiteral("OTHER"));
    EXPECT_LE(std::abs(topOf(anchor) - top), 1);
    const int afterOwn = view->verticalScrollBar()->value();
    EXPECT_GT(afterOwn, before);
    feed(7, 300, QStringLiteral("OTHER"));
    EXPECT_EQ(view->verticalScrollBar()->value(), afterOwn);
    EXPECT_LE(std::abs(topOf(anchor) - top), 1);
    EXPECT_TRUE(controller->pendingMessages().isEmpty());

    // A burst over the queue's size at once.
    for (int i = 0; i < 1000; ++i) {
        controller->handleNewMessage(jsonMessage(1000 + i));
    }
    QApplication::processEvents();
    QApplication::processEvents();
    QApplication::processEvents();
    if (view->listModel()->rowOf(anchor) >= 0) {
        EXPECT_LE(std::abs(topOf(anchor) - top), 1);
    }

    // Back at the top new rows show at once and the list stays at 0.
    view->verticalScrollBar()->setValue(0);
    feed(3, 5000);
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    EXPECT_EQ(seqAt(0), 5002);
}

TEST_F(ConsoleListTest, AFullHistoryUnderAStreamKeepsTheRowInPlace) {
    feed(500);
    view->verticalScrollBar()->setValue(2400);
    QApplication::processEvents();
    for (int turn = 0; turn < 20; ++turn) {
        const int first = view->firstVisibleRow();
        ASSERT_GE(first, 0);
        const Message* anchor = view->listModel()->card(first)->message().get();
        const int top = topOf(anchor);
        feed(16, 1000 + turn * 16);
        ASSERT_GE(view->listModel()->rowOf(anchor), 0);
        EXPECT_LE(std::abs(topOf(anchor) - top), 1) << turn;
    }
}

TEST_F(ConsoleListTest, FindHighlightsTheCardsThatHoldTheNeedle) {
    feed(5);
    controller->openSearchPanel();
    controller->setFindQuery(QStringLiteral(" LINE 3 "));
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(controller->searchMatches().size(), 1);
    for (int row = 0; row < 5; ++row) {
        MessageCard* card = view->listModel()->card(row);
        EXPECT_EQ(card->highlightQuery().has_value(), seqAt(row) == 3) << row;
    }
    // A burst that arrives while the panel is open: its cards are made together.
    feed(200, 10);
    ASSERT_EQ(view->listModel()->rowCount(), 205);
    for (int row = 0; row < 205; ++row) {
        const bool holds = rowText(row).contains(QStringLiteral("line 3"));
        EXPECT_EQ(view->listModel()->card(row)->highlightQuery().has_value(), holds) << row;
    }
}

TEST_F(ConsoleListTest, TheScrollButtonAndTheFullScreenViewFollowATheThemeSwitch) {
    feed(30);
    view->verticalScrollBar()->setValue(900);
    ASSERT_TRUE(waitUntil([&] { return view->scrollToTopButton()->isVisible(); }));
    const auto fill = [&] {
        QApplication::processEvents();
        // Above the arrow, inside the round button.
        return view->scrollToTopButton()->grab().toImage().pixelColor(24, 7);
    };
    EXPECT_EQ(fill(), AppPalette::light().accent);
    view->openFullscreen(0);
    ASSERT_TRUE(waitUntil([&] { return window.host.topLayer() != nullptr; }));
    auto* full = qobject_cast<FullscreenView*>(window.host.topLayer()->card());
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(full->styleSheet().contains(AppPalette::light().panel.name()));

    runTask(window.provider.setThemeMode(ThemeMode::dark));
    EXPECT_EQ(fill(), AppPalette::dark().accent);
    EXPECT_TRUE(full->styleSheet().contains(AppPalette::dark().panel.name()));
    runTask(window.provider.setThemeMode(ThemeMode::light));
    EXPECT_EQ(fill(), AppPalette::light().accent);
}

// One message of about 100 KB with the needle in many places, the way a big payload arrives.
MessagePtr largeMessage(int items, int every) {
    Json list = Json::array();
    for (int i = 0; i < items; ++i) {
        Json item = {{"id", i}, {"name", "item " + std::to_string(i)}, {"payload", std::string(20, 'x')}};
        if (i % every == 0) {
            item["note"] = "needle " + std::to_string(i);
        }
        list.push_back(std::move(item));
    }
    Message::Fields f;
    f.mess = Json(writeJson(Json{{"items", list}}, JsonStyle::Indented));
    f.module = QStringLiteral("big");
    f.timestamp = 1700000009000LL;
    return Message::create(std::move(f));
}

TEST_F(ConsoleListTest, FindStepsThroughEachMatchInsideOneLargeCard) {
    feed(1);
    controller->handleNewMessage(largeMessage(1100, 5));
    feed(1, 1);
    ASSERT_GT(view->listModel()->card(1)->message()->displayContent().size(), 90 * 1024);
    controller->openSearchPanel();
    controller->setFindQuery(QStringLiteral("NEEDLE"));
    ASSERT_EQ(controller->searchMatches().size(), 220);
    MessageCard* card = view->listModel()->card(1);
    const int height = view->viewport()->height();
    const qreal lineHeight = CodeMetrics::of(MessageCard::kFontSize).lineHeight;

    // The current match is in view, drawn in the current colour, with its neighbours in the
    // plain match colour.
    const auto shows = [&](int occurrence) -> testing::AssertionResult {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
        }
        if (view->currentOccurrence() != occurrence) {
            return testing::AssertionFailure() << "occurrence " << view->currentOccurrence();
        }
        const QRect rect = view->visualRect(view->listModel()->index(1));
        const QPoint at = *card->matchPoint(rect, occurrence);
        if (at.y() < 0 || at.y() > height) {
            return testing::AssertionFailure() << "match at " << at.y() << " of " << height;
        }
        const QImage shot = view->viewport()->grab().toImage();
        // Near the top of the line's row, above the glyphs.
        const int top = int(at.y() - lineHeight / 2) + 4;
        if (shot.pixelColor(at.x() + 1, top) != FixedColors::currentMatchBackground()) {
            return testing::AssertionFailure()
                   << "not drawn as the current match: "
                   << shot.pixelColor(at.x() + 1, top).name().toStdString() << " at " << at.x() << "," << top;
        }
        const QPoint next = *card->matchPoint(rect, occurrence + 1);
        if (occurrence + 1 < int(card->matchPositions().size()) && next.y() < height &&
            shot.pixelColor(next.x() + 1, int(next.y() - lineHeight / 2) + 4) !=
                FixedColors::searchMatchBackground()) {
            return testing::AssertionFailure() << "the next match is not drawn as a plain one";
        }
        return testing::AssertionSuccess();
    };
    const auto settleScroll = [&] {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
        }
        return waitUntil([&] { return !view->isScrolling(); });
    };
    // The newest card holds no match: the first one is in the big card.
    ASSERT_EQ(controller->searchMatches()[0], card->message());
    ASSERT_TRUE(settleScroll());
    EXPECT_TRUE(shows(0));
    int before = view->verticalScrollBar()->value();
    for (const int index : {1, 2, 90, 219}) {
        while (controller->currentMatchIndex() != index) {
            controller->goToNextMatch();
        }
        view->scrollToCurrentMatch();
        ASSERT_TRUE(settleScroll());
        EXPECT_TRUE(shows(index)) << index;
        if (index >= 90) {
            EXPECT_GT(view->verticalScrollBar()->value(), before) << "a match further down moves the view";
        }
        before = view->verticalScrollBar()->value();
    }
    // Backwards from the first to the last, and back to the first.
    controller->goToNextMatch();
    view->scrollToCurrentMatch();
    ASSERT_TRUE(settleScroll());
    EXPECT_TRUE(shows(0));
    EXPECT_LT(view->verticalScrollBar()->value(), before);
}

TEST_F(ConsoleListTest, CopyFullscreenAndTheTree) {
    feed(3);
    MessageCard* card = view->listModel()->card(0);
    view->copyRow(0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), card->message()->displayContent());
    EXPECT_TRUE(view->isCopied(card));
    EXPECT_TRUE(waitUntil([&] { return !view->isCopied(card); }, std::chrono::milliseconds(3000)));

    // The tree folds and unfolds; the row's height follows.
    ASSERT_TRUE(card->showsTree());
    const int width = view->viewport()->width();
    const int open = card->height(width);
    view->toggleFold(0, 0);
    EXPECT_LT(card->height(width), open);
    EXPECT_TRUE(card->tree()->anyFolded());
    view->foldOrUnfoldAll(0);
    EXPECT_EQ(card->height(width), open);
    view->foldOrUnfoldAll(0);
    EXPECT_EQ(card->tree()->collapsed().size(), 3);
    view->copyJson(0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), card->tree()->json());
    EXPECT_EQ(toastsWith(QStringLiteral("JSON скопирован")), 1);

    // Each row tells assistive technology its module, time and content.
    const QString spoken =
        view->listModel()->data(view->listModel()->index(0), Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(spoken.startsWith(QStringLiteral("api, "))) << spoken.toStdString();
    EXPECT_TRUE(spoken.endsWith(card->message()->displayContent()));

    view->openFullscreen(0);
    ASSERT_TRUE(waitUntil([&] { return window.host.topLayer() != nullptr; }));
    auto* full = qobject_cast<FullscreenView*>(window.host.topLayer()->card());
    ASSERT_NE(full, nullptr);
    full->findChild<QPushButton*>(QStringLiteral("fullscreenCopy"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), card->message()->displayContent());
    EXPECT_TRUE(full->copied());
    full->findChild<QPushButton*>(QStringLiteral("fullscreenClose"))->click();
    EXPECT_TRUE(waitUntil([&] { return window.host.topLayer() == nullptr; }));
}

TEST_F(ConsoleListTest, CardActionsFadeInAndOutWithThePointer) {
    feed(3);
    const auto pointAt = [&](int row) {
        const QPoint at = view->visualRect(view->listModel()->index(row)).center();
        QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, {}, {});
        QApplication::sendEvent(view->viewport(), &move);
    };
    pointAt(0);
    ASSERT_EQ(view->hoveredRow(), 0);
    EXPECT_LT(view->actionsOpacity(0), 1.0) << "fading in, not there at once";
    EXPECT_TRUE(waitUntil([&] { return view->actionsOpacity(0) == 1.0; }));

    // To the next card: the first fades out while the second fades in.
    pointAt(1);
    ASSERT_EQ(view->hoveredRow(), 1);
    EXPECT_GT(view->actionsOpacity(0), 0.0);
    EXPECT_TRUE(waitUntil([&] { return view->actionsOpacity(0) == 0.0 && view->actionsOpacity(1) == 1.0; }));
    EXPECT_EQ(view->actionsOpacity(2), 0.0);
}

TEST_F(ConsoleListTest, ANestingAttackAndAHugeTextShowWithoutHarm) {
    const qsizetype half = JsonTreeDocument::kMaxParseLength / 2;
    Message::Fields f;
    f.msg = Json(QString(QString(half, u'[') + QString(half, u']')).toStdString());
    controller->handleNewMessage(Message::create(std::move(f)));
    Message::Fields g;
    g.msg = Json(QString(u'[' + QStringLiteral("1,").repeated(160000) + u"1]").toStdString());
    controller->handleNewMessage(Message::create(std::move(g)));
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(view->listModel()->rowCount(), 2);
    EXPECT_TRUE(view->listModel()->card(1)->showsTree());
    EXPECT_TRUE(view->listModel()->card(1)->tree()->isTree());
    // Over the size limit: raw coloured text in the tree's block, no tree.
    EXPECT_TRUE(view->listModel()->card(0)->showsTree());
    EXPECT_FALSE(view->listModel()->card(0)->tree()->isTree());
    view->viewport()->repaint();
}

// Runs the event loop until the condition holds, looked at each time the model reports a changed
// row (a card's content arriving is one). No deadline of its own: a build at idle priority on a
// busy machine takes as long as it takes, and a build that never comes is the runner's to end.
void waitForRows(MessageListModel* model, const std::function<bool()>& done) {
    if (done()) {
        return;
    }
    QEventLoop loop;
    QObject::connect(model, &QAbstractItemModel::dataChanged, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    loop.exec();
}

// A message too large to build within a frame shows its card's frame at once and gets its
// content from a pool thread; the newest stays on top at the card's real height, and a card
// that scrolled away before its build began is built again when it is back.
TEST_F(ConsoleListTest, ALargeMessageIsBuiltOffTheWindowsThread) {
    feed(3);
    MessageListModel* model = view->listModel();
    const auto large = [] {
        Message::Fields f;
        f.msg = Json("[" + QStringLiteral("1,").repeated(200000).toStdString() + "1]");
        return Message::create(std::move(f));
    };
    const MessagePtr message = large();
    ASSERT_GE(message->textBytes(), MessageCard::kBuildAsideBytes);
    controller->handleNewMessage(message);
    model->applyPending();
    view->viewport()->repaint();
    ASSERT_EQ(model->message(0), message);
    MessageCard* card = model->madeCard(0);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isBuildingAside());
    EXPECT_FALSE(card->hasContent());
    const int width = view->viewport()->width();
    waitForRows(model, [&] { return card->hasContent(); });
    processPendingEvents();
    EXPECT_EQ(view->visualRect(model->index(0)).height(), card->height(width));
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    EXPECT_EQ(card->lines().lines.front().text, message->displayContent());

    // Away from the screen it lets the content go; back, it is built aside once more.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    processPendingEvents();
    EXPECT_FALSE(card->hasContent());
    view->verticalScrollBar()->setValue(0);
    processPendingEvents();
    waitForRows(model, [&] { return card->hasContent() && !card->isBuildingAside(); });
    EXPECT_EQ(view->visualRect(model->index(0)).height(), card->height(width));
}

// Presses at one point, drags to the other with the button held and lets go there.
void dragOn(QWidget* target, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}) {
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, target->mapToGlobal(at), button, held, modifiers);
        QApplication::sendEvent(target, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

TEST_F(ConsoleListTest, TextIsSelectedByHandInPlainCardsAndTrees) {
    feed(1);
    Message::Fields f;
    f.msg = Json("first line\nsecond line here");
    controller->handleNewMessage(Message::create(std::move(f)));
    QApplication::processEvents();
    QApplication::processEvents();
    QWidget* vp = view->viewport();
    const auto rowRect = [&](int row) { return view->visualRect(view->listModel()->index(row)); };
    MessageCard* plain = view->listModel()->card(0);
    MessageCard* tree = view->listModel()->card(1);
    ASSERT_FALSE(plain->showsTree());
    ASSERT_TRUE(tree->showsTree());
    const auto copied = [&] {
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        return QGuiApplication::clipboard()->text();
    };

    // Across lines of a plain card, then to its end with Shift.
    dragOn(vp, plain->pointOf(rowRect(0), {0, 6}), plain->pointOf(rowRect(0), {1, 6}));
    EXPECT_EQ(copied(), QStringLiteral("line\nsecond"));
    const QPoint end = plain->pointOf(rowRect(0), {1, 16});
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, end);
    EXPECT_EQ(copied(), QStringLiteral("line\nsecond line here"));
    QTest::mouseDClick(vp, Qt::LeftButton, {}, plain->pointOf(rowRect(0), {1, 9}));
    EXPECT_EQ(plain->selectedText(), QStringLiteral("line"));

    // In the tree: from a container's row to the next line, indented as shown; the drag does not
    // fold the container, and the other card's selection is gone.
    const CodeLines& lines = tree->lines();
    int header = -1;
    for (int i = 1; i < int(lines.lines.size()); ++i) {
        if (lines.lines[size_t(i)].toggle >= 0) {
            header = i;
            break;
        }
    }
    ASSERT_GT(header, 0);
    const CodeLine& next = lines.lines[size_t(header) + 1];
    dragOn(vp, tree->pointOf(rowRect(1), {header, 0}),
           tree->pointOf(rowRect(1), {header + 1, next.text.size()}));
    EXPECT_FALSE(tree->tree()->anyFolded());
    EXPECT_FALSE(plain->hasSelection());
    const int depth = lines.lines[size_t(header)].depth;
    EXPECT_EQ(copied(), QString(2 * depth, u' ') + lines.lines[size_t(header)].text + u'\n' +
                            QString(2 * next.depth, u' ') + next.text);

    // New messages above keep the selection; a plain click still folds, and folding ends it.
    feed(3, 10);
    EXPECT_TRUE(tree->hasSelection());
    const int row = view->listModel()->rowOf(tree->message().get());
    const int scrolled = view->verticalScrollBar()->value();
    QTest::mouseClick(vp, Qt::LeftButton, {}, tree->pointOf(rowRect(row), {header, 2}));
    EXPECT_TRUE(tree->tree()->anyFolded());
    EXPECT_FALSE(tree->hasSelection());
    // With nothing selected the card clicked is the one the keyboard is on: copying takes it whole.
    EXPECT_TRUE(view->isKeyboardCurrent(row));
    EXPECT_EQ(view->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(copied(), tree->message()->displayContent());
}

TEST_F(ConsoleListTest, CardsAndTheirActionsReachAKeyboardAndAssistiveTechnology) {
    feed(3);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_GE(list->childCount(), 3);
    QAccessibleInterface* first = list->child(0);
    ASSERT_TRUE(first && first->actionInterface());
    EXPECT_EQ(first->role(), QAccessible::ListItem);
    EXPECT_EQ(list->indexOfChild(first), 0);
    EXPECT_TRUE(first->text(QAccessible::Name).startsWith(QStringLiteral("api, ")));
    EXPECT_EQ(first->actionInterface()->actionNames(),
              (QStringList{QStringLiteral("Закрепить"), QStringLiteral("Копировать"),
                           QStringLiteral("Развернуть")}));

    // An action acts on its message wherever the message has moved since.
    QAccessibleInterface* oldest = list->child(2);
    const Message* oldestMessage = view->listModel()->card(2)->message().get();
    oldest->actionInterface()->doAction(QStringLiteral("Закрепить"));
    QApplication::processEvents();
    EXPECT_EQ(view->listModel()->card(0)->message().get(), oldestMessage);
    EXPECT_EQ(list->indexOfChild(oldest), 0);
    EXPECT_EQ(list->child(0), oldest);
    EXPECT_EQ(oldest->actionInterface()->actionNames().first(), QStringLiteral("Открепить"));
    // The divider under the pins reads as a separator with no action.
    ASSERT_TRUE(view->listModel()->isDivider(1));
    EXPECT_EQ(list->child(1)->role(), QAccessible::Separator);
    oldest->actionInterface()->doAction(QStringLiteral("Копировать"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), view->listModel()->card(0)->message()->displayContent());
    // "Наверх" is read after the cards while it shows.
    view->scrollToTopButton()->show();
    EXPECT_EQ(list->child(list->childCount() - 2)->object(), view->scrollToTopButton());

    // The keyboard walks the cards, shows the actions of the one it is on, and its menu acts on it.
    view->setFocus();
    ASSERT_TRUE(waitUntil([&] { return view->hasFocus(); }));
    // The "Новые" line under the pin (row 1) takes no focus: the arrows step over it.
    view->setCurrentIndex(view->listModel()->index(0));
    QTest::keyClick(view, Qt::Key_Down);
    ASSERT_EQ(view->currentIndex().row(), 2);
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(view->currentIndex().row(), 0);
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(view->currentIndex().row(), 0);
    QTest::keyClick(view, Qt::Key_Down);
    ASSERT_EQ(view->currentIndex().row(), 2);
    EXPECT_TRUE(view->isKeyboardCurrent(2));
    const Message* third = view->listModel()->card(2)->message().get();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), view->viewport()->mapToGlobal(QPoint()));
    QApplication::sendEvent(view->viewport(), &menu);
    ASSERT_TRUE(waitUntil([&] { return window.host.topLayer() != nullptr; }));
    QAbstractButton* pin = nullptr;
    for (auto* button : window.host.topLayer()->card()->findChildren<QAbstractButton*>()) {
        pin = button->text() == QStringLiteral("Закрепить") ? button : pin;
    }
    ASSERT_TRUE(pin);
    pin->click();
    EXPECT_TRUE(waitUntil([&] {
        const int row = view->listModel()->rowOf(third);
        return row >= 0 && view->listModel()->card(row)->message()->isPinned();
    }));
}

TEST_F(ConsoleListTest, TheFocusedCardPinsCopiesAndOpensFromTheKeyboard) {
    feed(3);
    view->setFocus();
    ASSERT_TRUE(waitUntil([&] { return view->hasFocus(); }));
    view->setCurrentIndex(view->listModel()->index(1));
    const MessagePtr message = view->listModel()->card(1)->message();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    const auto description = [&] {
        return list->child(view->listModel()->rowOf(message.get()))->text(QAccessible::Description);
    };
    EXPECT_EQ(description(),
              QStringLiteral("Enter — развернуть, Пробел или P — закрепить, Ctrl+C — копировать"));

    // Each key flips the pin; the keyboard stays on the message wherever its row went.
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool pinned;
    };
    const Case cases[] = {
        {"Space pins", Qt::Key_Space, Qt::NoModifier, true},
        {"P unpins", Qt::Key_P, Qt::NoModifier, false},
        {"P of the Russian layout pins", 0x0417, Qt::NoModifier, true},
        {"Ctrl+P leaves it", Qt::Key_P, Qt::ControlModifier, true},
        {"Alt+Space leaves it", Qt::Key_Space, Qt::AltModifier, true},
        {"Space unpins", Qt::Key_Space, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sent as the platform sends it: the test library has no key code for a Cyrillic letter.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers,
                        c.key == 0x0417 ? QStringLiteral("з") : QString());
        QApplication::sendEvent(view, &press);
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(message->isPinned(), c.pinned);
        EXPECT_TRUE(description().contains(c.pinned ? QStringLiteral("P — открепить")
                                                    : QStringLiteral("P — закрепить")));
        if (c.modifiers != Qt::NoModifier) {
            // The list's own handling of the key may move the keyboard on; back to the message.
            view->setCurrentIndex(view->listModel()->index(view->listModel()->rowOf(message.get())));
            continue;
        }
        EXPECT_EQ(view->currentIndex().row(), view->listModel()->rowOf(message.get()));
        EXPECT_EQ(view->currentIndex().row(), c.pinned ? 0 : 1);
    }
    EXPECT_EQ(toastsWith(QStringLiteral("Сообщение закреплено")), 2);
    EXPECT_EQ(toastsWith(QStringLiteral("Сообщение откреплено")), 2);

    // Ctrl+C copies the whole content with the button's tick; Enter opens the full-screen view.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), message->displayContent());
    EXPECT_TRUE(view->isCopied(view->listModel()->card(1)));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return window.host.topLayer() != nullptr; }));
    auto* full = qobject_cast<FullscreenView*>(window.host.topLayer()->card());
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->findChild<QPlainTextEdit*>(QStringLiteral("fullscreenText"))->toPlainText(),
              message->displayContent());
    full->findChild<QPushButton*>(QStringLiteral("fullscreenClose"))->click();
    EXPECT_TRUE(waitUntil([&] { return window.host.topLayer() == nullptr; }));

    // Without the focus the keys reach no card.
    view->clearFocus();
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_FALSE(message->isPinned());
}

TEST_F(ConsoleListTest, AMessageSentAsAnObjectShowsAsATreeAndIsFoundAndCopiedAsJson) {
    const Json sent = parseJson(std::string_view(
        R"({"level":"error","event":"payment declined","order":{"id":42,"items":[1,2.5,"x"]},"at":null})"));
    Message::Fields f;
    f.mess = sent;
    f.module = QStringLiteral("billing");
    controller->handleNewMessage(Message::create(std::move(f)));
    QApplication::processEvents();
    QApplication::processEvents();
    MessageCard* card = view->listModel()->card(0);
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->showsTree());
    EXPECT_TRUE(card->tree()->isTree());

    // Both copies are JSON with the members in the order they came.
    const auto copiedJson = [] {
        const std::optional<Json> read = tryParseJson(QGuiApplication::clipboard()->text());
        return read ? writeJson(*read)
                    : std::string("not JSON: ") + QGuiApplication::clipboard()->text().toStdString();
    };
    view->copyRow(0);
    EXPECT_EQ(copiedJson(), writeJson(sent));
    FullscreenView::show(view, card->message(), backend->clock);
    ASSERT_TRUE(waitUntil([&] { return window.host.topLayer() != nullptr; }));
    auto* full = qobject_cast<FullscreenView*>(window.host.topLayer()->card());
    ASSERT_NE(full, nullptr);
    QGuiApplication::clipboard()->clear();
    full->copy();
    EXPECT_EQ(copiedJson(), writeJson(sent));
    // Its "Скопировано" stays for two seconds of the view's timers.
    backend->clock.advance(FullscreenView::kCopiedMs - std::chrono::milliseconds(1));
    EXPECT_TRUE(full->copied());
    backend->clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(full->copied());
    full->findChild<QPushButton*>(QStringLiteral("fullscreenClose"))->click();
    EXPECT_TRUE(waitUntil([&] { return window.host.topLayer() == nullptr; }));

    // Find reads the JSON text too.
    controller->setFindQuery(QStringLiteral(R"("event":"payment)"));
    EXPECT_EQ(controller->searchMatches().size(), 1);
    controller->setFindQuery(QStringLiteral("level: error"));
    EXPECT_TRUE(controller->searchMatches().isEmpty());
}

TEST_F(ConsoleListTest, TheContextMenuCopiesAndSelectsAll) {
    Message::Fields f;
    f.msg = Json("alpha beta");
    controller->handleNewMessage(Message::create(std::move(f)));
    QApplication::processEvents();
    QApplication::processEvents();
    MessageCard* card = view->listModel()->card(0);
    const QRect rect = view->visualRect(view->listModel()->index(0));
    const auto menuEntry = [&](const QString& label) -> QAbstractButton* {
        const QPoint at = card->pointOf(rect, {0, 2});
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
        if (!waitUntil([&] { return window.host.topLayer() != nullptr; })) {
            return nullptr;
        }
        for (auto* button : window.host.topLayer()->card()->findChildren<QAbstractButton*>()) {
            if (button->text() == label) {
                return button;
            }
        }
        return nullptr;
    };

    // Nothing selected: "Копировать" is there but disabled; "Выделить всё" takes the whole text.
    QAbstractButton* copy = menuEntry(QStringLiteral("Копировать"));
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->isEnabled());
    QAbstractButton* all = nullptr;
    for (auto* button : window.host.topLayer()->card()->findChildren<QAbstractButton*>()) {
        all = button->text() == QStringLiteral("Выделить всё") ? button : all;
    }
    ASSERT_TRUE(all);
    all->click();
    EXPECT_TRUE(waitUntil([&] { return card->selectedText() == QStringLiteral("alpha beta"); }));
    ASSERT_TRUE(waitUntil([&] { return window.host.topLayer() == nullptr; }));

    QGuiApplication::clipboard()->clear();
    copy = menuEntry(QStringLiteral("Копировать"));
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->isEnabled());
    copy->click();
    EXPECT_TRUE(
        waitUntil([&] { return QGuiApplication::clipboard()->text() == QStringLiteral("alpha beta"); }));
    ASSERT_TRUE(waitUntil([&] { return window.host.topLayer() == nullptr; }));
}

// Rows are laid out at an estimate until they come on screen: only the rows on screen have
// cards, and a row that comes on screen has its card, and its real height, before it is painted.
TEST_F(ConsoleListTest, OnlyTheRowsOnScreenHaveCards) {
    MessageListModel* model = view->listModel();
    // JSON-looking text that does not read: the estimate takes it for a tree, the card does not.
    for (int i = 0; i < 200; ++i) {
        if (i % 3 == 0) {
            Message::Fields f;
            f.msg = Json("{ not json " + std::to_string(i) + " }");
            controller->handleNewMessage(Message::create(std::move(f)));
        } else {
            controller->handleNewMessage(jsonMessage(i));
        }
    }
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(model->rowCount(), 200);
    const auto made = [&] {
        int n = 0;
        for (int row = 0; row < model->rowCount(); ++row) {
            n += model->madeCard(row) ? 1 : 0;
        }
        return n;
    };
    // Each row on screen has its card, at the card's height, edge to edge with the next.
    const auto shownAsMade = [&]() -> testing::AssertionResult {
        const int width = view->viewport()->width();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QRect rect = view->visualRect(model->index(row));
            if (rect.bottom() < 0 || rect.top() >= view->viewport()->height()) {
                continue;
            }
            if (!model->madeCard(row)) {
                return testing::AssertionFailure() << "row " << row << " has no card";
            }
            if (rect.height() != model->madeCard(row)->height(width)) {
                return testing::AssertionFailure() << "row " << row << " is laid out at " << rect.height();
            }
            if (row + 1 < model->rowCount() &&
                view->visualRect(model->index(row + 1)).top() != rect.bottom() + 1) {
                return testing::AssertionFailure() << "a gap or an overlap below row " << row;
            }
        }
        return testing::AssertionSuccess();
    };
    EXPECT_TRUE(shownAsMade());
    EXPECT_LT(made(), 12);
    for (const int value : {9000, 9200, 20000}) {
        view->verticalScrollBar()->setValue(value);
        QApplication::processEvents();
        EXPECT_TRUE(shownAsMade()) << value;
    }
    EXPECT_LT(made(), 40);
    // Rows cut from the history, made or not, leave without harm.
    feed(400, 1000);
    EXPECT_EQ(model->rowCount(), 500);
    EXPECT_TRUE(shownAsMade());
}

// Only the cards on screen keep their content (their lines and tree), and the history counts
// what they keep. A card that leaves comes back with its folds, its selection and its height; a
// find text that came meanwhile opens the fold that hides a match once the card is back.
TEST_F(ConsoleListTest, ACardThatLeavesTheScreenComesBackAsItLeft) {
    feed(30);
    MessageListModel* model = view->listModel();
    const auto withContent = [&] {
        int n = 0;
        qint64 bytes = 0;
        for (int row = 0; row < model->rowCount(); ++row) {
            if (MessageCard* c = model->madeCard(row); c && c->hasContent()) {
                ++n;
                bytes += c->contentBytes();
            }
        }
        return std::pair{n, bytes};
    };
    const auto laidOutAt = [&](int row) { return view->visualRect(model->index(row)).height(); };
    const auto scrollTo = [&](int value) {
        view->verticalScrollBar()->setValue(value);
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
        }
    };
    MessageCard* card = model->card(0);
    const int width = view->viewport()->width();
    const int open = card->height(width);
    view->toggleFold(0, 2); // "b": [1, 2, 3]
    card->selectAll();
    const QString selected = card->selectedText();
    const QSet<QString> folds = card->tree()->collapsed();
    const int folded = card->height(width);
    ASSERT_LT(folded, open);

    scrollTo(view->verticalScrollBar()->maximum());
    EXPECT_FALSE(card->hasContent());
    const auto [shown, kept] = withContent();
    EXPECT_GT(shown, 0);
    EXPECT_LE(shown, 5);
    EXPECT_EQ(controller->history().shownBytes(), kept);

    scrollTo(0);
    ASSERT_EQ(model->madeCard(0), card);
    EXPECT_TRUE(card->hasContent());
    EXPECT_EQ(card->tree()->collapsed(), folds);
    EXPECT_EQ(card->selectedText(), selected);
    EXPECT_EQ(laidOutAt(0), folded);

    scrollTo(view->verticalScrollBar()->maximum());
    ASSERT_FALSE(card->hasContent());
    // Only the folded list holds a "3" in this card: the find brings the card back, open.
    controller->openSearchPanel();
    controller->setFindQuery(QStringLiteral("3"));
    ASSERT_TRUE(waitUntil([&] {
        QApplication::processEvents();
        return !view->isScrolling();
    }));
    scrollTo(0);
    EXPECT_TRUE(card->tree()->collapsed().isEmpty());
    EXPECT_EQ(card->height(width), open);
    EXPECT_EQ(laidOutAt(0), open);
}

// While the user reads further down, new rows entering above repaint nothing of what is on
// screen; at the top they show at once.
TEST_F(ConsoleListTest, NewRowsAboveTheOneBeingReadRepaintNothing) {
    // Under a flood the list repaints rows at most once a frame, on its own timers: here on the
    // test's clock. Outlives the list, which goes in the fixture's tear-down.
    static ManualClock clock;
    view = new MessageListView(controller.get(), nullptr, MessageListTime{&clock, &clock});
    window.host.setPage(view);
    const auto settle = [] {
        clock.advance(std::chrono::milliseconds(100));
        processPendingEvents();
    };
    // Under the history's limit: the cut's notice would be painted over the list.
    feed(150);
    view->verticalScrollBar()->setValue(2400);
    settle();
    ASSERT_FALSE(controller->isAtTop());
    struct Painted : QObject {
        QRegion region;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                region += static_cast<QPaintEvent*>(event)->region();
            }
            return false;
        }
    } painted;
    view->viewport()->installEventFilter(&painted);
    // Qt paints what was asked for on a timer of its own. A pixel asked for last is painted
    // with everything asked for before it: once it is, nothing is left waiting.
    const QRect probe(0, view->viewport()->height() - 1, 1, 1);
    const auto flushPaints = [&] {
        view->viewport()->update(probe);
        return waitUntil([&] { return painted.region.contains(probe.topLeft()); });
    };
    ASSERT_TRUE(flushPaints());
    painted.region = {};

    const int first = view->firstVisibleRow();
    const Message* anchor = view->listModel()->message(first).get();
    const int top = topOf(anchor);
    for (int turn = 0; turn < 5; ++turn) {
        feed(16, 1000 + turn * 16);
    }
    settle();
    ASSERT_TRUE(flushPaints());
    EXPECT_EQ(view->listModel()->rowCount(), 230);
    EXPECT_LE(std::abs(topOf(anchor) - top), 1);
    EXPECT_TRUE((painted.region - probe).isEmpty()) << painted.region.boundingRect().height();

    view->verticalScrollBar()->setValue(0);
    settle();
    ASSERT_TRUE(flushPaints());
    painted.region = {};
    feed(3, 2000);
    settle();
    EXPECT_EQ(seqAt(0), 2002);
    const QPoint newest = view->visualRect(view->listModel()->index(0)).center();
    EXPECT_TRUE(waitUntil([&] { return painted.region.contains(newest); }));
    view->viewport()->removeEventFilter(&painted);
}

// The fades and the "copied" tick run on the list's clock and timers.
TEST_F(ConsoleListTest, TheFadeAndTheCopiedTickRunOnTheListsTime) {
    // Outlives the list, which goes in the fixture's tear-down.
    static ManualClock clock;
    view = new MessageListView(controller.get(), nullptr, MessageListTime{&clock, &clock});
    window.host.setPage(view);
    feed(3);
    MessageCard* card = view->listModel()->card(0);
    view->copyRow(0);
    EXPECT_TRUE(view->isCopied(card));
    clock.advance(std::chrono::milliseconds(1399));
    EXPECT_TRUE(view->isCopied(card));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(view->isCopied(card));

    const QPoint at = view->visualRect(view->listModel()->index(0)).center();
    QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, {}, {});
    QApplication::sendEvent(view->viewport(), &move);
    ASSERT_EQ(view->hoveredRow(), 0);
    EXPECT_EQ(view->actionsOpacity(0), 0.0);
    clock.advance(std::chrono::milliseconds(MessageListView::kActionFadeMs / 2));
    EXPECT_NEAR(view->actionsOpacity(0), 0.5, 0.01);
    clock.advance(std::chrono::milliseconds(MessageListView::kActionFadeMs));
    EXPECT_EQ(view->actionsOpacity(0), 1.0);
}

} // namespace
