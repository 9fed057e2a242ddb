#pragma once
// The clock of the documentation model and its id maker. Ids are "<microseconds>_<prefix>"; the
// microsecond part never repeats within a process (a reading that is not past the last one
// handed out becomes the last one plus one), so ids made in one tight loop stay distinct.

#include "platform/time/clock.h"

#include <QString>

namespace velmora {

// Microseconds since the epoch, from the system clock or from the one a test installed.
qint64 apiDocsNowMicros();

// Tests: the model reads the given clock while this lives, then the one before again.
class ScopedApiDocsClock {
public:
    explicit ScopedApiDocsClock(const Clock& clock);
    ~ScopedApiDocsClock();
    ScopedApiDocsClock(const ScopedApiDocsClock&) = delete;
    ScopedApiDocsClock& operator=(const ScopedApiDocsClock&) = delete;

private:
    const Clock* m_previous;
};

// A process-wide strictly increasing microsecond value, at least the clock's reading.
qint64 nextApiDocsMicros();

// "<microseconds>_<prefix>", never equal to an id made before in this process.
QString nextApiDocsId(const QString& prefix);

// A bare microsecond id ("1740830709123456") from the same sequence.
QString nextApiDocsBareId();

} // namespace velmora
