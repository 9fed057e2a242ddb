#pragma once
// The one way to the system clipboard. Views copy through setText; a test puts a writer in its
// place for as long as it needs, to see what was copied or to make copying fail.

#include <QString>

#include <functional>

namespace velmora::AppClipboard {

// Puts the text on the clipboard; false when there is no clipboard to put it on.
bool setText(const QString& text);

// While it lives, setText hands its text to the writer instead of the system clipboard; the
// newest of nested writers wins, and the one before comes back when it goes.
class ScopedWriter {
public:
    using Writer = std::function<bool(const QString&)>;

    explicit ScopedWriter(Writer writer);
    ~ScopedWriter();
    ScopedWriter(const ScopedWriter&) = delete;
    ScopedWriter& operator=(const ScopedWriter&) = delete;

private:
    Writer m_previous;
};

} // namespace velmora::AppClipboard
