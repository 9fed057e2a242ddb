/*
 * Exercises a modal form dialog from opening to result: validation, announced errors, the busy
 * state, cancelling, keyboard use and closing during a pending submit. The dialog tests start
 * showNameForm into a shared Flow, take the open form from the host's top layer, act on it, then
 * wait for the flow to finish and look at its value. An empty value means the dialog was
 * cancelled. Where a submit has to stay pending, a Gate suspends the submit coroutine until the
 * test releases it. The last test leaves the dialog out and checks text fields placed straight on
 * the page.
 */
#include "platform/errors/user_text_error.h"
#include "support/event_loop.h"
#include "support/ui/overlay_window.h"
#include "widgets/app_accessible.h"
#include "widgets/app_form_dialog.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_progress_ring.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <coroutine>
#include <memory>
#include <stdexcept>

using namespace velmora;
using velmora::test::Flow;
using velmora::test::start;
using velmora::test::waitUntil;

namespace {

// An answer the test gives to a submit step that waits for it (a request in flight).
struct Gate {
    // The suspended submit step, or null when none is waiting. There is room for one handle, so a
    // gate serves one waiting submit at a time.
    std::coroutine_handle<> waiter;
    bool opened = false;
    // Read by the submit step after it resumes: empty lets the submit succeed, other text is
    // thrown as its error.
    QString failure;
    int waits = 0;

    // Clears the opened flag before handing out the awaiter, so each wait needs a release of its
    // own: one given before this call does not count, and a second submit on the same gate
    // suspends again.
    auto wait() {
        struct Awaiter {
            Gate* gate;
            bool await_ready() const noexcept { return gate->opened; }
            void await_suspend(std::coroutine_handle<> h) noexcept { gate->waiter = h; }
            void await_resume() const noexcept {}
        };
        ++waits;
        opened = false;
        return Awaiter{this};
    }
    // Stores the failure before resuming, because the submit step reads it as soon as it
    // continues. The resume runs inside this call, so the code after the co_await has already gone
    // on when release returns.
    void release(QString failureText = {}) {
        failure = std::move(failureText);
        opened = true;
        // Emptying the handle first keeps a later release from resuming the same coroutine twice,
        // and leaves the slot free should the resumed code wait again.
        if (auto h = std::exchange(waiter, {})) {
            h.resume();
        }
    }
};

// Returns the message for a refused name and an empty string for an accepted one. Lengths from 2
// to 60 pass, so 1 and 61 are refused. The caller trims first: " a " arrives here as "a", has size
// 1 and is too short.
QString nameError(const QString& name) {
    if (name.size() < 2) {
        return QStringLiteral("Минимум 2 символа");
    }
    return name.size() > 60 ? QStringLiteral("Максимум 60 символов") : QString();
}

AppFormDialogOptions nameOptions() {
    return {.title = QStringLiteral("Новая коллаборация"),
            .message = QStringLiteral("События, отправленные с ключом коллаборации, увидят все участники."),
            .submitLabel = QStringLiteral("Создать")};
}

// A form of one name field, validated on submit; with a gate the submit then waits for it and
// fails with the gate's failure text.
QCoro::Task<std::optional<QString>> showNameForm(QWidget* context, std::shared_ptr<Gate> gate = {},
                                                 int* submits = nullptr) {
    // The builder adds the fields and returns the submit step. The order of the addField calls is
    // the order of form.fields(), which the tests rely on: index 0 is the name, index 1 the
    // description.
    return showFormDialog<QString>(context, nameOptions(), [gate, submits](AppFormDialog& form) {
        AppTextField* name = form.addField({.label = QStringLiteral("Название"),
                                            .placeholder = QStringLiteral("Например, QA Team"),
                                            .maxLength = 60});
        form.addField({.label = QStringLiteral("Описание"), .kind = AppTextFieldKind::multiLine});
        // The submit step has three outcomes: nullopt keeps the dialog open, a text completes it
        // with that text, and a thrown UserTextError shows its message in the form and leaves it
        // open for another try.
        return [name, gate, submits]() -> QCoro::Task<std::optional<QString>> {
            // Counted before validation, so a refused attempt counts too, and a count of 0 proves
            // that the step never ran.
            if (submits) {
                ++*submits;
            }
            // The text is copied before the wait and the field is not touched after it. A submit
            // resumed once the dialog has closed therefore does not reach for a widget that may be
            // gone.
            const QString text = name->text().trimmed();
            if (const QString error = nameError(text); !error.isEmpty()) {
                name->setError(error);
                co_return std::nullopt;
            }
            if (gate) {
                co_await gate->wait();
                if (!gate->failure.isEmpty()) {
                    throw UserTextError(gate->failure);
                }
            }
            co_return text;
        };
    });
}

// Gives null both when no layer is open and when the top layer's card is some other widget, so the
// callers assert on it before using the form.
AppFormDialog* openForm(test::OverlayWindow& w) {
    return w.host.topLayer() ? qobject_cast<AppFormDialog*>(w.host.topLayer()->card()) : nullptr;
}

QString spokenName(QWidget* w) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Name) : QString();
}

