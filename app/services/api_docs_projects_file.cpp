#include "services/api_docs_projects_file.h"

#include "platform/async/background.h"
#include "platform/crypto/crypto.h"
#include "platform/json/json_utf8.h"
#include "platform/stores/preferences.h"
#include "services/json_file_store.h"
#include "utils/file_logger.h"

#include <QCoro/QCoroFuture>

#include <openssl/crypto.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace velmora {

namespace {

QString legacyKey() {
    return QString::fromLatin1(ApiDocsProjectsFile::kLegacyPreference);
}

QString fileName() {
    return QString::fromLatin1(ApiDocsProjectsFile::kFileName);
}

// A credential member's value as text; null and absent count as empty.
QString credentialText(const Json& value) {
    if (value.is_string()) {
        return jsonString(value);
    }
    if (value.is_null()) {
        return {};
    }
    return QString::fromStdString(writeJson(value));
}

} // namespace

ApiDocsProjectsFile::ApiDocsProjectsFile(Dependencies deps)
    : m_deps(std::move(deps)), m_protector(*m_deps.secrets) {
    m_encoder.setMaxThreadCount(1);
}

Preferences& ApiDocsProjectsFile::prefs() const {
    Preferences* p = m_deps.preferences ? m_deps.preferences() : nullptr;
    if (!p) {
        throw std::logic_error("the preferences store is not open");
    }
    return *p;
}

QCoro::Task<ApiDocsProjectsFile::Decoded> ApiDocsProjectsFile::decode(const QByteArray& utf8,
                                                                      const ItemSink* each) {
    if (utf8.contains(CredentialProtector::kPrefix)) {
        co_await m_protector.prepare(false);
    }
    // Reading a file of many megabytes takes a while: not on the UI thread. Each project is taken
    // through as soon as it is read; the lock keeps every other user of the protector away.
    QFuture<Decoded> reading = async::runOn<Decoded>(m_encoder, [utf8, each, protector = &m_protector] {
        Decoded out;
        CredentialProtector::LocationCounts seen;
        const auto take = [&](Json&& item) {
            if (!item.is_object()) {
                out.skippedItems = true;
                return;
            }
            CredentialProtector::forEachCredential(
                item,
                [&](const QString& location, const QString& field, Json& value) {
                    const QString text = credentialText(value);
                    if (text.isEmpty()) {
                        return;
                    }
                    if (!CredentialProtector::isProtected(text)) {
                        // Its stored form is itself, written back as it is while no kept key can
                        // seal it.
                        out.plainCredentials = true;
                        out.sealed.insert(location, {text, text, false});
                        return;
                    }
                    if (const auto plain = protector->open(text, field)) {
                        out.sealed.insert(location, {*plain, text, false});
                        value = jsonFrom(*plain);
                    } else {
                        // Never hand the protected text on as if it were the credential; keep it
                        // for the next write, so that a run that has the key can still open it.
                        out.sealed.insert(location, {QString(), text, true});
                        value = Json("");
                    }
                },
                seen);
            if (each != nullptr) {
                (*each)(std::move(item));
            } else {
                out.items.push_back(std::move(item));
            }
        };
        const std::optional<Json> root =
            tryParseJsonItems(std::string_view(utf8.constData(), size_t(utf8.size())), take);
        if (!root || !root->is_array()) {
            return Decoded{};
        }
        out.readable = true;
        return out;
    });
    co_return co_await reading;
}

QCoro::Task<std::vector<Json>> ApiDocsProjectsFile::load() {
    bool dropped = false;
    co_return co_await loadInto(nullptr, dropped);
}

QCoro::Task<bool> ApiDocsProjectsFile::load(ItemSink each) {
    bool dropped = false;
    std::vector<Json> rest = co_await loadInto(&each, dropped);
    // A list that did not come from the file as it was read (a save under way, the legacy
    // preference) is handed over here.
    for (Json& item : rest) {
        each(std::move(item));
    }
    co_return !dropped;
}

