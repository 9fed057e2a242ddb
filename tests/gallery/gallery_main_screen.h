#pragma once
// The main screen for the gallery: signed in as "demo" over a stand-in stream that brings a few
// sample messages and a collaboration, without a service. The scenes "main-empty" (connected, no
// message yet), "main-empty-collab" (the quiet collaboration chosen) and "main-offline" (the
// stream never connects) show the empty Logs section.

class QString;
class QWidget;

namespace velmora::gallery {

QWidget* buildMainScreen(const QString& scene);
// After the screen has loaded: what the scene needs chosen.
void showMainScene(QWidget* page, const QString& scene);

} // namespace velmora::gallery
