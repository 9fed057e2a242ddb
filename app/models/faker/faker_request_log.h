#pragma once
// One line of the mock server's request log, written when the request has been answered.

#include <QString>

namespace velmora {

struct FakerRequestLog {
    QString method;
    QString path;
    int status = 0;
    qint64 durationMs = 0;
};

} // namespace velmora