QCoro::Task<std::vector<Json>> ApiDocsProjectsFile::loadInto(const ItemSink* each, bool& dropped) {
    std::optional<QString> legacy;
    Decoded decoded;
    std::vector<Json> resave;
    {
        const async::Mutex::Lock lock = co_await m_mutex.lock();
        if (m_pendingSaves > 0 && m_pending) {
            co_return *m_pending;
        }
        const auto file = co_await m_deps.files->readText(fileName());
        if (!file) {
            legacy = prefs().getString(legacyKey());
        } else if (file->bytes.isEmpty()) {
            m_fileHash = crypto::sha256(file->bytes);
            co_return {};
        } else {
            decoded = co_await decode(file->bytes, each);
            if (!decoded.readable || decoded.skippedItems) {
                co_await m_deps.files->keepUnreadableCopy(fileName(), file->bytes);
            }
            if (!decoded.readable) {
                dropped = each != nullptr;
                co_return {};
            }
            m_fileHash = crypto::sha256(file->bytes);
            m_sealed = decoded.sealed;
            if (decoded.plainCredentials && each != nullptr) {
                // Rare (a file of an earlier version): read again whole for the protecting save;
                // what each got stands.
                Decoded whole = co_await decode(file->bytes);
                m_sealed = whole.sealed;
                resave = std::move(whole.items);
            }
        }
    }
    if (legacy) {
        co_return co_await migrateLegacy(*legacy);
    }
    if (!resave.empty()) {
        co_await save(std::move(resave));
        co_return {};
    }
    if (decoded.plainCredentials) {
        co_await save(decoded.items);
    }
    co_return std::move(decoded.items);
}

QCoro::Task<std::vector<Json>> ApiDocsProjectsFile::migrateLegacy(const QString& text) {
    if (text.isEmpty()) {
        co_return {};
    }
    const QByteArray utf8 = text.toUtf8();
    Decoded decoded = co_await decode(utf8);
    if (!decoded.readable) {
        // Moved as it is: the file then holds what the preference held, and its copy is kept.
        const bool moved = co_await m_deps.files->writeUtf8(fileName(), utf8);
        if (moved) {
            prefs().remove(legacyKey());
            co_await m_deps.files->keepUnreadableCopy(fileName(), utf8);
        }
        co_return {};
    }
    if (decoded.skippedItems) {
        co_await m_deps.files->keepUnreadableCopy(fileName(), utf8);
    }
    m_sealed = decoded.sealed;
    // The protecting save moves the list into the file and removes the preference once it is
    // there; a preference of an earlier version held the credentials in plain text.
    co_await save(decoded.items);
    co_return std::move(decoded.items);
}

bool ApiDocsProjectsFile::needsKey(std::vector<Json>& list) const {
    bool needed = false;
    CredentialProtector::LocationCounts seen;
    for (Json& project : list) {
        CredentialProtector::forEachCredential(
            project,
            [&](const QString& location, const QString&, Json& value) {
                const QString text = credentialText(value);
                const auto known = m_sealed.constFind(location);
                if (!text.isEmpty() &&
                    (known == m_sealed.constEnd() || known->undecryptable || known->plain != text ||
                     !CredentialProtector::isProtected(known->sealed))) {
                    needed = true;
                }
            },
            seen);
    }
    return needed;
}

ApiDocsProjectsFile::Encoded ApiDocsProjectsFile::encode(std::vector<Json>& list, const SealedMap& known,
                                                         const CredentialProtector& protector) {
    // The credentials are sealed in place for the writing of the text and put back right after: a
    // copy of the whole list would cost as much as the writing itself. Swapping the elements into
    // the array and back keeps each where it is, so the pointers to the sealed values hold.
    struct SealedForWriting {
        std::vector<Json>& list;
        Json array = Json::array();
        std::vector<std::pair<Json*, Json>> plainValues;
        explicit SealedForWriting(std::vector<Json>& items) : list(items) {
            array.get_ref<Json::array_t&>().swap(list);
        }
        ~SealedForWriting() {
            array.get_ref<Json::array_t&>().swap(list);
            for (auto& [value, plain] : plainValues) {
                *value = std::move(plain);
            }
        }
    };
    Encoded out;
    {
        SealedForWriting writing(list);
        const auto replace = [&writing](Json& value, const QString& sealedText) {
            writing.plainValues.emplace_back(&value, std::exchange(value, jsonFrom(sealedText)));
        };
        CredentialProtector::LocationCounts seen;
        for (Json& project : writing.array) {
            CredentialProtector::forEachCredential(
                project,
                [&](const QString& location, const QString& field, Json& value) {
                    const QString plain = credentialText(value);
                    const auto found = known.constFind(location);
                    if (plain.isEmpty()) {
                        if (found != known.constEnd() && found->undecryptable) {
                            out.sealed.insert(location, *found);
                            replace(value, found->sealed);
                        }
                        return;
                    }
                    // An unchanged value keeps its protected text, so an unchanged list gives the
                    // same file; one stored plain stays so until a key the secure store keeps can
                    // seal it (sealed under a key of the run, it could not be opened after it).
                    SealedValue entry =
                        found != known.constEnd() && !found->undecryptable && found->plain == plain &&
                                (CredentialProtector::isProtected(found->sealed) || !protector.keyIsKept())
                            ? *found
                            : SealedValue{plain, protector.seal(plain, field), false};
                    replace(value, entry.sealed);
                    out.sealed.insert(location, std::move(entry));
                },
                seen);
        }
        out.utf8 = writeJsonUtf8(writing.array, JsonStyle::Compact);
    }
    out.hash = crypto::sha256(out.utf8);
    return out;
}

