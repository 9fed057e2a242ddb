#pragma once
// The system message box that start-up and the global handlers show a failure in. It appears in
// the current user's session only, as a separate process, so a failing UI cannot take it down.

#include <QString>

#include <functional>

namespace velmora {

class ErrorBox {
public:
    // Shows "Ошибка Velmora:", a line break and the text. Never fails; repeats of the same text
    // within a few seconds are dropped (a failure in a repaint would otherwise open a box per frame).
    static void show(const QString& text);

    // Tests: where the boxes go instead.
    static void setPresenterForTests(std::function<void(const QString& fullText)> presenter);
};

} // namespace velmora
