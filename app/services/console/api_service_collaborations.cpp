// The collaboration calls of the service client.
#include "services/console/api_exceptions.h"
#include "services/console/api_service.h"

namespace velmora {

namespace {

// Builds the path the details and delete calls use as it stands and the leave and member calls
// extend: id 7 gives "/collaborations/7". A number needs no pathSegment encoding.
QString collaborationPath(qint64 id) {
    return QStringLiteral("/collaborations/") + QString::number(id);
}

// "collaboration" of a create or details answer.
const Json& collaborationOf(const Json& answer) {
    // The result refers into the given answer, so the caller must keep that answer alive while
    // reading it. A missing, null or non-object value throws here, before a model is built from
    // it.
    const auto it = answer.find("collaboration");
    if (it == answer.end() || !it->is_object()) {
        throw ResponseFormatError(QStringLiteral("В ответе сервера нет данных коллаборации"));
    }
    return *it;
}

} // namespace

QCoro::Task<QList<Collaboration>> ApiService::getCollaborations() {
    const Json answer = co_await request(QStringLiteral("/collaborations"));
    QList<Collaboration> list;
    const auto it = answer.find("collaborations");
    // A missing or non-array value yields an empty list rather than an error, unlike
    // collaborationOf.
    if (it != answer.end() && it->is_array()) {
        for (const Json& element : *it) {
            if (element.is_object()) {
                list.append(Collaboration::fromJson(element));
            }
        }
    }
    co_return list;
}

QCoro::Task<CollaborationDetails> ApiService::getCollaboration(qint64 collaborationId) {
    const Json answer = co_await request(collaborationPath(collaborationId));
    co_return CollaborationDetails::fromJson(collaborationOf(answer));
}

QCoro::Task<Collaboration> ApiService::createCollaboration(QString name) {
    Json body = Json::object();
    // The name goes out as given: neither trimmed nor checked for being empty.
    body["name"] = name.toStdString();
    const Json answer = co_await request(QStringLiteral("/collaborations"), "POST", std::move(body));
    co_return Collaboration::fromJson(collaborationOf(answer));
}

QCoro::Task<Json> ApiService::joinCollaboration(QString inviteToken) {
    // The token is outside text, so it must be encoded before it joins the path: "a/b" has to stay
    // one segment. An unusable token throws before any request is sent.
    const auto segment = pathSegment(inviteToken);
    if (!segment) {
        throw ApiException(QStringLiteral("Не удалось распознать ссылку-приглашение"));
    }
    co_return co_await request(QStringLiteral("/collaborations/join/") + *segment, "POST");
}

QCoro::Task<> ApiService::leaveCollaboration(qint64 collaborationId) {
    // The answer is dropped: completing without an exception from request is the only sign of
    // success.
    co_await request(collaborationPath(collaborationId) + QStringLiteral("/leave"), "POST");
}

QCoro::Task<> ApiService::deleteCollaboration(qint64 collaborationId) {
    co_await request(collaborationPath(collaborationId), "DELETE");
}

QCoro::Task<> ApiService::removeCollaborationMember(qint64 collaborationId, qint64 memberId) {
    co_await request(collaborationPath(collaborationId) + QStringLiteral("/members/") +
                         QString::number(memberId),
                     "DELETE");
}

} // namespace velmora