// Sends key events instead of setting the text, so the input takes the path a user's typing takes,
// length limit included. It goes through edit(), so it is meant for single-line fields.
void type(AppTextField* field, const QString& text) {
    field->edit()->clear();
    QTest::keyClicks(field->edit(), text);
}

// Takes one form through refused and accepted input in turn. The flow must stay unfinished until
// the last Enter, so pending events are processed before each check that it is not done; otherwise
// a late completion could be missed.
TEST(FormDialog, ValidatesOnSubmitAndShowsTheMessageUnderTheField) {
    test::OverlayWindow w;
    auto flow = std::make_shared<Flow<QString>>();
    start(flow, showNameForm(w.host.page()));
    AppFormDialog* form = openForm(w);
    ASSERT_TRUE(form);
    AppTextField* name = form->fields().first();

    // By the button and by Enter in the field: the error shows inline and the dialog stays.
    type(name, QStringLiteral(" a "));
    QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    EXPECT_EQ(name->error(), QStringLiteral("Минимум 2 символа"));
    EXPECT_TRUE(name->findChild<QLabel*>(QStringLiteral("fieldError"))->isVisible());
    EXPECT_TRUE(name->edit()->property("error").toBool());
    EXPECT_EQ(name->edit()->accessibleDescription(), QStringLiteral("Минимум 2 символа"));
    // Clears the error of the button click by hand, so that the message found below can only come
    // from the Enter key.
    name->setError(QString());
    name->edit()->setFocus();
    QTest::keyClick(name->edit(), Qt::Key_Return);
    EXPECT_EQ(name->error(), QStringLiteral("Минимум 2 символа"));
    test::processPendingEvents();
    EXPECT_FALSE(flow->done);
    // Trimming applies to the submitted value alone; the field keeps the spaces as typed.
    EXPECT_EQ(name->text(), QStringLiteral(" a "));

    // The field takes no 61st character.
    type(name, QString(61, QLatin1Char('x')));
    EXPECT_EQ(name->text().size(), 60);

    // Enter in the multi-line field makes a new line and does not submit.
    auto* notes = form->fields().at(1)->plainEdit();
    type(name, QStringLiteral("  QA Team  "));
    notes->setFocus();
    QTest::keyClick(notes, Qt::Key_Return);
    test::processPendingEvents();
    EXPECT_FALSE(flow->done);
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("\n"));

    // A valid name submitted with Enter completes with it; the old error was cleared first.
    QTest::keyClick(name->edit(), Qt::Key_Enter);
    EXPECT_FALSE(name->hasError());
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_EQ(flow->value, QStringLiteral("QA Team"));
    EXPECT_TRUE(w.host.openLayers().isEmpty());
}

