#pragma once
// The documentation projects list in "api_docs_projects.json", as project JSON objects: the move
// of the legacy preference into the file, the protection of credentials, copies of files that
// could not be read, and no disk write for a list that did not change.

#include "platform/async/async_mutex.h"
#include "platform/json/json.h"
#include "services/api_docs/api_docs_projects_read.h"
#include "services/api_docs/api_docs_projects_stored_form.h"
#include "services/storage/credential_protector.h"
#include "services/storage/json_file_store.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

class FileLogger;
class Preferences;
class SecureStorageService;

class ApiDocsProjectsFile {
public:
    static constexpr const char* kFileName = "api_docs_projects.json";
    static constexpr const char* kLegacyPreference = "api_documentation_projects";

    struct Dependencies {
        JsonFileStore* files = nullptr;
        // Keeps the key that protects the credentials.
        SecureStorageService* secrets = nullptr;
        // The open preferences store (the legacy list); null while it is not open.
        std::function<Preferences*()> preferences;
        // Where a failed write is reported; none in tests that do not look.
        FileLogger* logger = nullptr;
    };

    explicit ApiDocsProjectsFile(Dependencies deps);

    // The project objects, credentials in plain form. While a save is under way: the list last
    // handed to it. Plain credentials found on the way are saved protected before it completes.
    QCoro::Task<std::vector<Json>> load();
    // The same, each project object handed to each as soon as it is read (on a thread of the
    // file's own while the file is read), so that the file's whole tree is never held at once.
    // False when what each got is to be dropped: the file turned out unreadable on the way.
    using ItemSink = std::function<void(Json&&)>;
    QCoro::Task<bool> load(ItemSink each);
    // The same with the file's projects read straight into their model, handed to projects at
    // once. A list that comes from elsewhere (a save under way, the legacy preference) or from a
    // file the direct reading does not take (past the limit, unreadable in part, with credentials
    // in plain form) goes to each as before.
    using ProjectSink = std::function<void(QList<ApiDocumentationProject>&&)>;
    QCoro::Task<bool> load(ItemSink each, ProjectSink projects);
    // One project of a list to write. Its JSON is made when it is needed, on the thread that
    // writes the text. A revision names one value of the project (the same revision, the same
    // JSON): a project whose revision the last save wrote keeps the text it had then, and its JSON
    // is not made at all. 0 names no value.
    struct Item {
        QString id;
        quint64 revision = 0;
        std::function<Json()> make;
        std::optional<Json> json; // made, or given
        // The project itself, when there is no JSON given: its text is then written a request
        // at a time, without the project's whole tree.
        std::optional<ApiDocumentationProject> project{};
    };
    using ItemList = std::vector<Item>;
    static ItemList itemsOf(std::vector<Json> projects);

    // Writes the list with every credential protected; on a write failure the failure is logged
    // and the text goes to the legacy preference, where the next load finds it. The sealing and
    // the writing of the text run on a thread of their own.
    QCoro::Task<> save(std::vector<Json> projects) { return save(itemsOf(std::move(projects))); }
    QCoro::Task<> save(ItemList projects);
    // The same, done before it returns (the end of the run, when no event loop resumes a save).
    // A list with a new credential is not written while the key is not loaded.
    void saveNow(ItemList projects);
    // True while an asynchronous save has not ended.
    bool saveUnderWay() const { return m_pendingSaves > 0; }
    // Starts making the texts of the list just read, without writing anything, so that the first
    // save after it makes only those of the projects it changed. The next save takes them; they
    // are dropped when a load came first or a credential would have to be sealed. Gives the bytes
    // each text made takes in the file, by revision, once they are made.
    using ProjectSizes = QHash<quint64, qint64>;
    QFuture<ProjectSizes> prime(ItemList projects);
    // Keeps a copy of the file as it is now, when a project of it could not be converted.
    QCoro::Task<> keepCopyOfFile();

