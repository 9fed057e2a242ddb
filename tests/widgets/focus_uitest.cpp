#include "components/main_screen/main_screen_top_bar.h"
#include "support/event_loop.h"
#include "support/ui/overlay_window.h"
#include "widgets/app_action_menu.h"
#include "widgets/app_button_style.h"
#include "widgets/app_combo_box.h"
#include "widgets/app_dialog.h"
#include "widgets/app_focus.h"
#include "widgets/app_modal.h"
#include "widgets/app_switch.h"
#include "widgets/app_text_field.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace velmora;
using velmora::test::processPendingEvents;
using velmora::test::waitUntil;

namespace {

using Window = test::OverlayWindow;

QPushButton* namedButton(const QString& name, QWidget* parent = nullptr) {
    auto* b = new QPushButton(name, parent);
    b->setObjectName(name);
    return b;
}

// A page as the screens build theirs: a toolbar part that is built again from scratch whenever
// what it shows changes, and a field after it.
struct RebuiltPage {
    QWidget* page = new QWidget;
    QVBoxLayout* slot = nullptr;
    QWidget* toolbar = nullptr;
    QLineEdit* field = new QLineEdit;

    explicit RebuiltPage(const QStringList& buttons) {
        auto* column = new QVBoxLayout(page);
        auto* host = new QWidget;
        slot = new QVBoxLayout(host);
        column->addWidget(host);
        field->setObjectName(QStringLiteral("field"));
        column->addWidget(field);
        build(buttons);
    }
    // The old part hidden at once and deleted later, the new one in its place.
    void build(const QStringList& buttons) {
        if (toolbar) {
            slot->removeWidget(toolbar);
            toolbar->hide();
            toolbar->deleteLater();
        }
        toolbar = new QWidget;
        auto* row = new QHBoxLayout(toolbar);
        for (const QString& name : buttons) {
            row->addWidget(namedButton(name));
        }
        slot->addWidget(toolbar);
        toolbar->show();
    }
    QPushButton* button(const QString& name) const { return toolbar->findChild<QPushButton*>(name); }
};

auto formDialog() {
    return [](ModalController<bool> controller) -> QWidget* {
        auto* body = new QLineEdit;
        body->setObjectName(QStringLiteral("dialogField"));
        auto* save = namedButton(QStringLiteral("Сохранить"));
        QObject::connect(save, &QPushButton::clicked, save, [controller] { controller.complete(true); });
        return new AppDialog({.title = QStringLiteral("Новый проект"),
                              .body = body,
                              .icon = AppIcons::add,
                              .actions = save,
                              .maxWidth = 520,
                              .closeAction = [controller] { controller.dismiss(); }});
    };
}

// A dialog that closes gives the focus back to the control that opened it; when the answer
// rebuilds that control's part, to the control built in its place; when the control is gone
// for good, to its neighbour in the Tab order. Closed by its button or by Escape.
TEST(FocusGivenBack, ToTheOpenerItsStandInOrItsNeighbour) {
    const QStringList buttons{QStringLiteral("Проект"), QStringLiteral("Коллекция"),
                              QStringLiteral("Удалить")};
    struct Case {
        const char* name;
        bool escape;
        QStringList after; // the part's buttons once the answer is in; empty: not rebuilt
        const char* focused;
        bool sameWidget;
    };
    const Case cases[] = {
        {"kept", false, {}, "Коллекция", true},
        {"kept, Escape", true, {}, "Коллекция", true},
        {"rebuilt", false, buttons, "Коллекция", false},
        {"rebuilt after Escape", true, buttons, "Коллекция", false},
        {"gone", false, {QStringLiteral("Проект"), QStringLiteral("Удалить")}, "Удалить", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        RebuiltPage page(buttons);
        w.host.setPage(page.page);
        QApplication::setActiveWindow(&w.host);
        QPointer<QPushButton> opener = page.button(QStringLiteral("Коллекция"));
        opener->setFocus();
        ASSERT_TRUE(waitUntil([&] { return opener->hasFocus(); }));

        bool answered = false;
        async::detach([](QWidget* context, RebuiltPage* p, QStringList after, bool* done) -> QCoro::Task<> {
            co_await showModal<bool>(context, formDialog());
            // What the screens do with an answer: the part is built again.
            if (!after.isEmpty()) {
                p->build(after);
            }
            *done = true;
        }(page.page, &page, c.after, &answered));
        ModalLayer* layer = w.host.topLayer();
        ASSERT_TRUE(layer);
        auto* field = layer->findChild<QLineEdit*>(QStringLiteral("dialogField"));
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
        if (c.escape) {
            QTest::keyClick(field, Qt::Key_Escape);
        } else {
            QTest::mouseClick(layer->findChild<QPushButton*>(QStringLiteral("Сохранить")), Qt::LeftButton);
        }
        ASSERT_TRUE(waitUntil([&] { return answered; }));
        processPendingEvents();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->objectName(), QString::fromUtf8(c.focused));
        EXPECT_TRUE(focused->isVisible());
        EXPECT_EQ(focused == opener.data(), c.sameWidget);
    }
}

// Once the user, or the program itself, moves the focus on, a later rebuild of the part leaves it
// where they put it: also when the rebuild has begun and the stand-in is still to come.
TEST(FocusGivenBack, EndsWhenTheFocusIsMovedOn) {
    struct Case {
        const char* name;
        bool rebuildFirst;
        bool byKey;
    };
    const Case cases[] = {
        {"the user's Tab", false, true},
        {"the program, before a rebuild", false, false},
        {"the program, while the part is rebuilt", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        RebuiltPage page({QStringLiteral("Проект")});
        auto* note = new QLineEdit;
        static_cast<QVBoxLayout*>(page.page->layout())->addWidget(note);
        w.host.setPage(page.page);
        QApplication::setActiveWindow(&w.host);
        QPushButton* opener = page.button(QStringLiteral("Проект"));
        opener->setFocus();
        ASSERT_TRUE(AppFocus::giveBack(FocusSpot::of(opener)));
        if (c.rebuildFirst) {
            page.build({QStringLiteral("Проект")});
        }
        QWidget* moved = note;
        if (c.byKey) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            moved = QApplication::focusWidget();
            ASSERT_NE(moved, opener);
        } else {
            // Somewhere other than where Qt moved it from a control that went.
            if (QApplication::focusWidget() == note) {
                moved = page.field;
            }
            moved->setFocus();
        }
        ASSERT_TRUE(moved->hasFocus());
        page.build({QStringLiteral("Проект")});
        processPendingEvents();
        EXPECT_TRUE(moved->hasFocus());
    }
}

// In a row of controls that look alike (same kind, name and text), the focus goes back to the one
// that stands where the focused one stood, not to the first of them.
TEST(FocusGivenBack, ToTheLookAlikeThatStandsWhereTheFocusedOneStood) {
    const QString copy = QStringLiteral("Копировать");
    const QStringList row{copy, copy, copy, copy};
    for (const int at : {0, 2, 3}) {
        SCOPED_TRACE(at);
        Window w;
        RebuiltPage page(row);
        w.host.setPage(page.page);
        QApplication::setActiveWindow(&w.host);
        const QList<QPushButton*> before = page.toolbar->findChildren<QPushButton*>();
        before[at]->setFocus();
        ASSERT_TRUE(waitUntil([&] { return before[at]->hasFocus(); }));
        const FocusSpot spot = FocusSpot::current(&w.host);
        page.build(row);
        processPendingEvents();
        AppFocus::giveBack(spot);
        processPendingEvents();
        const QList<QPushButton*> after = page.toolbar->findChildren<QPushButton*>();
        ASSERT_EQ(after.size(), row.size());
        EXPECT_TRUE(after[at]->hasFocus())
            << "focus on the button at "
            << after.indexOf(qobject_cast<QPushButton*>(QApplication::focusWidget()));
    }
}

// A part made after the rest (rebuilt, or opened later) takes its place in the Tab order by
// where its layout puts it, scroll areas and compound fields included.
TEST(AppFocus, TabOrderFollowsTheLayout) {
    Window w;
    RebuiltPage page({QStringLiteral("a1"), QStringLiteral("a2")});
    auto* scroll = new QScrollArea;
    auto* inner = new QWidget;
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->addWidget(namedButton(QStringLiteral("s1")));
    innerColumn->addWidget(namedButton(QStringLiteral("s2")));
    scroll->setWidget(inner);
    scroll->setWidgetResizable(true);
    scroll->setObjectName(QStringLiteral("scroll"));
    scroll->setFocusPolicy(Qt::NoFocus);
    static_cast<QVBoxLayout*>(page.page->layout())->addWidget(scroll);
    auto* search =
        new AppTextField({.placeholder = QStringLiteral("Поиск"), .accessibleName = QStringLiteral("Поиск")});
    static_cast<QVBoxLayout*>(page.page->layout())->addWidget(search);
    w.host.setPage(page.page);
    // Made last: without the ordering they would come after everything else.
    page.build({QStringLiteral("b1"), QStringLiteral("b2")});
    AppFocus::orderTabsAsLaidOut(page.page);

    QStringList order;
    QWidget* first = page.button(QStringLiteral("b1"));
    for (QWidget* at = first; order.size() < 6; at = at->nextInFocusChain()) {
        if (page.page->isAncestorOf(at) && (at->focusPolicy() & Qt::TabFocus) && at->isVisible()) {
            order << (at == search->input() ? QStringLiteral("search") : at->objectName());
        }
        if (at->nextInFocusChain() == first) {
            break;
        }
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("field"),
                                  QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("search")}));
}

