#pragma once
// The main screen for the gallery: signed in as "demo" over a stand-in stream that brings a few
// sample messages and a collaboration, without a service.

class QWidget;

namespace velmora::gallery {

QWidget* buildMainScreen();

} // namespace velmora::gallery
