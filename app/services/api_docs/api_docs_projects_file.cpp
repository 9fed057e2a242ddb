#include "services/api_docs/api_docs_projects_file.h"

#include "platform/async/background.h"
#include "platform/crypto/crypto.h"
#include "platform/json/json_utf8.h"
#include "platform/stores/preferences.h"
#include "platform/system/usable_cores.h"
#include "services/api_docs/api_docs_projects_stored_form.h"
#include "services/storage/json_file_store.h"
#include "utils/file_logger.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>

#include <openssl/crypto.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace velmora {

namespace {

// Where the store moved a file it refused to read: the newest of its unreadable copies (their
// names end in the time they were made), or the file's own path when none is there.
QString newestCopyOf(const QString& path) {
    const QFileInfo info(path);
    const QStringList copies =
        info.dir().entryList({info.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files, QDir::Name);
    return copies.isEmpty() ? path : info.dir().filePath(copies.last());
}

// A file of at most this size has its credentials opened where its reading goes on: the trip to
// the encoder's thread and back would take longer.
constexpr qint64 kOpenedHereBytes = 64 * 1024;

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
                                                                      const ItemSink* each, qint64 budget) {
    if (utf8.contains(CredentialProtector::kPrefix)) {
        co_await m_protector.prepare(false);
    }
    // Reading a file of many megabytes takes a while: not on the UI thread. Each project is taken
    // through as soon as it is read; the lock keeps every other user of the protector away.
    QFuture<Decoded> reading =
        async::runOn<Decoded>(m_encoder, [utf8, each, budget, protector = &m_protector] {
            Decoded out;
            CredentialProtector::LocationCounts seen;
            qint64 used = 2;
            const auto take = [&](Json&& item) {
                if (!item.is_object()) {
                    out.skippedItems = true;
                    return;
                }
                if (budget > 0) {
                    // Measured as the next save writes it; the credentials are still protected here.
                    apidocs::dropStoredDefaults(item);
                    const qint64 bytes = writeJsonUtf8(item).size() + 1;
                    if (out.setAside > 0 || used + bytes > budget) {
                        ++out.setAside;
                        return;
                    }
                    used += bytes;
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
            out.hash = crypto::sha256(utf8);
            return out;
        });
    co_return co_await reading;
}

QCoro::Task<std::vector<Json>> ApiDocsProjectsFile::load() {
    bool dropped = false;
    co_return co_await loadInto(nullptr, dropped);
}

QCoro::Task<bool> ApiDocsProjectsFile::load(ItemSink each) {
    co_return co_await load(std::move(each), nullptr);
}

QCoro::Task<bool> ApiDocsProjectsFile::load(ItemSink each, ProjectSink projects) {
    bool dropped = false;
    std::vector<Json> rest = co_await loadInto(&each, dropped, projects ? &projects : nullptr);
    // A list that did not come from the file as it was read (a save under way, the legacy
    // preference) is handed over here.
    for (Json& item : rest) {
        each(std::move(item));
    }
    co_return !dropped;
}

QCoro::Task<bool> ApiDocsProjectsFile::loadProjects(const ProjectSink& projects) {
    apidocs::ProjectsRead read = co_await apidocs::readProjectsFile(*m_deps.files, fileName(), m_maxBytes);
    if (!read.taken) {
        co_return false;
    }
    if (read.protectedTexts) {
        co_await m_protector.prepare(false);
    }
    // The opening of a large list runs where the protector's other users do.
    auto list = std::make_shared<QList<ApiDocumentationProject>>(std::move(read.projects));
    const auto open = [list, protector = &m_protector] {
        return apidocs::openCredentials(*list, *protector, usableCores());
    };
    apidocs::OpenedCredentials opened;
    if (read.bytes <= kOpenedHereBytes) {
        opened = open();
    } else {
        QFuture<apidocs::OpenedCredentials> opening =
            async::runOn<apidocs::OpenedCredentials>(m_encoder, open);
        opened = co_await opening;
    }
    if (opened.plain) {
        co_return false; // read again the usual way for the protecting save
    }
    m_fileHash = read.hash;
    m_sealed = std::move(opened.sealed);
    m_texts.clear();
    ++m_epoch;
    projects(std::move(*list));
    co_return true;
}

QCoro::Task<std::vector<Json>> ApiDocsProjectsFile::loadInto(const ItemSink* each, bool& dropped,
                                                             const ProjectSink* projects) {
    std::optional<QString> legacy;
    Decoded decoded;
    std::vector<Json> resave;
    {
        const async::Mutex::Lock lock = co_await m_mutex.lock();
        if (m_pendingSaves > 0 && m_pending) {
            std::vector<Json> pending;
            pending.reserve(m_pending->size());
            for (const Item& item : *m_pending) {
                pending.push_back(item.json      ? *item.json
                                  : item.project ? item.project->toJson()
                                                 : item.make());
            }
            co_return pending;
        }
        const QString path = m_deps.files->pathOf(fileName());
        const QFileInfo info(path);
        if (projects != nullptr && !path.isEmpty() && info.isFile() && info.size() > 0 &&
            info.size() <= m_maxBytes && co_await loadProjects(*projects)) {
            co_return {};
        }
        // A file past the limit is refused by its size before a byte of it is read, and set aside
        // by the store; also one that grew past it while the direct reading read it (asked anew).
        const QFileInfo now(path);
        if (!path.isEmpty() && now.isFile() && now.size() > m_maxBytes) {
            m_overLimit = OverLimit{path, 0, 0, false};
        }
        const std::optional<QByteArray> bytes = co_await m_deps.files->readBytes(fileName(), m_maxBytes);
        if (!bytes && m_overLimit) {
            m_overLimit->copyPath = newestCopyOf(path);
        }
        if (!bytes) {
            legacy = prefs().getString(legacyKey());
        } else if (bytes->isEmpty()) {
            m_fileHash = crypto::sha256(*bytes);
            co_return {};
        } else {
            decoded = co_await decode(*bytes, each);
            if (!decoded.readable || decoded.skippedItems) {
                co_await m_deps.files->keepUnreadableCopy(fileName(), *bytes);
            }
            if (!decoded.readable) {
                dropped = each != nullptr;
                co_return {};
            }
            m_fileHash = decoded.hash;
            m_sealed = decoded.sealed;
            m_texts.clear();
            ++m_epoch;
            if (decoded.plainCredentials && each != nullptr) {
                // Rare (a file of an earlier version): read again whole for the protecting save;
                // what each got stands.
                Decoded whole = co_await decode(*bytes);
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
        if (each != nullptr) {
            co_return {};
        }
        co_return std::move(decoded.items);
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
    m_texts.clear();
    ++m_epoch;
    // The protecting save moves the list into the file and removes the preference once it is
    // there; a preference of an earlier version held the credentials in plain text.
    co_await save(decoded.items);
    co_return std::move(decoded.items);
}

ApiDocsProjectsFile::ItemList ApiDocsProjectsFile::itemsOf(std::vector<Json> projects) {
    ItemList items;
    items.reserve(projects.size());
    for (Json& project : projects) {
        Item& item = items.emplace_back();
        item.id = CredentialProtector::idText(project);
        item.json = std::move(project);
    }
    return items;
}

ApiDocsProjectsFile::Encoded ApiDocsProjectsFile::encode(ItemList& list, const SealedMap& known,
                                                         const ProjectTexts& texts,
                                                         const CredentialProtector& protector,
                                                         qint64 maxBytes) {
    // The credentials are sealed in place for the writing of a project's text and put back right
    // after: a copy of the project would cost as much as the writing itself.
    struct SealedForWriting {
        std::vector<std::pair<Json*, Json>> plainValues;
        void replace(Json& value, const QString& sealedText) {
            plainValues.emplace_back(&value, std::exchange(value, jsonFrom(sealedText)));
        }
        ~SealedForWriting() {
            for (auto& [value, plain] : plainValues) {
                *value = std::move(plain);
            }
        }
    };
    const QChar separator(0x1F);
    QHash<QString, int> ids;
    for (const Item& item : list) {
        ++ids[item.id];
    }
    Encoded out;
    QByteArray utf8("[");
    const auto tooLarge = [&utf8, maxBytes] { return utf8.size() + 1 > maxBytes; };
    CredentialProtector::LocationCounts seen;
    for (Item& item : list) {
        if (&item != &list.front()) {
            utf8 += ',';
        }
        // A project's locations are its own only while its id is: then its text stands for it.
        const bool ownLocations = ids.value(item.id) == 1 && !item.id.contains(separator);
        if (ownLocations && item.revision != 0) {
            if (const auto found = texts.constFind(item.revision); found != texts.constEnd()) {
                utf8 += (*found)->utf8;
                if (tooLarge()) {
                    break;
                }
                out.sealed.insert((*found)->sealed);
                out.texts.insert(item.revision, *found);
                continue;
            }
        }
        auto text = std::make_shared<ProjectText>();
        // Kept for the next save only when every credential is protected and has a location no
        // other project can have (no repeated id, no separator inside an id).
        bool keepable = ownLocations && item.revision != 0;
        // Protects one credential: place(value, text) puts the protected text where it stood.
        const auto sealOne = [&](const QString& location, const QString& field, Json& value,
                                 const auto& place) {
            if (out.needsKey) {
                return;
            }
            keepable = keepable && location.count(separator) == 2;
            const QString plain = credentialText(value);
            const auto found = known.constFind(location);
            if (plain.isEmpty()) {
                if (found != known.constEnd() && found->undecryptable) {
                    text->sealed.insert(location, *found);
                    place(value, found->sealed);
                }
                return;
            }
            const bool same = found != known.constEnd() && !found->undecryptable && found->plain == plain;
            if (!(same && CredentialProtector::isProtected(found->sealed)) && !protector.hasKey()) {
                // Not sealed yet, or stored plain while a kept key could seal it: the key is
                // loaded first.
                out.needsKey = true;
                return;
            }
            // An unchanged value keeps its protected text, so an unchanged list gives the same
            // file; one stored plain stays so until a key the secure store keeps can seal it
            // (sealed under a key of the run, it could not be opened after it).
            SealedValue entry =
                same && (CredentialProtector::isProtected(found->sealed) || !protector.keyIsKept())
                    ? *found
                    : SealedValue{plain, protector.seal(plain, field), false};
            keepable = keepable && CredentialProtector::isProtected(entry.sealed);
            place(value, entry.sealed);
            text->sealed.insert(location, std::move(entry));
        };
        if (!item.json && item.project) {
            // Written a request at a time: the parts are made for the writing, so a credential's
            // protected text simply takes its place.
            const auto place = [](Json& value, const QString& sealedText) { value = jsonFrom(sealedText); };
            const CredentialProtector::Visitor visit = [&](const QString& location, const QString& field,
                                                           Json& value) {
                sealOne(location, field, value, place);
            };
            JsonStreamWriter writer(
                [&text](std::string_view piece) {
                    text->utf8.append(piece.data(), qsizetype(piece.size()));
                    return true;
                },
                JsonStyle::Compact);
            QString projectId;
            apidocs::writeStoredProject(*item.project, writer, [&](apidocs::StoredPart part, Json& value) {
                if (part == apidocs::StoredPart::project) {
                    projectId = CredentialProtector::idText(value);
                    CredentialProtector::forEachOwnCredential(value, visit, seen);
                } else {
                    CredentialProtector::forEachRequestCredential(projectId, value, visit, seen);
                }
            });
            writer.finish();
        } else {
            if (!item.json) {
                item.json = item.make();
            }
            apidocs::dropStoredDefaults(*item.json);
            // The credentials are sealed in place for the writing and put back right after.
            SealedForWriting writing;
            const auto place = [&writing](Json& value, const QString& sealedText) {
                writing.replace(value, sealedText);
            };
            CredentialProtector::forEachCredential(
                *item.json,
                [&](const QString& location, const QString& field, Json& value) {
                    sealOne(location, field, value, place);
                },
                seen);
            if (!out.needsKey) {
                text->utf8 = writeJsonUtf8(*item.json, JsonStyle::Compact);
            }
        }
        if (out.needsKey) {
            Encoded none;
            none.needsKey = true;
            return none;
        }
        utf8 += text->utf8;
        if (tooLarge()) {
            break;
        }
        out.sealed.insert(text->sealed);
        if (keepable) {
            out.texts.insert(item.revision, std::move(text));
        }
    }
    if (tooLarge()) {
        // Never written: the reader could not take it back.
        Encoded none;
        none.tooLarge = true;
        return none;
    }
    utf8 += ']';
    out.utf8 = std::move(utf8);
    out.hash = crypto::sha256(out.utf8);
    return out;
}

QFuture<ApiDocsProjectsFile::Encoded> ApiDocsProjectsFile::startEncode(std::shared_ptr<ItemList> list) {
    return async::runOn<Encoded>(m_encoder, [list, known = m_sealed, texts = m_texts,
                                             protector = &m_protector, maxBytes = m_maxBytes] {
        Encoded encoded = encode(*list, known, texts, *protector, maxBytes);
        // The sealing's random source keeps state per thread; a pool thread may
        // outlive the run.
        OPENSSL_thread_stop();
        return encoded;
    });
}

void ApiDocsProjectsFile::keepEncoded(Encoded& encoded) {
    m_sealed = std::move(encoded.sealed);
    m_texts = std::move(encoded.texts);
    ++m_epoch;
}

QFuture<ApiDocsProjectsFile::ProjectSizes> ApiDocsProjectsFile::prime(ItemList projects) {
    m_priming = Priming{startEncode(std::make_shared<ItemList>(std::move(projects))), m_epoch};
    return m_priming->texts.then([](const Encoded& encoded) {
        ProjectSizes sizes;
        sizes.reserve(encoded.texts.size());
        for (auto it = encoded.texts.cbegin(); it != encoded.texts.cend(); ++it) {
            sizes.insert(it.key(), (*it)->utf8.size());
        }
        return sizes;
    });
}

QCoro::Task<> ApiDocsProjectsFile::takePriming() {
    if (!m_priming) {
        co_return;
    }
    const Priming priming = *std::exchange(m_priming, std::nullopt);
    try {
        QFuture<Encoded> texts = priming.texts;
        Encoded primed = co_await texts;
        if (priming.epoch == m_epoch && !primed.needsKey) {
            keepEncoded(primed);
        }
    } catch (...) {
        // Only this save is slower for it: it makes every text itself.
    }
}

void ApiDocsProjectsFile::takePrimingNow() {
    if (!m_priming) {
        return;
    }
    const Priming priming = *std::exchange(m_priming, std::nullopt);
    try {
        Encoded primed = priming.texts.result();
        if (priming.epoch == m_epoch && !primed.needsKey) {
            keepEncoded(primed);
        }
    } catch (...) {
        // As above.
    }
}

QCoro::Task<> ApiDocsProjectsFile::save(ItemList projects) {
    ++m_pendingSaves;
    const quint64 generation = ++m_generation;
    auto list = std::make_shared<ItemList>(std::move(projects));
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
    co_await takePriming();
    // The sealing and the writing of the text run off the UI thread; the lock keeps every other
    // reader of the list and of the sealed values away meanwhile.
    QFuture<Encoded> encoding = startEncode(list);
    Encoded encoded = co_await encoding;
    if (encoded.needsKey) {
        co_await m_protector.prepare(true);
        QFuture<Encoded> again = startEncode(list);
        encoded = co_await again;
        if (encoded.needsKey) {
            co_return; // never written in plain form
        }
    }
    if (encoded.tooLarge) {
        logTooLarge();
        co_return; // the file keeps the list it holds
    }
    if (generation != m_generation) {
        co_return; // a newer list was written meanwhile (saveNow): this one must not overtake it
    }
    keepEncoded(encoded);
    if (m_fileHash == encoded.hash) {
        co_return;
    }
    const JsonFileStore::WriteOutcome outcome =
        co_await m_deps.files->writeUtf8Checked(fileName(), encoded.utf8);
    if (m_writtenNow > generation) {
        co_return; // a newer list was written meanwhile (saveNow): the file holds that one
    }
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
    m_fileHash.reset();
    // The next load finds the list in the legacy preference; a list too large for the
    // preferences file would have that file set aside at the next start, every setting with it.
    if (encoded.utf8.size() > files::kMaxPreferencesBytes / 4) {
        return;
    }
    const QString text = QString::fromUtf8(encoded.utf8);
    if (prefs().getString(legacyKey()) != text) {
        prefs().setString(legacyKey(), text);
    }
}

void ApiDocsProjectsFile::logTooLarge() const {
    if (m_deps.logger) {
        m_deps.logger->error(
            QStringLiteral("Не удалось сохранить %1").arg(fileName()),
            QStringLiteral("the list would pass the file's limit of %1 bytes").arg(m_maxBytes));
    }
}

void ApiDocsProjectsFile::saveNow(ItemList projects) {
    // A write still under way would be overtaken by this one, so it goes first; a save still
    // encoding an older list drops it when it resumes.
    m_encoder.waitForDone();
    takePrimingNow();
    Encoded encoded = encode(projects, m_sealed, m_texts, m_protector, m_maxBytes);
    if (encoded.needsKey) {
        // Without the key a credential could only be written in plain form.
        if (m_deps.logger) {
            m_deps.logger->error(QStringLiteral("Не удалось сохранить %1").arg(fileName()),
                                 QStringLiteral("the key that protects the credentials is not loaded"));
        }
        return;
    }
    if (encoded.tooLarge) {
        logTooLarge();
        return;
    }
    m_writtenNow = ++m_generation;
    keepEncoded(encoded);
    finishWrite(m_deps.files->writeUtf8Now(fileName(), encoded.utf8), encoded);
}

QCoro::Task<> ApiDocsProjectsFile::keepCopyOfFile() {
    const async::Mutex::Lock lock = co_await m_mutex.lock();
    const std::optional<QByteArray> bytes = co_await m_deps.files->readBytes(fileName());
    if (bytes && !bytes->isEmpty()) {
        co_await m_deps.files->keepUnreadableCopy(fileName(), *bytes);
    }
}

} // namespace velmora