// Collects the labels handed to the announcement observer and counts them: the refused submit
// makes one, the refusal of the description field a second, and the count must then stay at 2.
TEST(FormDialog, ARefusalIsAnnouncedAsAnAlertAndDescribesTheField) {
    QList<QLabel*> announced;
    AppAccessible::setAnnounceObserverForTesting([&](QLabel* alert) { announced.append(alert); });
    test::OverlayWindow w;
    auto flow = std::make_shared<Flow<QString>>();
    start(flow, showNameForm(w.host.page()));
    AppFormDialog* form = openForm(w);
    ASSERT_TRUE(form);
    AppTextField* name = form->fields().first();

    // Typed through the accessibility interface, refused on submit as a typed text is.
    QAccessibleInterface* input = QAccessible::queryAccessibleInterface(name->edit());
    ASSERT_TRUE(input && input->editableTextInterface());
    input->editableTextInterface()->insertText(0, QStringLiteral("a"));
    form->submit();
    ASSERT_EQ(announced.size(), 1);
    QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(announced.first());
    EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
    EXPECT_EQ(alert->text(QAccessible::Name), QStringLiteral("Минимум 2 символа"));
    EXPECT_FALSE(alert->state().invisible);
    EXPECT_EQ(input->text(QAccessible::Description), QStringLiteral("Минимум 2 символа"));

    // A message kept for a toast reaches the labelled field of the open form, and only there.
    EXPECT_TRUE(AppFormDialog::refuseField(w.host.page(), QStringLiteral("Описание"),
                                           QStringLiteral("Описание обязательно")));
    EXPECT_EQ(form->fields().at(1)->error(), QStringLiteral("Описание обязательно"));
    EXPECT_EQ(form->focusWidget(), form->fields().at(1)->plainEdit());
    EXPECT_EQ(announced.size(), 2);
    // The form has no field with this label, so the call reports false and the caller still has
    // the message to show elsewhere.
    EXPECT_FALSE(AppFormDialog::refuseField(w.host.page(), QStringLiteral("Ключ"), QStringLiteral("x")));
    // The same refusal again is not said twice; a text set as the value is taken.
    name->setError(QStringLiteral("Минимум 2 символа"));
    EXPECT_EQ(announced.size(), 2);
    input->setText(QAccessible::Value, QStringLiteral("QA Team"));
    form->submit();
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_EQ(flow->value, QStringLiteral("QA Team"));
    // The observer outlives this test unless it is replaced, and it holds a reference to the local
    // list, so it is taken off before that list goes out of scope.
    AppAccessible::setAnnounceObserverForTesting({});
}

// Holds the first submit at the gate to inspect the busy form, fails it, then submits again and
// lets it succeed. The checks right after each release need no waiting, since the gate resumes the
// submit step directly.
TEST(FormDialog, BusyWhileAnAsynchronousSubmitRuns) {
    test::OverlayWindow w;
    auto gate = std::make_shared<Gate>();
    int submits = 0;
    auto flow = std::make_shared<Flow<QString>>();
    start(flow, showNameForm(w.host.page(), gate, &submits));
    AppFormDialog* form = openForm(w);
    ASSERT_TRUE(form);
    AppTextField* name = form->fields().first();
    type(name, QStringLiteral("QA Team"));
    test::processPendingEvents();
    // Taken after pending events have run, so that it is the settled width; the busy button, with
    // its ring, must keep it.
    const int buttonWidth = form->submitButton()->width();
    QTest::mouseClick(form->submitButton(), Qt::LeftButton);

    auto* ring = form->submitButton()->findChild<AppProgressRing*>();
    ASSERT_TRUE(ring);
    EXPECT_TRUE(form->isBusy());
    EXPECT_FALSE(form->submitButton()->isEnabled());
    EXPECT_TRUE(ring->isVisible());
    EXPECT_TRUE(name->edit()->isReadOnly());
    EXPECT_EQ(spokenName(form->submitButton()), QStringLiteral("Создать"));
    test::processPendingEvents();
    EXPECT_EQ(form->submitButton()->width(), buttonWidth);
    // The disabled button's focus waits in the field, not on the close button.
    EXPECT_EQ(form->focusWidget(), name->edit());
    // Enter while busy starts no second submit.
    QTest::keyClick(name->edit(), Qt::Key_Return);
    EXPECT_EQ(submits, 1);

    // A failure shows inline; the dialog stays with the typed input and can be submitted again.
    gate->release(QStringLiteral("Не удалось создать коллаборацию"));
    EXPECT_FALSE(form->isBusy());
    EXPECT_EQ(form->failureText(), QStringLiteral("Не удалось создать коллаборацию"));
    EXPECT_TRUE(form->submitButton()->isEnabled());
    EXPECT_EQ(form->submitButton()->text(), QStringLiteral("Создать"));
    EXPECT_FALSE(ring->isVisible());
    EXPECT_FALSE(name->edit()->isReadOnly());
    EXPECT_EQ(name->text(), QStringLiteral("QA Team"));
    EXPECT_EQ(form->focusWidget(), form->submitButton());
    test::processPendingEvents();
    EXPECT_FALSE(flow->done);

    QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    // The two clicks make 2; the Enter pressed while busy added nothing.
    EXPECT_EQ(submits, 2);
    EXPECT_TRUE(form->failureText().isEmpty());
    // Called without a text, this overwrites the earlier failure with an empty one, so the second
    // submit does not throw.
    gate->release();
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_EQ(flow->value, QStringLiteral("QA Team"));
}

