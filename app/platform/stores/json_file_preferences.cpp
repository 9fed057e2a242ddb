/*
 * Loads a JSON object from disk into a map once, then answers reads from that map, while a change
 * updates the map and rewrites the whole file. open sorts what stands at the path into usable,
 * blank or missing, and unusable, and throws when the folder, the read or the safekeeping of old
 * content fails. The setters go through set; set and remove end in persist, which compares the new
 * text with m_written to decide whether a write is needed.
 */
#include "platform/stores/json_file_preferences.h"

#include "platform/stores/atomic_file.h"

#include <QFileInfo>

namespace velmora {

std::unique_ptr<JsonFilePreferences> JsonFilePreferences::open(const QString& path, Report report) {
    QString error;
    if (!files::ensureDirectory(QFileInfo(path).absolutePath(), &error)) {
        throw PreferencesError(error.toStdString());
    }
    std::unique_ptr<JsonFilePreferences> prefs(new JsonFilePreferences(path));
    prefs->m_report = std::move(report);
    const files::ReadResult read = files::readRegularFile(path, files::kMaxPreferencesBytes);
    if (read.status == files::ReadStatus::Refused) {
        // A FIFO, a device or a huge file: the store starts afresh and whatever stands there is
        // moved out of the way of the first save.
        prefs->m_keptAside = files::moveUnreadableAside(path);
        if (!prefs->m_keptAside) {
            throw PreferencesError(
                QStringLiteral("cannot move %1 aside: %2").arg(path, read.error).toStdString());
        }
        prefs->m_refusal = read.error;
        return prefs;
    }
    if (read.status == files::ReadStatus::Failed) {
        throw PreferencesError(QStringLiteral("cannot read %1: %2").arg(path, read.error).toStdString());
    }
    // A blank file counts as a new store: it holds no settings to lose, so no copy is made and
    // m_keptAside stays empty.
    if (read.status == files::ReadStatus::Missing || read.bytes.trimmed().isEmpty()) {
        return prefs;
    }
    const auto json = tryParseJson(std::string_view(read.bytes.constData(), read.bytes.size()));
    // Valid JSON of another kind, such as [1, 2], is handled like broken text, since only an
    // object has keys to load. The copy must exist before the store is handed out, because the
    // first save replaces the file.
    if (!json || !json->is_object()) {
        // Start afresh, but never destroy what the user had.
        prefs->m_keptAside = files::keepUnreadableCopy(path, read.bytes);
        if (!prefs->m_keptAside) {
            throw PreferencesError(QStringLiteral("cannot keep a copy of %1").arg(path).toStdString());
        }
        prefs->m_refusal = QStringLiteral("%1 is not a JSON object").arg(path);
        return prefs;
    }
    for (const auto& [key, value] : json->items()) {
        prefs->m_values[QString::fromStdString(key)] = value;
    }
    // The raw bytes, not a fresh serialisation: a file laid out differently from writeJson's
    // output is rewritten by the next set, even one that stores an equal value.
    prefs->m_written = std::string(read.bytes.constData(), read.bytes.size());
    return prefs;
}

std::optional<QString> JsonFilePreferences::getString(const QString& key) const {
    const auto it = m_values.find(key);
    // A value of another kind reads as absent here, although contains is true for its key.
    if (it == m_values.end() || !it->second.is_string()) {
        return std::nullopt;
    }
    return jsonString(it->second);
}

std::optional<bool> JsonFilePreferences::getBool(const QString& key) const {
    const auto it = m_values.find(key);
    if (it == m_values.end() || !it->second.is_boolean()) {
        return std::nullopt;
    }
    return it->second.get<bool>();
}

bool JsonFilePreferences::contains(const QString& key) const {
    return m_values.count(key) > 0;
}

QStringList JsonFilePreferences::keys() const {
    QStringList out;
    for (const auto& entry : m_values) {
        out << entry.first;
    }
    return out;
}

bool JsonFilePreferences::setString(const QString& key, const QString& value) {
    return set(key, jsonFrom(value));
}

bool JsonFilePreferences::setBool(const QString& key, bool value) {
    return set(key, Json(value));
}

bool JsonFilePreferences::set(const QString& key, Json value) {
    m_values[key] = std::move(value);
    return persist();
}

bool JsonFilePreferences::remove(const QString& key) {
    // Removing an absent key changes nothing, so it succeeds without touching the file.
    if (m_values.erase(key) == 0) {
        return true;
    }
    return persist();
}

bool JsonFilePreferences::persist() {
    Json object = Json::object();
    for (const auto& [key, value] : m_values) {
        object[key.toStdString()] = value;
    }
    std::string text = writeJson(object, JsonStyle::Indented);
    // Setting a value the file already holds ends here. In a fresh store m_written is empty while
    // even an empty object gives some text, so the first save goes on to write.
    if (text == m_written) {
        return true;
    }
    // Strictly greater, to match the reader's check: a text of 8388608 bytes is still saved, one
    // of 8388609 is not.
    if (static_cast<qint64>(text.size()) > files::kMaxPreferencesBytes) {
        // The reader would set such a file aside, and every setting with it.
        if (!m_reportedOversize && m_report) {
            m_report(QStringLiteral("Настройки не сохранены: файл настроек превысил бы допустимый размер, "
                                    "оставлен прежний файл"),
                     QStringLiteral("%1 would take %2 bytes, over the limit of %3")
                         .arg(m_path)
                         .arg(text.size())
                         .arg(files::kMaxPreferencesBytes));
        }
        m_reportedOversize = true;
        return false;
    }
    if (!files::replaceFileAtomically(m_path, QByteArrayView(text.data(), qsizetype(text.size())))) {
        return false; // kept in memory for this run; the next successful change writes it too
    }
    // Updated only once the replacement succeeded; set earlier, it would make a retry after a
    // failed write look already done.
    m_written = std::move(text);
    m_reportedOversize = false;
    return true;
}

} // namespace velmora
