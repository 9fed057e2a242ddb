#include "services/api_docs/api_docs_projects_read.h"

#include "models/api_docs/api_docs_json_read.h"
#include "platform/async/ordered_parallel.h"
#include "platform/crypto/crypto.h"
#include "platform/json/json_cursor.h"
#include "platform/system/usable_cores.h"
#include "services/storage/json_file_store.h"

#include <atomic>
#include <memory>
#include <vector>

namespace velmora::apidocs {

namespace {

// Read in pieces of this size: a project's text that a piece cuts is copied whole once, and the
// projects of a piece are built side by side.
constexpr qint64 kPieceBytes = 1024 * 1024;

// Projects of fewer bytes are built here: starting helpers would cost more than they save.
constexpr qsizetype kBytesForHelpers = 256 * 1024;

// A project from its text, an item of the array (a value one level deep); throws when refused.
ApiDocumentationProject readProject(std::string_view text) {
    JsonCursor in(text, kDefaultJsonMaxDepth - 1);
    if (in.peek() != JsonCursor::Kind::Object) {
        throw JsonParseError("invalid JSON");
    }
    ApiDocumentationProject project = ApiDocumentationProject::readFrom(in);
    in.finish();
    return project;
}

// What the disk thread builds while the pieces come.
struct Reading {
    Reading(qint64 limit, int cores) : maxBytes(limit), helpers(cores), texts(size_t(std::max(cores, 1))) {}

    // The texts of the piece's projects are gathered, then built: by helpers when there are
    // cores for them, here when not. The one that began in an earlier piece comes first, in the
    // cutter's copy, which lasts only for the call: it is built at once.
    bool item(std::string_view text) {
        if (text.data() >= pieceStart && text.data() < pieceEnd) {
            items.push_back(text);
            return true;
        }
        try {
            const SharedTexts::Use use(texts[0]);
            out.projects.append(readProject(text));
            return true;
        } catch (...) {
            return false; // as in build
        }
    }
    bool build() {
        qsizetype bytes = 0;
        for (const std::string_view text : items) {
            bytes += qsizetype(text.size());
        }
        try {
            if (helpers <= 1 || items.size() <= 1 || bytes < kBytesForHelpers) {
                const SharedTexts::Use use(texts[0]);
                for (const std::string_view text : items) {
                    out.projects.append(readProject(text));
                }
            } else {
                std::atomic<size_t> next{0};
                const int used = std::min(helpers, int(items.size()));
                async::inOrder<ApiDocumentationProject>(
                    used, size_t(helpers) * 2,
                    [&](async::OrderedOutlet<ApiDocumentationProject>& outlet, int helper) {
                        const SharedTexts::Use use(texts[size_t(helper)]);
                        for (size_t index = next++; index < items.size(); index = next++) {
                            if (!outlet.put(index, readProject(items[index]))) {
                                return;
                            }
                        }
                    },
                    [&](ApiDocumentationProject& project) { out.projects.append(std::move(project)); });
            }
        } catch (...) {
            // Refused, or a project that could not be built: the usual reading tells which.
            return false;
        }
        items.clear();
        return true;
    }
    bool piece(QByteArrayView bytes) {
        read += bytes.size();
        if (read > maxBytes) {
            return false; // it grew past the limit: the usual reading sets it aside
        }
        hash.add(bytes);
        pieceStart = bytes.data();
        pieceEnd = bytes.data() + bytes.size();
        return cutter.feed(std::string_view(bytes.data(), size_t(bytes.size()))) && build();
    }

