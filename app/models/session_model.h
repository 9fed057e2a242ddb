#pragma once
// One signed-in device as the service lists it under /sessions.

#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace velmora {

struct SessionModel {
    QString id;
    QString device;
    std::optional<QString> ip;
    std::optional<QString> lastActive;
    bool isCurrent = false;

    static SessionModel fromJson(const Json& object);

    bool operator==(const SessionModel&) const = default;
};

} // namespace velmora
