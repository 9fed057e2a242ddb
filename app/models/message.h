#pragma once
// One log message as the service pushes it. A message has identity: the console's history, its
// pending queue, its find matches and the views share one object, so a pin set through one is
// seen by all. Everything but the pin state is fixed at creation.

#include "models/message_time.h"
#include "platform/json/json.h"

#include <QString>

#include <memory>
#include <optional>

namespace velmora {

class Message;
using MessagePtr = std::shared_ptr<Message>;

class Message {
public:
    struct Fields {
        std::optional<QString> id{};
        std::optional<Json> mess{};
        std::optional<Json> msg{};
        std::optional<QString> module{};
        std::optional<QString> mode{};
        std::optional<QString> key{};
        qint64 timestamp = 0;
    };

    static MessagePtr create(Fields fields);

    // Reads a pushed object. Throws JsonTypeError when "module" or "mode" holds something other
    // than a text (or when the value is not an object); never fails for other contents.
    static MessagePtr fromJson(const Json& object, const TimeReading& clock = TimeReading::of());
    // The same, moving the contents out of the object instead of copying them.
    static MessagePtr fromJson(Json&& object, const TimeReading& clock = TimeReading::of());
    // The seven members in their fixed order, nulls included; the pin state is not written.
    Json toJson() const;

    explicit Message(Fields fields);
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    const std::optional<QString>& id() const { return m_fields.id; }
    // An object or an array is read again from its text on every call.
    std::optional<Json> mess() const { return m_mess.value(); }
    std::optional<Json> msg() const { return m_msg.value(); }
    const std::optional<QString>& module() const { return m_fields.module; }
    const std::optional<QString>& mode() const { return m_fields.mode; }
    const std::optional<QString>& key() const { return m_fields.key; }
    qint64 timestamp() const { return m_fields.timestamp; }

    // About the memory its texts and values take, counted once at creation: the console bounds
    // what it keeps by this as well as by the number of messages.
    qint64 textBytes() const { return m_textBytes; }

    bool isPinned() const { return m_pinned; }
    std::optional<qint64> pinnedAt() const { return m_pinnedAt; }
    void setPinned(bool pinned) { m_pinned = pinned; }
    void setPinnedAt(std::optional<qint64> at) { m_pinnedAt = at; }

    // "mess" when present, else "msg", else empty: an object or an array as its compact JSON
    // (members in the order they came), any other value in its text form.
    QString displayContent() const;
    // Computed on every call, so a label follows the date when a view is rebuilt past midnight.
    QString formattedTime(const TimeReading& clock = TimeReading::of()) const;

private:
    // A member's value as it is kept. Parsed, an object or an array costs several times its
    // text and is freed node by node, so it is kept as its compact JSON text: that is what is
    // shown, found and copied, and a card parses it itself while it is on screen.
    class Held {
    public:
        explicit Held(std::optional<Json> value);
        bool has_value() const { return m_value || m_isText; }
        std::optional<Json> value() const;
        // The text form shown: the compact JSON of an object or an array.
        QString text() const;
        qint64 bytes() const;

    private:
        std::optional<Json> m_value;
        QString m_text;
        bool m_isText = false;
    };

    template <typename Object> static MessagePtr read(Object&& object, const TimeReading& clock);

    // Without mess and msg: those are held below.
    Fields m_fields;
    Held m_mess;
    Held m_msg;
    qint64 m_textBytes = 0;
    bool m_pinned = false;
    std::optional<qint64> m_pinnedAt;
};

} // namespace velmora
