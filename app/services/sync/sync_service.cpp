#include "services/sync/sync_service.h"

#include "models/text_form.h"
#include "platform/errors/user_text_error.h"
#include "services/sync/sync_crypto.h"

namespace velmora {

namespace {

QString textMember(const Json& object, const char* name) {
    const Json* v = jsonMember(object, name);
    return v ? textOrJson(*v) : QString();
}

} // namespace

SyncService::SyncService(Dependencies deps)
    : m_api(*deps.api), m_preferences(*deps.preferences),
      m_keys(*deps.preferences, *deps.secureStore, deps.logError), m_logError(std::move(deps.logError)) {}

void SyncService::logCurrentFailure(const QString& message) const {
    if (m_logError) {
        m_logError(message, failureDetail(std::current_exception()));
    }
}

QCoro::Task<bool> SyncService::hasKey() {
    const auto text = co_await getKeyString();
    co_return text.has_value();
}

QCoro::Task<std::optional<QString>> SyncService::getKeyString() {
    const auto text = co_await m_keys.read();
    if (!text || text->isEmpty()) {
        co_return std::nullopt;
    }
    co_return text;
}

QCoro::Task<std::optional<QByteArray>> SyncService::getKey() {
    const auto text = co_await getKeyString();
    if (!text) {
        co_return std::nullopt;
    }
    co_return SyncCrypto::decodeKey(*text);
}

QCoro::Task<QByteArray> SyncService::requireKey() {
    const auto key = co_await getKey();
    if (!key) {
        throw SyncKeyMissingException();
    }
    co_return *key;
}

QCoro::Task<QString> SyncService::storeKey(QString keyText) {
    // Writing a secret does not fail: without a keyring the key serves this run.
    co_await m_keys.write(keyText);
    clearAllStates();
    co_return keyText;
}

QCoro::Task<QString> SyncService::createKey(std::vector<int> entropy) {
    const QString text = SyncCrypto::encodeKey(SyncCrypto::generateKey(entropy));
    co_return co_await storeKey(text);
}

QCoro::Task<QString> SyncService::importKey(QString pasted) {
    const auto key = SyncCrypto::decodeKey(pasted);
    if (!key) {
        throw SyncApiException(QStringLiteral("Некорректный ключ синхронизации"));
    }
    const QString text = SyncCrypto::encodeKey(*key);
    co_return co_await storeKey(text);
}

QCoro::Task<void> SyncService::forgetKey() {
    const bool removed = co_await m_keys.remove();
    if (!removed) {
        throw SyncApiException(QStringLiteral("Не удалось удалить ключ синхронизации"));
    }
    clearAllStates();
}

void SyncService::clearAllStates() {
    for (const QString& key : m_preferences.keys()) {
        if (key.startsWith(kStatePrefix)) {
            m_preferences.remove(key);
        }
    }
}

std::optional<SyncState> SyncService::loadState(const QString& projectId) const {
    return parseSyncState(m_preferences.getString(kStatePrefix + projectId));
}

void SyncService::saveState(const QString& projectId, const SyncState& state) {
    m_preferences.setString(kStatePrefix + projectId, writeSyncState(state));
}

void SyncService::forgetState(const QString& projectId) {
    m_preferences.remove(kStatePrefix + projectId);
}

SeenEnvelopes SyncService::seenEnvelopes(const QString& projectId) const {
    return parseSeenEnvelopes(m_preferences.getString(kSeenPrefix + projectId));
}

void SyncService::noteEnvelope(const QString& projectId, const QString& envelope, std::int64_t revision) {
    SeenEnvelopes seen = seenEnvelopes(projectId);
    const QString digest = SyncCrypto::envelopeDigest(envelope);
    if (!seen.revisionOf(digest)) {
        seen.add(digest, revision);
        m_preferences.setString(kSeenPrefix + projectId, writeSeenEnvelopes(seen));
    }
}

QCoro::Task<std::optional<CloudProjectRef>> SyncService::cloudRecord(QString projectId) {
    co_return co_await m_api.getProject(projectId);
}

Json SyncService::projectMeta(const ApiDocumentationProject& project) {
    Json meta = project.toJson();
    meta.erase("schemaVersion");
    meta.erase("requests");
    return meta;
}

QCoro::Task<CloudProjectRef> SyncService::upload(ApiDocumentationProject project, bool force) {
    const QByteArray key = co_await requireKey();
    const QString projectId = project.id();
    const std::optional<SyncState> state = loadState(projectId);
    const std::optional<CloudProjectRef> cloud = co_await cloudRecord(projectId);

    // This device's hashes describe the cloud only at the revision it last saw. Once another
    // device has moved the cloud on, objects this device uploaded may be gone (the other
    // manifest did not keep them), so everything is sent again and the cloud copy stays whole.
    const bool stateDescribesCloud = cloud && state && state->revision == cloud->revision;
    const SyncState known = stateDescribesCloud ? *state : SyncState{};

    Json manifestRequests = Json::array();
    QStringList keep;
    SyncState next;
    for (const ApiRequestDefinition& request : project.requests()) {
        const Json requestJson = request.toJson();
        const QString hash = SyncCrypto::requestHash(projectId, request.id(), requestJson);
        manifestRequests.push_back({{"id", request.id().toStdString()}, {"hash", hash.toStdString()}});
        keep.append(hash);
        next.setHash(request.id(), hash);
        if (known.hashOf(request.id()) != hash) {
            const QString envelope =
                SyncCrypto::encryptJson(requestJson, key, SyncCrypto::requestAad(projectId, hash));
            co_await m_api.putObject(projectId, hash, envelope);
        }
    }

    Json manifest = Json::object();
    manifest["v"] = 1;
    manifest["project"] = projectMeta(project);
    manifest["requests"] = std::move(manifestRequests);
    const QString envelope = SyncCrypto::encryptJson(manifest, key, SyncCrypto::manifestAad(projectId));

    std::int64_t baseRevision = 0;
    if (cloud) {
        baseRevision = force ? cloud->revision : (state ? state->revision : 0);
    }
    const CloudProjectRef accepted = co_await m_api.putManifest(projectId, baseRevision, envelope, keep);
    next.revision = accepted.revision;
    saveState(projectId, next);
    noteEnvelope(projectId, envelope, accepted.revision);
    co_return accepted;
}

QCoro::Task<ApiDocumentationProject> SyncService::download(QString projectId, ProjectSink store) {
    if (!store) {
        throw std::invalid_argument("a download needs somewhere to store the project");
    }
    const QByteArray key = co_await requireKey();
    const std::optional<CloudManifest> manifest = co_await m_api.getManifest(projectId);
    if (!manifest) {
        throw SyncApiException(QStringLiteral("Проект не найден в облаке"), 404);
    }
    const Json plain = SyncCrypto::decryptJson(manifest->envelope, key, SyncCrypto::manifestAad(projectId));
    const Json* projectJson = jsonMember(plain, "project");
    if (!projectJson || !projectJson->is_object()) {
        throw SyncFormatError(QStringLiteral("Манифест проекта в облаке повреждён"));
    }
    // The envelope binds the project and its role but not the revision, so a service can hand
    // back an older manifest under the same id or under a new number; this device's memory of
    // what it opened and wrote is the only check. Numbers the service merely stated count for
    // nothing, so a lie cannot shut out the true copy.
    const std::int64_t offered = manifest->ref.revision;
    if (const auto firstSeen =
            seenEnvelopes(projectId).revisionOf(SyncCrypto::envelopeDigest(manifest->envelope));
        firstSeen && *firstSeen < offered) {
        throw SyncReplayedCopyException(offered, *firstSeen);
    }
    if (const std::optional<SyncState> known = loadState(projectId); known && offered < known->revision) {
        throw SyncOutdatedCopyException(offered, known->revision);
    }

    SyncState state;
    state.revision = offered;
    QList<ApiRequestDefinition> requests;
    if (const Json* entries = jsonMember(plain, "requests"); entries && entries->is_array()) {
        for (const Json& entry : *entries) {
            if (!entry.is_object()) {
                continue;
            }
            const QString requestId = textMember(entry, "id");
            const QString hash = textMember(entry, "hash");
            if (requestId.isEmpty() || hash.isEmpty()) {
                continue;
            }
            const std::optional<QString> object = co_await m_api.getObject(projectId, hash);
            if (!object) {
                throw SyncApiException(QStringLiteral("В облаке не найден объект запроса ") + requestId, 404);
            }
            const Json requestJson =
                SyncCrypto::decryptJson(*object, key, SyncCrypto::requestAad(projectId, hash));
            requests.append(ApiRequestDefinition::fromJson(requestJson));
            state.setHash(requestId, hash);
        }
    }

    Json base = *projectJson;
    base["requests"] = Json::array();
    // Handed back under the id it was fetched by, so the caller replaces exactly that project.
    ApiDocumentationProject project = ApiDocumentationProject::fromJson(base).copyWith([&](auto& f) {
        f.id = projectId;
        f.requests = std::move(requests);
    });

    QCoro::Task<void> storing = store(project);
    co_await std::move(storing);
    saveState(projectId, state);
    noteEnvelope(projectId, manifest->envelope, offered);
    co_return project;
}

QCoro::Task<QList<RemoteProjectSummary>> SyncService::listRemoteProjects() {
    const std::optional<QByteArray> key = co_await getKey();
    const QList<CloudProjectRef> refs = co_await m_api.listProjects();
    QList<RemoteProjectSummary> out;
    for (const CloudProjectRef& ref : refs) {
        RemoteProjectSummary summary{ref, std::nullopt, std::nullopt, false};
        if (key) {
            try {
                const auto manifest = co_await m_api.getManifest(ref.projectId);
                if (manifest) {
                    const Json plain = SyncCrypto::decryptJson(manifest->envelope, *key,
                                                               SyncCrypto::manifestAad(ref.projectId));
                    const Json* project = jsonMember(plain, "project");
                    if (const Json* name = project ? jsonMember(*project, "name") : nullptr) {
                        summary.name = textOrJson(*name);
                    }
                    if (const Json* entries = jsonMember(plain, "requests"); entries && entries->is_array()) {
                        summary.requestCount = static_cast<int>(entries->size());
                    }
                } else {
                    summary.manifestMissing = true;
                }
            } catch (...) {
                // Unreadable (another key, damaged, unreachable): listed without name and count.
                logCurrentFailure(QStringLiteral("Не удалось прочитать проект в облаке ") + ref.projectId);
            }
        }
        out.append(summary);
    }
    co_return out;
}

QCoro::Task<QStringList> SyncService::listRemoteProjectIds() {
    QList<CloudProjectRef> refs;
    try {
        refs = co_await m_api.listProjects();
    } catch (...) {
        // No list is no ids: nothing is marked as stored in the cloud.
        logCurrentFailure(QStringLiteral("Не удалось получить список проектов в облаке"));
        co_return QStringList{};
    }
    QStringList ids;
    for (const CloudProjectRef& ref : refs) {
        ids.append(ref.projectId);
    }
    co_return ids;
}

QCoro::Task<QSet<QString>> SyncService::remoteProjectIds() {
    const bool keyStored = co_await hasKey();
    if (!keyStored) {
        co_return QSet<QString>{};
    }
    const QStringList ids = co_await listRemoteProjectIds();
    co_return QSet<QString>(ids.begin(), ids.end());
}

} // namespace velmora