    // A file over the limit the last load found. Such a file is refused by its size and set aside
    // unread (read false, copyPath where it went); shown and setAside stay 0.
    struct OverLimit {
        QString copyPath; // where the file was set aside
        int shown = 0;
        int setAside = 0;
        bool read = true; // false: too large to read at all, set aside unread
    };
    std::optional<OverLimit> takeOverLimit() { return std::exchange(m_overLimit, std::nullopt); }
    // The one limit of the file's text, for the writer and the reader (tests set a small one).
    qint64 maxBytes() const { return m_maxBytes; }
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }

private:
    using SealedValue = apidocs::SealedValue;
    using SealedMap = apidocs::SealedMap;

    struct Decoded {
        bool readable = false;     // a JSON array
        bool skippedItems = false; // elements that are not objects were left out
        bool plainCredentials = false;
        std::vector<Json> items;
        SealedMap sealed;
        QByteArray hash;  // of the text read
        int setAside = 0; // projects past the budget, left out
    };
    // One project's object as the file holds it, with the credentials it carries.
    struct ProjectText {
        QByteArray utf8;
        SealedMap sealed;
    };
    using ProjectTexts = QHash<quint64, std::shared_ptr<const ProjectText>>;
    struct Encoded {
        QByteArray utf8;
        QByteArray hash;
        SealedMap sealed;
        ProjectTexts texts;
        // A credential is to be sealed and there is no key yet: nothing was encoded.
        bool needsKey = false;
        // The text would pass the file's limit: nothing was encoded, nothing is to be written.
        bool tooLarge = false;
    };
    // Reads on the encoder thread; with each, the items go to it and not into the result.
    // A budget leaves out the projects past it, in their stored form (no load sets one now).
    QCoro::Task<Decoded> decode(const QByteArray& utf8, const ItemSink* each = nullptr, qint64 budget = 0);
    // Runs on any thread: reads only its arguments and the protector's key; makes the JSON of
    // the items that need it.
    static Encoded encode(ItemList& list, const SealedMap& known, const ProjectTexts& texts,
                          const CredentialProtector& protector, qint64 maxBytes);
    QFuture<Encoded> startEncode(std::shared_ptr<ItemList> list);
    // Takes what an encoding of the current list found.
    void keepEncoded(Encoded& encoded);
    // Takes the texts a priming made, once it ends.
    QCoro::Task<> takePriming();
    void takePrimingNow();
    void finishWrite(const JsonFileStore::WriteOutcome& outcome, const Encoded& encoded);
    void logTooLarge() const;
    QCoro::Task<std::vector<Json>> migrateLegacy(const QString& text);
    // load(), the file's items handed to each when there is one; dropped as load(each) says.
    QCoro::Task<std::vector<Json>> loadInto(const ItemSink* each, bool& dropped,
                                            const ProjectSink* projects = nullptr);
    // The direct reading of a file of at most the limit; false when it did not take the file.
    QCoro::Task<bool> loadProjects(const ProjectSink& projects);
    Preferences& prefs() const;

    Dependencies m_deps;
    CredentialProtector m_protector;
    async::Mutex m_mutex; // one load or save at a time
    SealedMap m_sealed;
    // The texts of the projects of the list last encoded, by revision.
    ProjectTexts m_texts;
    std::optional<QByteArray> m_fileHash; // SHA-256 of what the file holds, as far as this run knows
    int m_pendingSaves = 0;
    quint64 m_generation = 0;
    quint64 m_writtenNow = 0; // the generation saveNow last wrote
    quint64 m_epoch = 0;      // counts the loads and saves that replace the sealed values
    struct Priming {
        QFuture<Encoded> texts;
        quint64 epoch = 0;
    };
    std::optional<Priming> m_priming;
    std::optional<OverLimit> m_overLimit;
    qint64 m_maxBytes = apidocs::kMaxProjectsFileBytes;
    std::shared_ptr<const ItemList> m_pending;
    // Destroyed first: the encoding under way ends before the state it reads.
    QThreadPool m_encoder;
};

} // namespace velmora