TEST(FormDialog, EveryWayOfCancellingCompletesWithNothing) {
    const char* const ways[] = {"cancel button", "close button", "escape", "click outside",
                                "window closes dialogs"};
    // Copying into a std::string makes the comparisons below compare characters; on the char
    // pointers they would compare addresses.
    for (const std::string how : ways) {
        test::OverlayWindow w;
        int submits = 0;
        auto flow = std::make_shared<Flow<QString>>();
        start(flow, showNameForm(w.host.page(), {}, &submits));
        AppFormDialog* form = openForm(w);
        ASSERT_TRUE(form) << how;
        // The name is a valid one, so a submit triggered by mistake would complete with a value
        // and raise the count instead of being refused unnoticed.
        type(form->fields().first(), QStringLiteral("QA Team"));
        if (how == "cancel button") {
            QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
        } else if (how == "close button") {
            QTest::mouseClick(form->closeButton(), Qt::LeftButton);
        } else if (how == "escape") {
            QTest::keyClick(form->fields().first()->edit(), Qt::Key_Escape);
        } else if (how == "click outside") {
            // A point near the layer's corner, sent to the layer itself and not to the card.
            QTest::mouseClick(w.host.topLayer(), Qt::LeftButton, {}, QPoint(5, 5));
        } else {
            w.host.closeAllLayers();
        }
        ASSERT_TRUE(waitUntil([&] { return flow->done; })) << how;
        EXPECT_FALSE(flow->value.has_value()) << how;
        EXPECT_EQ(submits, 0) << how;
    }
}

// Covers two ways of losing the dialog during a submit: Escape with the window still there, and
// the window itself destroyed. The gate and the flow are created outside the inner scope because
// both are used after the window has gone.
TEST(FormDialog, ClosedWhileASubmitIsPending) {
    for (const bool windowGoes : {false, true}) {
        auto gate = std::make_shared<Gate>();
        auto flow = std::make_shared<Flow<QString>>();
        {
            test::OverlayWindow w;
            start(flow, showNameForm(w.host.page(), gate));
            AppFormDialog* form = openForm(w);
            ASSERT_TRUE(form);
            type(form->fields().first(), QStringLiteral("QA Team"));
            QTest::mouseClick(form->submitButton(), Qt::LeftButton);
            ASSERT_TRUE(form->isBusy());
            if (!windowGoes) {
                QTest::keyClick(form->fields().first()->edit(), Qt::Key_Escape);
                ASSERT_TRUE(waitUntil([&] { return flow->done; }));
                // The dialog is gone before the request comes back.
                test::processPendingEvents();
                gate->release();
                test::processPendingEvents();
            }
        }
        ASSERT_TRUE(waitUntil([&] { return flow->done; })) << windowGoes;
        EXPECT_FALSE(flow->value.has_value()) << windowGoes;
        // The late answer lands on nothing.
        gate->release(QStringLiteral("поздно"));
        test::processPendingEvents();
    }
}

