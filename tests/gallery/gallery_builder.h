#pragma once
// The builder section for the gallery, over a projects file of its own that holds requests with
// every kind of entry.

class QWidget;
class QString;

namespace velmora::gallery {

QWidget* buildBuilder();
// Walks the builder to the scene's level: builder (projects), builder-project,
// builder-collection, builder-request, builder-body (the request scrolled to its body),
// builder-drawer (a narrow window with the drawer open), builder-exchange (its header menu open),
// builder-body-json, -graphql, -graphql-filled, -file, -file-chosen (the request's body in that
// mode), builder-send (the payload dialog over the request), builder-send-runner (its run against a
// loopback peer), and editing dialogs opened from it: builder-edit-request, builder-add-path-param,
// builder-delete-collection, builder-delete-request.
void showBuilderScene(QWidget* host, const QString& scene);

} // namespace velmora::gallery