QFuture<ApiDocsProjectsFile::Encoded>
ApiDocsProjectsFile::startEncode(std::shared_ptr<std::vector<Json>> list) {
    return async::runOn<Encoded>(m_encoder, [list, known = m_sealed, protector = &m_protector] {
        Encoded encoded = encode(*list, known, *protector);
        // The sealing's random source keeps state per thread; a pool thread may outlive the run.
        OPENSSL_thread_stop();
        return encoded;
    });
}

QCoro::Task<> ApiDocsProjectsFile::save(std::vector<Json> projects) {
    ++m_pendingSaves;
    const quint64 generation = ++m_generation;
    auto list = std::make_shared<std::vector<Json>>(std::move(projects));
    m_pending = list;
    struct Pending {
        ApiDocsProjectsFile* self;
        ~Pending() {
            if (--self->m_pendingSaves == 0) {
                self->m_pending.reset();
            }
        }
    } pending{this};

    const async::Mutex::Lock lock = co_await m_mutex.lock();
    if (generation != m_generation) {
        co_return; // a newer list is on its way to the file
    }
    if (needsKey(*list)) {
        co_await m_protector.prepare(true);
    }
    // The sealing and the writing of the text run off the UI thread; the lock keeps every other
    // reader of the list and of the sealed values away meanwhile.
    QFuture<Encoded> encoding = startEncode(list);
    Encoded encoded = co_await encoding;
    if (generation != m_generation) {
        co_return; // a newer list was written meanwhile (saveNow): this one must not overtake it
    }
    m_sealed = std::move(encoded.sealed);
    if (m_fileHash == encoded.hash) {
        co_return;
    }
    const JsonFileStore::WriteOutcome outcome =
        co_await m_deps.files->writeUtf8Checked(fileName(), encoded.utf8);
    finishWrite(outcome, encoded);
}

void ApiDocsProjectsFile::finishWrite(const JsonFileStore::WriteOutcome& outcome, const Encoded& encoded) {
    if (outcome.written) {
        m_fileHash = encoded.hash;
        if (prefs().contains(legacyKey())) {
            prefs().remove(legacyKey());
        }
        return;
    }
    if (m_deps.logger) {
        m_deps.logger->error(QStringLiteral("Не удалось сохранить %1").arg(fileName()), outcome.error);
    }
    // The next load finds the list in the legacy preference.
    m_fileHash.reset();
    const QString text = QString::fromUtf8(encoded.utf8);
    if (prefs().getString(legacyKey()) != text) {
        prefs().setString(legacyKey(), text);
    }
}

void ApiDocsProjectsFile::saveNow(std::vector<Json> projects) {
    if (needsKey(projects) && !m_protector.hasKey()) {
        // Without the key a credential could only be written in plain form.
        if (m_deps.logger) {
            m_deps.logger->error(QStringLiteral("Не удалось сохранить %1").arg(fileName()),
                                 QStringLiteral("the key that protects the credentials is not loaded"));
        }
        return;
    }
    // A write still under way would be overtaken by this one, so it goes first; a save still
    // encoding an older list drops it when it resumes.
    ++m_generation;
    m_encoder.waitForDone();
    Encoded encoded = encode(projects, m_sealed, m_protector);
    m_sealed = std::move(encoded.sealed);
    finishWrite(m_deps.files->writeUtf8Now(fileName(), encoded.utf8), encoded);
}

QCoro::Task<> ApiDocsProjectsFile::keepCopyOfFile() {
    const async::Mutex::Lock lock = co_await m_mutex.lock();
    const auto file = co_await m_deps.files->readText(fileName());
    if (file && !file->bytes.isEmpty()) {
        co_await m_deps.files->keepUnreadableCopy(fileName(), file->bytes);
    }
}

} // namespace velmora
