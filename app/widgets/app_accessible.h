#pragma once
// What assistive technology reads of the kit's own controls where Qt's default guesses wrong.
// Mark a control first thing in its constructor: the first question about it fixes the answer.

#include <QAccessible>

#include <functional>

class QAbstractButton;
class QComboBox;
class QLabel;

namespace velmora {
class AppItemTile;
}

namespace velmora::AppAccessible {

// Installs a factory of accessible interfaces the first time it is asked; later calls with the
// same factory do nothing, so a view may call it from its constructor.
void installFactory(QAccessible::InterfaceFactory factory);

// A button that stands for one page of a set (a section tab): it reads as a page tab, selected
// while it is checked, and its one action presses it as a click does. Qt would read a checkable
// button as a check box whose Toggle flips the mark without choosing the page.
void markPageTab(QAbstractButton* button);

// One segment of a switch between modes (a checkable button): it reads as a push button, selected
// while it is checked, and its one action presses it as a click does. Qt would read it as a check
// box. Tell assistive technology when the choice changes with selectionChanged.
void markSegment(QAbstractButton* button);
void selectionChanged(QWidget* widget);

// A drop-down: named by its accessible name (its label), its value the current choice. Qt on
// Linux would name it by the current choice, so that "Метод" reads as "GET".
void markComboBox(QComboBox* combo);

// An entry of a pop-up menu: it reads as a menu item (marked while checked, in a menu of choices)
// and its one action presses it as a click does. Qt would read an entry with a mark as a check
// box whose Toggle flips the mark without choosing anything.
void markMenuEntry(QAbstractButton* entry);

// A list row: it reads as a list item, selected while it is, and its one action presses it as a
// tap does. Qt would offer only to focus it.
void markRow(AppItemTile* row);

// A picture that only decorates (a field's leading icon, which Qt draws as a button): it reads as
// an image with no action, so assistive technology offers nothing to press there.
void markDecoration(QWidget* widget);

// A layer that shows a dialog over the page: it reads as a modal dialog, so assistive technology
// keeps to it while it shows.
void markModalDialog(QWidget* layer);

// A label that shows a refusal (a field's error): it reads as an alert, named by its text.
void markAlert(QLabel* label);
// Says the alert's text now, as assistive technology reads an alert that comes.
void announce(QLabel* alert);
// Hears each alert announced (tests: no accessibility bridge listens there); empty to stop.
void setAnnounceObserverForTesting(std::function<void(QLabel*)> observer);

} // namespace velmora::AppAccessible
