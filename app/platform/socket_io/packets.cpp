/*
 * Reads and writes the two nested packet forms: Engine.IO packets, alone or joined in a polling
 * body, and the Socket.IO packets inside their messages. PollingBodyReader filters a body chunk by
 * chunk and leaves the splitting to parsePollingPayload() once the body is complete. Malformed
 * input gives an empty result or a skipped record.
 */
#include "platform/socket_io/packets.h"

namespace velmora::sio {

namespace {

constexpr char kRecordSeparator = '\x1e';

std::optional<EngineType> engineType(char c) {
    if (c >= '0' && c <= '6') {
        // The enumerators are the digit characters themselves, so the cast needs no subtraction.
        return static_cast<EngineType>(c);
    }
    return std::nullopt;
}

} // namespace

std::optional<EnginePacket> parseEnginePacket(QByteArray text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const auto type = engineType(text[0]);
    if (!type) {
        return std::nullopt;
    }
    // Dropping the first byte of a text nobody else holds moves its start, without a copy.
    text.remove(0, 1);
    return EnginePacket{*type, std::move(text), false};
}

QList<EnginePacket> parsePollingPayload(const QByteArray& body) {
    QList<EnginePacket> out;
    qsizetype start = 0;
    // With "<=" an empty body, or one ending in a separator, yields a last empty record, which
    // parseEnginePacket() refuses.
    while (start <= body.size()) {
        qsizetype end = body.indexOf(kRecordSeparator, start);
        if (end < 0) {
            end = body.size();
        }
        QByteArray record = body.mid(start, end - start);
        if (record.startsWith('b')) {
            auto decoded =
                QByteArray::fromBase64Encoding(record.mid(1), QByteArray::AbortOnBase64DecodingErrors);
            if (decoded) {
                out.append(EnginePacket{EngineType::Message, std::move(decoded.decoded), true});
            }
        } else if (auto packet = parseEnginePacket(std::move(record))) {
            out.append(std::move(*packet));
        }
        start = end + 1;
    }
    return out;
}

QByteArray encodePollingPayload(const QList<QByteArray>& textPackets) {
    QByteArray out;
    for (qsizetype i = 0; i < textPackets.size(); ++i) {
        if (i > 0) {
            out += kRecordSeparator;
        }
        out += textPackets[i];
    }
    return out;
}

// Chunks may split a record anywhere, so its length and the skipping flag carry over from call to
// call until its separator comes.
void PollingBodyReader::append(QByteArrayView bytes) {
    qsizetype from = 0;
    while (from < bytes.size()) {
        const qsizetype separator = bytes.indexOf(kRecordSeparator, from);
        const qsizetype end = separator < 0 ? bytes.size() : separator;
        if (!m_skipping) {
            // A record of exactly the limit is kept. With a limit of 10, 6 bytes already held and
            // 5 more arriving make 11: the 6 are chopped off the end of the kept bytes, and the
            // rest is passed over up to the separator.
            if (m_recordBytes + (end - from) > m_maxRecordBytes) {
                m_kept.chop(static_cast<qsizetype>(m_recordBytes));
                m_skipping = true;
                ++m_dropped;
            } else {
                m_kept.append(bytes.sliced(from, end - from));
                m_recordBytes += end - from;
            }
        }
        if (separator < 0) {
            return;
        }
        // A dropped record leaves no separator either, so the kept bytes read as if it had never
        // been sent.
        if (!m_skipping) {
            m_kept.append(kRecordSeparator);
        }
        m_skipping = false;
        m_recordBytes = 0;
        from = separator + 1;
    }
}

// The last record needs no separator, as the parser reads to the end of the bytes. The dropped
// count is reset here, so a caller must ask for it first.
QList<EnginePacket> PollingBodyReader::take() {
    QList<EnginePacket> packets = parsePollingPayload(m_kept);
    m_kept.clear();
    m_recordBytes = 0;
    m_skipping = false;
    m_dropped = 0;
    return packets;
}

std::optional<OpenInfo> parseOpenInfo(const QByteArray& data, QString* problem) {
    const auto refuse = [problem](const char* what) -> std::optional<OpenInfo> {
        if (problem != nullptr) {
            *problem = QString::fromUtf8(what);
        }
        return std::nullopt;
    };
    const auto json = tryParseJson(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    if (!json) {
        return refuse("пакет открытия сессии не является JSON");
    }
    if (!json->is_object()) {
        return refuse("пакет открытия сессии не является объектом JSON");
    }
    const auto sid = json->find("sid");
    if (sid == json->end() || !sid->is_string() || sid->get_ref<const std::string&>().empty()) {
        return refuse("в пакете открытия сессии нет идентификатора sid");
    }
    OpenInfo info;
    info.sid = jsonString(*sid);
    const auto readMs = [&](const char* key, int& out) {
        const auto it = json->find(key);
        // A missing, non-integer or out-of-range value leaves the default in place. The bound of
        // one hour also keeps the sum of both times, which the session uses as its heartbeat
        // interval, well within an int.
        if (it != json->end() && it->is_number_integer() && it->get<qint64>() > 0 &&
            it->get<qint64>() < 3'600'000) {
            out = static_cast<int>(it->get<qint64>());
        }
    };
    readMs("pingInterval", info.pingInterval);
    readMs("pingTimeout", info.pingTimeout);
    return info;
}

// Reads the fields in their fixed order, with i at the first byte not yet used. For
// "51-/admin,7[]" the type is 5, the attachment count 1, the namespace "/admin", the ack id 7 and
// the data an empty array.
std::optional<SioPacket> parseSioPacket(const QByteArray& text) {
    if (text.isEmpty() || text[0] < '0' || text[0] > '6') {
        return std::nullopt;
    }
    SioPacket packet;
    packet.type = static_cast<SioType>(text[0] - '0');
    qsizetype i = 1;
    const qsizetype n = text.size();
    const auto isDigit = [&](qsizetype k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
    if (packet.type == SioType::BinaryEvent || packet.type == SioType::BinaryAck) {
        qsizetype start = i;
        while (isDigit(i)) {
            ++i;
        }
        // The count needs at least one digit and a dash after it; six digits at most keep toInt()
        // from overflowing.
        if (i == start || i >= n || text[i] != '-' || i - start > 6) {
            return std::nullopt;
        }
        packet.attachments = text.mid(start, i - start).toInt();
        ++i;
    }
    if (i < n && text[i] == '/') {
        const qsizetype comma = text.indexOf(',', i);
        // Without a comma the namespace runs to the end of the text, and the packet has neither
        // ack id nor data.
        if (comma < 0) {
            packet.nsp = text.mid(i);
            i = n;
        } else {
            packet.nsp = text.mid(i, comma - i);
            i = comma + 1;
        }
    }
    if (isDigit(i)) {
        qsizetype start = i;
        while (isDigit(i)) {
            ++i;
        }
        // Fifteen digits always fit in a qint64; a longer run makes the whole packet malformed.
        if (i - start > 15) {
            return std::nullopt;
        }
        packet.ackId = text.mid(start, i - start).toLongLong();
    }
    if (i < n) {
        // The JSON layer's reader: depth-limited, and linear whatever the shape of the payload.
        auto json = tryParseJson(std::string_view(text.constData() + i, static_cast<size_t>(n - i)));
        if (!json) {
            return std::nullopt;
        }
        packet.data = std::move(*json);
    }
    return packet;
}

QByteArray encodeSioControl(SioType type, const QByteArray& nsp) {
    QByteArray out(1, char('0' + static_cast<int>(type)));
    // The default namespace is left out, and parseSioPacket() reads its absence as "/".
    if (nsp != "/") {
        out += nsp;
        out += ',';
    }
    return out;
}

} // namespace velmora::sio
