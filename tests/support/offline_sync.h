#pragma once
// A sync service over stores in memory, for key work: it makes no request, and the address it is
// given is never reached.

#include "platform/stores/memory_secure_store.h"
#include "platform/stores/preferences.h"
#include "services/sync/sync_service.h"

#include <QNetworkAccessManager>

namespace velmora::test {

struct OfflineSync {
    QNetworkAccessManager network;
    SyncApi api{network, QStringLiteral("http://127.0.0.1:9"),
                []() -> QCoro::Task<SyncCredentials> { co_return SyncCredentials{}; }};
    MemoryPreferences prefs;
    MemorySecureStore secure;
    SyncService sync{{&api, &prefs, &secure}};
};

} // namespace velmora::test
