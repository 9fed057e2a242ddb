#pragma once
// Records and failures shared by the sync client, the sync cryptography and the sync service.

#include "platform/errors/user_text_error.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

// The service's record of one synced project.
struct CloudProjectRef {
    QString projectId;
    std::int64_t revision = 0;
    bool operator==(const CloudProjectRef&) const = default;
};

// An accepted upload: the revision sealed in its manifest, which is this device's state from then
// on, and the one the service answered with, which is only its word.
struct UploadedCopy : CloudProjectRef {
    std::int64_t claimedRevision = 0;
};

struct CloudManifest {
    CloudProjectRef ref;
    QString envelope; // opaque sync envelope of the manifest
};

// Every sync failure carries the user's text; what() is the same text in UTF-8.
class SyncError : public UserTextError {
public:
    using UserTextError::UserTextError;
};

class SyncApiException : public SyncError {
public:
    explicit SyncApiException(const QString& message, std::optional<int> statusCode = std::nullopt)
        : SyncError(message), m_statusCode(statusCode) {}
    std::optional<int> statusCode() const { return m_statusCode; }

private:
    std::optional<int> m_statusCode;
};

// The service refused a manifest whose base revision is out of date (HTTP 409).
class SyncConflictException : public SyncError {
public:
    explicit SyncConflictException(std::int64_t revision)
        : SyncError(QStringLiteral("На сервере более новая версия (ревизия %1)").arg(revision)),
          m_revision(revision) {}
    std::int64_t revision() const { return m_revision; }

private:
    std::int64_t m_revision;
};

// The cloud offered an older revision of a project than the one this device last synced with:
// applying it would roll the project back without a word, so it is refused and the local
// project stays.
class SyncOutdatedCopyException : public SyncError {
public:
    SyncOutdatedCopyException(std::int64_t offered, std::int64_t known)
        : SyncError(QStringLiteral("В облаке устаревшая версия проекта (ревизия %1, а это устройство уже "
                                   "видело ревизию %2). Локальный проект не изменён.")
                        .arg(offered)
                        .arg(known)),
          m_offered(offered), m_known(known) {}
    std::int64_t offered() const { return m_offered; }
    std::int64_t known() const { return m_known; }

private:
    std::int64_t m_offered;
    std::int64_t m_known;
};

// The cloud labelled a manifest with another revision than the one sealed inside it: an old copy
// handed out as a newer one (or the reverse). Refused, and the local project stays.
class SyncMislabelledCopyException : public SyncError {
public:
    SyncMislabelledCopyException(std::int64_t sealed, std::int64_t stated)
        : SyncError(
              QStringLiteral("Облако выдаёт ревизию %1 проекта за ревизию %2. Локальный проект не изменён.")
                  .arg(sealed)
                  .arg(stated)),
          m_sealed(sealed), m_stated(stated) {}
    std::int64_t sealed() const { return m_sealed; }
    std::int64_t stated() const { return m_stated; }

private:
    std::int64_t m_sealed;
    std::int64_t m_stated;
};

// The cloud offered, under a newer revision, a manifest this device already saw under an older
// one: an old copy handed back under a new number. Refused, and the local project stays.
class SyncReplayedCopyException : public SyncError {
public:
    SyncReplayedCopyException(std::int64_t offered, std::int64_t firstSeen)
        : SyncError(
              QStringLiteral("Облако выдаёт старую версию проекта за новую (ревизия %1, а это устройство "
                             "уже видело её как ревизию %2). Локальный проект не изменён.")
                  .arg(offered)
                  .arg(firstSeen)),
          m_offered(offered), m_firstSeen(firstSeen) {}
    std::int64_t offered() const { return m_offered; }
    std::int64_t firstSeen() const { return m_firstSeen; }

private:
    std::int64_t m_offered;
    std::int64_t m_firstSeen;
};

// An envelope that does not open with the given key and associated data.
class SyncDecryptException : public SyncError {
public:
    SyncDecryptException() : SyncError(QStringLiteral("Не удалось расшифровать данные: ключ не подходит")) {}
};

class SyncKeyMissingException : public SyncError {
public:
    SyncKeyMissingException()
        : SyncError(QStringLiteral("Ключ синхронизации не настроен. Создайте или вставьте ключ.")) {}
};

// Malformed data: an envelope or plaintext that is not what it should be, an answer the client
// cannot read.
class SyncFormatError : public SyncError {
public:
    using SyncError::SyncError;
};

// The request never got an answer: no connection, a broken transfer or the head time-out.
class SyncNetworkError : public SyncError {
public:
    using SyncError::SyncError;
};

} // namespace velmora
