#pragma once
// The builder section for the gallery, over a projects file of its own that holds requests with
// every kind of entry.

class QWidget;
class QString;

namespace velmora::gallery {

QWidget* buildBuilder();
// Walks the builder to the scene's level: builder (projects), builder-project,
// builder-collection, builder-request, builder-body (the request scrolled to its body),
// builder-drawer (a narrow window with the drawer open), and dialogs opened from it:
// builder-edit-request, builder-add-path-param, builder-delete-collection.
void showBuilderScene(QWidget* host, const QString& scene);

} // namespace velmora::gallery