// Enter opens a menu button's list as Space does; Escape closes it and the button has the
// focus again.
TEST(AppActionMenu, EnterOpensItAsSpaceDoesAndTheFocusComesBack) {
    for (const int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        Window w;
        auto* page = new QWidget;
        auto* row = new QHBoxLayout(page);
        auto* menu = new AppActionMenu({{QStringLiteral("Экспорт"), AppIcons::download, [] {}}},
                                       QStringLiteral("Действия"), AppIcons::moreVert);
        row->addWidget(menu);
        w.host.setPage(page);
        QApplication::setActiveWindow(&w.host);
        menu->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return menu->hasFocus(); }));
        QTest::keyClick(menu, Qt::Key(key));
        ASSERT_TRUE(waitUntil([&] { return menu->isOpen(); }));
        ASSERT_EQ(w.host.openLayers().size(), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !menu->isOpen(); }));
        EXPECT_TRUE(menu->hasFocus());
    }
}

// The kit's drop-down: in its open list the row the keyboard is on is highlighted and the chosen
// row keeps its check mark, both in the picture, in both themes.
TEST(AppComboBox, ItsListShowsTheHighlightedAndTheChosenItem) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Window w(QSize(800, 600), dark);
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        auto* combo = new AppComboBox;
        combo->addItems({QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PUT")});
        combo->setCurrentIndex(1);
        column->addWidget(combo);
        column->addStretch(1);
        w.host.setPage(page);
        QApplication::setActiveWindow(&w.host);
        combo->setFocus();
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }));
        EXPECT_EQ(view->currentIndex().row(), 1) << "the list opens on the chosen item";

        QTest::keyClick(view, Qt::Key_Down);
        EXPECT_EQ(view->currentIndex().row(), 2);
        EXPECT_TRUE(view->selectionModel()->isSelected(view->currentIndex()));
        EXPECT_EQ(combo->currentIndex(), 1) << "moving does not choose";

        const QImage picture = view->viewport()->grab().toImage();
        const qreal ratio = picture.devicePixelRatio();
        const auto near = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                       std::abs(a.blue() - b.blue()) <
                   30;
        };
        // A point of a row's fill, left of its text.
        const auto fillOf = [&](int row) {
            const QRect r = view->visualRect(combo->model()->index(row, 0));
            return picture.pixelColor(QPoint(r.left() + 5, r.center().y()) * ratio);
        };
        const QColor panel = AppThemeContext::appPanel();
        QColor tint = AppComboBox::highlightColor();
        const qreal a = tint.alphaF();
        const QColor highlighted = QColor::fromRgbF(float(tint.redF() * a + panel.redF() * (1 - a)),
                                                    float(tint.greenF() * a + panel.greenF() * (1 - a)),
                                                    float(tint.blueF() * a + panel.blueF() * (1 - a)));
        EXPECT_TRUE(near(fillOf(2), highlighted)) << fillOf(2).name().toStdString();
        EXPECT_FALSE(near(fillOf(0), highlighted));
        EXPECT_FALSE(near(fillOf(1), highlighted));
        // The chosen row's check mark, in the accent; none on the others.
        const auto accentIn = [&](int row) {
            const QRect mark = AppComboBox::checkRect(
                view->visualRect(combo->model()->index(row, 0)).adjusted(2, 1, -2, -1));
            int count = 0;
            for (int y = mark.top(); y <= mark.bottom(); ++y) {
                for (int x = mark.left(); x <= mark.right(); ++x) {
                    count +=
                        near(picture.pixelColor(QPoint(x, y) * ratio), AppThemeContext::appAccent()) ? 1 : 0;
                }
            }
            return count;
        };
        EXPECT_GT(accentIn(1), 6);
        EXPECT_EQ(accentIn(0), 0);
        EXPECT_EQ(accentIn(2), 0);

        QTest::keyClick(view, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !view->isVisible(); }));
        EXPECT_EQ(combo->currentIndex(), 2);
    }
}

