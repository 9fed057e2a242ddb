#include "services/sync/sync_service.h"

#include "models/text_form.h"
#include "platform/errors/user_text_error.h"
#include "services/sync/sync_crypto.h"

#include <algorithm>

namespace velmora {

namespace {

QString textMember(const Json& object, const char* name) {
    const Json* v = jsonMember(object, name);
    return v ? textOrJson(*v) : QString();
}

// The manifest's own revision and the digest of the manifest it replaces, sealed with it.
// Manifests of earlier versions have none.
constexpr const char* kSealedMember = "sealed";

std::optional<std::int64_t> sealedRevision(const Json& manifest) {
    const Json* sealed = jsonMember(manifest, kSealedMember);
    const Json* revision = sealed && sealed->is_object() ? jsonMember(*sealed, "revision") : nullptr;
    return revision ? SyncApi::integerOf(*revision) : std::nullopt;
}

} // namespace

SyncService::SyncService(Dependencies deps)
    : m_api(*deps.api), m_records(*deps.preferences),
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
    m_records.clearAllStates();
}

std::optional<SyncState> SyncService::loadState(const QString& projectId) const {
    return m_records.state(projectId);
}

void SyncService::forgetState(const QString& projectId) {
    m_records.forget(projectId);
}

SeenEnvelopes SyncService::seenEnvelopes(const QString& projectId) const {
    return m_records.seen(projectId);
}

std::optional<NewestRevision> SyncService::newestRevision(const QString& projectId) const {
    return m_records.newest(projectId);
}

std::int64_t SyncService::newestUnder(const QString& projectId, const QByteArray& key) const {
    std::int64_t newest = 0;
    if (const std::optional<SyncState> state = loadState(projectId)) {
        newest = state->revision;
    }
    if (const auto recorded = m_records.newest(projectId);
        recorded && recorded->keyId == SyncCrypto::keyId(key)) {
        newest = std::max(newest, recorded->revision);
    }
    return newest;
}

void SyncService::recordSynced(const QString& projectId, const SyncState& state, const QByteArray& key) {
    const bool kept = m_records.saveState(projectId, state) &&
                      m_records.saveNewest(projectId, {state.revision, SyncCrypto::keyId(key)});
    if (!kept && m_logError) {
        m_logError(QStringLiteral("Не удалось записать состояние синхронизации проекта ") + projectId,
                   QStringLiteral("the sync records would pass their share of the preferences file"));
    }
}

void SyncService::noteEnvelope(const QString& projectId, const QString& envelope, std::int64_t revision) {
    SeenEnvelopes seen = seenEnvelopes(projectId);
    const QString digest = SyncCrypto::envelopeDigest(envelope);
    if (!seen.revisionOf(digest)) {
        seen.add(digest, revision);
        m_records.saveSeen(projectId, seen);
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

QCoro::Task<UploadedCopy> SyncService::upload(ApiDocumentationProject project, bool force) {
    const QByteArray key = co_await requireKey();
    const QString projectId = project.id();
    const std::optional<SyncState> state = loadState(projectId);
    const std::optional<CloudProjectRef> cloud = co_await cloudRecord(projectId);

    // The manifest the cloud holds now, which this one replaces.
    QString replaces;
    if (cloud) {
        if (const std::optional<CloudManifest> current = co_await m_api.getManifest(projectId)) {
            try {
                replaces = SyncCrypto::envelopeDigest(current->envelope);
            } catch (const SyncFormatError&) {
                // Damaged: it names nothing this device holds.
            }
        }
    }
    // Under this device's revision the cloud holds another manifest than the one this device
    // wrote or opened (its own upload was answered but not kept): the cloud's copy is newer work
    // of another device, and writing on top of it would lose that work.
    const bool sameRevision = cloud && state && state->revision == cloud->revision;
    const bool otherCopy = sameRevision && !state->manifest.isEmpty() && state->manifest != replaces;
    if (otherCopy && !force) {
        throw SyncConflictException(cloud->revision);
    }

    // This device's hashes describe the cloud only at the copy it last saw. Once another device
    // has moved the cloud on, objects this device uploaded may be gone (the other manifest did
    // not keep them), so everything is sent again and the cloud copy stays whole.
    const bool stateDescribesCloud = sameRevision && !otherCopy;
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

    std::int64_t baseRevision = 0;
    if (cloud) {
        baseRevision = force ? cloud->revision : (state ? state->revision : 0);
    }
    // The service raises the revision by one with every manifest it accepts.
    next.revision = baseRevision + 1;

    Json manifest = Json::object();
    manifest["v"] = 1;
    manifest["project"] = projectMeta(project);
    manifest["requests"] = std::move(manifestRequests);
    manifest[kSealedMember] = {{"revision", next.revision}, {"replaces", replaces.toStdString()}};
    const QString envelope = SyncCrypto::encryptJson(manifest, key, SyncCrypto::manifestAad(projectId));
    next.manifest = SyncCrypto::envelopeDigest(envelope);

    const CloudProjectRef accepted = co_await m_api.putManifest(projectId, baseRevision, envelope, keep);
    // The answer's revision is only the service's word; what this device wrote is what it sealed.
    recordSynced(projectId, next, key);
    UploadedCopy uploaded;
    uploaded.projectId = projectId;
    uploaded.revision = next.revision;
    uploaded.claimedRevision = accepted.revision;
    co_return uploaded;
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
    // The revision the service states counts only as far as the manifest seals it; against this
    // device's newest it must not go back. The same revision is taken: it may be another device's
    // copy of a revision whose upload from here the service answered but did not keep.
    const std::int64_t offered = manifest->ref.revision;
    const QString digest = SyncCrypto::envelopeDigest(manifest->envelope);
    const std::int64_t newest = newestUnder(projectId, key);
    const std::optional<std::int64_t> sealed = sealedRevision(plain);
    if (sealed && *sealed != offered) {
        throw SyncMislabelledCopyException(*sealed, offered);
    }
    if (!sealed) {
        // An earlier version's manifest binds no revision: this device's memory of the ones it
        // opened is the only check.
        if (const auto firstSeen = seenEnvelopes(projectId).revisionOf(digest);
            firstSeen && *firstSeen < offered) {
            throw SyncReplayedCopyException(offered, *firstSeen);
        }
    }
    if (offered < newest) {
        throw SyncOutdatedCopyException(offered, newest);
    }

    SyncState state;
    state.revision = offered;
    state.manifest = digest;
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
    recordSynced(projectId, state, key);
    if (!sealed) {
        noteEnvelope(projectId, manifest->envelope, offered);
    }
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