TEST(FormDialog, WorksFromTheKeyboard) {
    test::OverlayWindow w;
    auto flow = std::make_shared<Flow<QString>>();
    start(flow, showNameForm(w.host.page()));
    AppFormDialog* form = openForm(w);
    ASSERT_TRUE(form);
    test::processPendingEvents();
    QWidget* name = form->fields().at(0)->input();
    QWidget* notes = form->fields().at(1)->input();
    EXPECT_EQ(QApplication::focusWidget(), name);
    // What a screen reader is told.
    EXPECT_EQ(spokenName(name), QStringLiteral("Название"));
    EXPECT_EQ(spokenName(form->cancelButton()), QStringLiteral("Отмена"));
    EXPECT_EQ(spokenName(form->submitButton()), QStringLiteral("Создать"));
    EXPECT_EQ(spokenName(form->closeButton()), QStringLiteral("Закрыть"));

    // Tab goes through the fields, the buttons and the close button, and round again.
    const QList<QWidget*> order{notes, form->cancelButton(), form->submitButton(), form->closeButton(), name};
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << spokenName(next).toStdString();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), form->closeButton());

    // A focused button shows it.
    form->cancelButton()->setFocus();
    auto* ring = form->findChild<QWidget*>(QStringLiteral("focusRing"));
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isVisible());
    // The button's position is mapped into the form's coordinates, since its own geometry is
    // relative to its direct parent.
    EXPECT_TRUE(ring->geometry().contains(
        QRect(form->cancelButton()->mapTo(form, QPoint(0, 0)), form->cancelButton()->size())));
    name->setFocus();
    EXPECT_FALSE(ring->isVisible());

    // Enter on the focused cancel button cancels.
    form->cancelButton()->setFocus();
    QTest::keyClick(form->cancelButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_FALSE(flow->value.has_value());
}

TEST(AppTextField, KindsAndTheInlineError) {
    test::OverlayWindow w;
    auto* page = w.host.page();

    // The fields live on the stack but have the page as parent. Declared after the window, they
    // are destroyed before it and leave the page's child list, so the page does not delete them a
    // second time.
    AppTextField password({.label = QStringLiteral("Пароль"), .kind = AppTextFieldKind::password}, page);
    ASSERT_TRUE(password.visibilityAction());
    EXPECT_EQ(password.edit()->echoMode(), QLineEdit::Password);
    password.visibilityAction()->trigger();
    EXPECT_EQ(password.edit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(password.visibilityAction()->toolTip(), QStringLiteral("Скрыть пароль"));

    AppTextField code(
        {.label = QStringLiteral("Тело"), .monospace = true, .accessibleName = QStringLiteral("JSON")}, page);
    EXPECT_EQ(code.edit()->font().family(), QStringLiteral("Fira Code"));
    // An explicit accessible name wins over the visible label.
    EXPECT_EQ(spokenName(code.edit()), QStringLiteral("JSON"));
    EXPECT_FALSE(code.visibilityAction());

    // A multi-line field starts one line high and grows to its limit, then scrolls.
    AppTextField link(
        {.label = QStringLiteral("Ссылка или код приглашения"), .kind = AppTextFieldKind::multiLine}, page);
    link.resize(300, link.sizeHint().height());
    link.show();
    test::processPendingEvents();
    QPlainTextEdit* edit = link.plainEdit();
    const int oneLine = edit->height();
    link.setText(QStringLiteral("a\nb"));
    test::processPendingEvents();
    const int twoLines = edit->height();
    EXPECT_GT(twoLines, oneLine);
    link.setText(QStringLiteral("a\nb\nc\nd\ne"));
    test::processPendingEvents();
    const int limit = edit->height();
    // The second line and the growth to the limit add the same height, so the limit is three
    // lines. If a line took 20 pixels, the heights would be h, h + 20 and h + 40; of the five
    // lines set here, two are left to scrolling.
    EXPECT_EQ(limit - twoLines, twoLines - oneLine);
    EXPECT_GT(edit->verticalScrollBar()->maximum(), 0);
    link.setText(QString());
    test::processPendingEvents();
    EXPECT_EQ(edit->height(), oneLine);
    EXPECT_EQ(edit->verticalScrollBar()->maximum(), 0);

    link.setError(QStringLiteral("Вставьте ссылку"));
    EXPECT_TRUE(link.findChild<QLabel*>(QStringLiteral("fieldError"))->isVisible());
    // The error state is also kept as a dynamic property on the inner edit, and must be switched
    // off together with the label when the error text is emptied.
    EXPECT_TRUE(edit->property("error").toBool());
    link.setError(QString());
    EXPECT_FALSE(link.findChild<QLabel*>(QStringLiteral("fieldError"))->isVisible());
    EXPECT_FALSE(edit->property("error").toBool());
}

} // namespace
