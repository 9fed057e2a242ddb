#pragma once
// What the live stream reports about its connection: up or down, the reconnect attempts, the last
// round trip and the last failure.

#include <QString>

#include <optional>

namespace velmora {

struct ConnectionStatus {
    bool isConnected = false;
    bool isReconnecting = false;
    int reconnectAttempts = 0;
    int maxReconnectAttempts = 5;
    int totalReconnects = 0;
    std::optional<qint64> latencyMs;
    std::optional<QString> lastError;

    bool operator==(const ConnectionStatus&) const = default;
};

} // namespace velmora