// The password field's reveal button paints only its icon: focused, it shows the kit's ring.
TEST(AppTextField, TheRevealButtonShowsTheFocusRing) {
    Window w;
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* password =
        new AppTextField({.label = QStringLiteral("Пароль"), .kind = AppTextFieldKind::password});
    column->addWidget(password);
    column->addStretch(1);
    w.host.setPage(page);
    QApplication::setActiveWindow(&w.host);
    auto* eye = password->findChild<QToolButton*>(QStringLiteral("passwordVisibilityButton"));
    ASSERT_TRUE(eye);
    const auto accentPixels = [&] {
        const QImage image = eye->grab().toImage();
        const QColor accent = AppThemeContext::appAccent();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
                                     std::abs(c.blue() - accent.blue()) <
                                 40
                             ? 1
                             : 0;
            }
        }
        return count;
    };
    EXPECT_EQ(accentPixels(), 0);
    eye->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return eye->hasFocus(); }));
    EXPECT_GT(accentPixels(), 20);
}

} // namespace

namespace {

// On a page, outside any dialog, Enter presses the focused button as Space does (the keypad's
// Enter too); a switch keeps Space for itself.
TEST(PageKeys, EnterPressesTheFocusedButton) {
    struct Case {
        const char* name;
        std::function<QAbstractButton*()> make;
        bool pressed;
    };
    const Case cases[] = {
        {"text button",
         [] { return AppButtonStyle::make(QStringLiteral("Группа"), AppButtonStyle::Kind::secondary); },
         true},
        {"profile chip", [] { return new ProfileChip; }, true},
        {"switch", [] { return new AppSwitch; }, false},
    };
    for (const Case& c : cases) {
        for (const auto& [key, mods] :
             {std::pair{Qt::Key_Return, Qt::NoModifier}, std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
            SCOPED_TRACE(std::string(c.name) + (key == Qt::Key_Enter ? ", keypad" : ""));
            Window w;
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            QAbstractButton* button = c.make();
            column->addWidget(button);
            w.host.setPage(page);
            QApplication::setActiveWindow(&w.host);
            int clicks = 0;
            QObject::connect(button, &QAbstractButton::clicked, button, [&] { ++clicks; });
            button->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(waitUntil([&] { return button->hasFocus(); }));
            QTest::keyClick(button, key, mods);
            EXPECT_EQ(clicks, c.pressed ? 1 : 0);
        }
    }
}

} // namespace