    qint64 maxBytes;
    int helpers;
    qint64 read = 0;
    ProjectsRead out;
    crypto::Sha256 hash;
    std::vector<SharedTexts> texts; // one for each helper, across the projects
    const char* pieceStart = nullptr;
    const char* pieceEnd = nullptr;
    std::vector<std::string_view> items; // of the piece
    JsonItemCutter cutter{[this](std::string_view text) { return item(text); }};
};

} // namespace

QCoro::Task<ProjectsRead> readProjectsFile(JsonFileStore& files, QString fileName, qint64 maxBytes) {
    // Shared with the disk thread, which may still hold it when a run ends.
    auto reading = std::make_shared<Reading>(maxBytes, usableCores());
    // Named, not a temporary of the co_await (GCC 12 destroys those twice).
    JsonFileStore::Piece piece = [reading](QByteArrayView bytes) { return reading->piece(bytes); };
    QCoro::Task<JsonFileStore::PiecesOutcome> pieces =
        files.readInPieces(std::move(fileName), maxBytes * 4, kPieceBytes, std::move(piece));
    const JsonFileStore::PiecesOutcome outcome = co_await std::move(pieces);
    ProjectsRead out;
    if (!outcome.read || outcome.stopped || reading->read == 0 || !reading->cutter.finish()) {
        co_return out;
    }
    out = std::move(reading->out);
    out.taken = true;
    out.hash = reading->hash.result();
    out.bytes = reading->read;
    const auto holdsProtected = [](const ApiAuthConfig& auth) {
        return !auth.holdsDefaultsOnly() && (CredentialProtector::isProtected(auth.token()) ||
                                             CredentialProtector::isProtected(auth.password()) ||
                                             CredentialProtector::isProtected(auth.apiKey()));
    };
    for (const ApiDocumentationProject& project : out.projects) {
        out.protectedTexts = out.protectedTexts || holdsProtected(project.authConfig());
        for (const ApiRequestDefinition& request : project.requests()) {
            out.protectedTexts = out.protectedTexts || holdsProtected(request.authConfig());
        }
    }
    co_return out;
}

OpenedCredentials openCredentials(QList<ApiDocumentationProject>& projects,
                                  const CredentialProtector& protector, int helpers) {
    // What a walk found, in the order of its visits.
    struct Found {
        std::vector<std::pair<QString, SealedValue>> values;
        bool plain = false;
    };
    const auto visitor = [](Found& found, CredentialProtector::Opener& opener) {
        return [&opener, &found](const QString& location, const QString& field, QString& text) {
            if (!CredentialProtector::isProtected(text)) {
                // Its stored form is itself, written back as it is while no kept key can seal it.
                found.plain = true;
                found.values.emplace_back(location, SealedValue{text, text, false});
                return;
            }
            if (auto plain = opener.open(text, field)) {
                found.values.emplace_back(location, SealedValue{*plain, text, false});
                text = std::move(*plain);
            } else {
                // Never handed on as if it were the credential; kept for the next write, so that
                // a run that has the key can still open it.
                found.values.emplace_back(location, SealedValue{QString(), text, true});
                text.clear();
            }
        };
    };
    OpenedCredentials out;
    const auto keep = [&out](Found& found) {
        out.plain = out.plain || found.plain;
        for (auto& [location, value] : found.values) {
            out.sealed.insert(location, std::move(value));
        }
    };
    // Projects a helper opens at a time.
    constexpr qsizetype kBatch = 8;
    if (helpers <= 1 || projects.size() <= kBatch || CredentialProtector::locationsMayRepeat(projects)) {
        Found found;
        CredentialProtector::Opener opener(protector);
        CredentialProtector::forEachCredential(projects, visitor(found, opener));
        keep(found);
        return out;
    }
    const std::span<ApiDocumentationProject> all(projects.data(), size_t(projects.size()));
    const size_t batches = (all.size() + kBatch - 1) / kBatch;
    async::forEachInOrder<Found>(
        batches, std::min(helpers, int(batches)), size_t(helpers) * 2,
        [&](size_t batch) {
            Found found;
            CredentialProtector::Opener opener(protector);
            const size_t first = batch * kBatch;
            CredentialProtector::forEachCredentialIn(
                all.subspan(first, std::min<size_t>(kBatch, all.size() - first)), visitor(found, opener));
            return found;
        },
        keep);
    return out;
}

} // namespace velmora::apidocs
