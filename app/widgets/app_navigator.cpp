/*
 * Keeps the pages in the index order of the stacked widget, the highest index being the top.
 * Replacing pushes the new page before the old ones are discarded, so the stack is not empty in
 * between.
 */
#include "widgets/app_navigator.h"

namespace velmora {

AppNavigator::AppNavigator(QWidget* parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("appNavigator"));
}

AppNavigator* AppNavigator::of(const QWidget* widget) {
    // The search starts at the parent, so a navigator passed in finds an outer one, not itself.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* nav = qobject_cast<AppNavigator*>(w)) {
            return nav;
        }
    }
    return nullptr;
}

void AppNavigator::push(QWidget* page) {
    setCurrentIndex(addWidget(page));
    emit pageChanged(page);
}

void AppNavigator::pop() {
    // The last page stays.
    if (count() <= 1) {
        return;
    }
    discard(widget(count() - 1));
    setCurrentIndex(count() - 1);
    emit pageChanged(currentWidget());
}

void AppNavigator::replace(QWidget* page) {
    QWidget* old = count() > 0 ? widget(count() - 1) : nullptr;
    push(page);
    if (old) {
        discard(old);
    }
}

void AppNavigator::replaceAll(QWidget* page) {
    QList<QWidget*> old;
    for (int i = 0; i < count(); ++i) {
        old << widget(i);
    }
    push(page);
    for (QWidget* w : old) {
        discard(w);
    }
}

void AppNavigator::discard(QWidget* page) {
    removeWidget(page);
    page->hide();
    // removeWidget() does not delete the page; deletion waits for the event loop, so a page may
    // ask for its own removal.
    page->deleteLater();
}

} // namespace velmora
