#pragma once
// The gallery's page: every component of the kit on one screen.

class QWidget;

namespace velmora::gallery {

QWidget* buildPage();
// A dialog with a form, for the dialog scene.
QWidget* buildDialogBody();

} // namespace velmora::gallery
