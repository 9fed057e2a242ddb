#pragma once
// A shared log source: its owner hands out an invite, every member sees the messages sent with
// its consumer key. Read from the service's answers; immutable.

#include "platform/json/json.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace velmora {

// A JSON number cut toward zero; none for any other value or one beyond 64 bits.
std::optional<qint64> jsonWholeNumber(const Json& value);

struct Collaboration {
    qint64 id = 0;
    QString name;
    QString consumerKey;
    bool isOwner = false;
    qint64 membersCount = 1;
    std::optional<QString> inviteToken;

    // Throws JsonTypeError for a record without a numeric "id" or with a "membersCount" that is
    // not a number.
    static Collaboration fromJson(const Json& object);

    // The invite token in pasted text: what follows the first "/join/" up to "?", "#", "/" or a
    // blank, or a bare code without any "/". None when there is none, and for a code of dots
    // only, which would name another path of the service.
    static std::optional<QString> tokenFromInput(QStringView input);

    // The service's address, "/join/" and the token; none without a token.
    std::optional<QString> inviteLink(const QString& apiBaseUrl) const;

    bool operator==(const Collaboration&) const = default;
};

struct CollaborationMember {
    qint64 id = 0;
    QString login;
    bool isOwner = false;

    static CollaborationMember fromJson(const Json& object);

    bool operator==(const CollaborationMember&) const = default;
};

struct CollaborationDetails {
    Collaboration collaboration;
    QList<CollaborationMember> members;

    static CollaborationDetails fromJson(const Json& object);
};

} // namespace velmora
