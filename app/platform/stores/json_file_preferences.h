#pragma once
// The preferences store kept as one JSON object in a file: texts and booleans under their keys.
// Reads come from memory; every change rewrites the file atomically, so a crash leaves either the
// old or the new set of preferences.

#include "platform/json/json.h"
#include "platform/stores/preferences.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace velmora {

class PreferencesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class JsonFilePreferences : public Preferences {
public:
    // Reads the file; a missing file gives an empty store. A file that is not a JSON object is kept
    // beside itself and the store starts empty; so does anything that is not a regular file of at
    // most kMaxPreferencesBytes, which is moved aside unread. Throws PreferencesError when the
    // folder cannot be created or the file cannot be read at all.
    //
    // The file is never written larger than it is read: a change that would take it past
    // kMaxPreferencesBytes is held for this run only, the last file that fits stays, and the
    // report is made once, until a write fits again.
    using Report = std::function<void(const QString& message, const QString& detail)>;
    static std::unique_ptr<JsonFilePreferences> open(const QString& path, Report report = {});

    std::optional<QString> getString(const QString& key) const override;
    std::optional<bool> getBool(const QString& key) const override;
    bool contains(const QString& key) const override;
    QStringList keys() const override;
    bool setString(const QString& key, const QString& value) override;
    bool setBool(const QString& key, bool value) override;
    bool remove(const QString& key) override;

    const QString& path() const { return m_path; }
    // Where the file that could not be used was kept, and why; nothing when it was read.
    const std::optional<QString>& keptAside() const { return m_keptAside; }
    const QString& refusal() const { return m_refusal; }

private:
    explicit JsonFilePreferences(QString path) : m_path(std::move(path)) {}
    bool set(const QString& key, Json value);
    bool persist();

    QString m_path;
    // Texts and booleans; values of other kinds found in the file are kept as they are.
    std::map<QString, Json> m_values;
    std::string m_written; // the file's text as last read or written
    std::optional<QString> m_keptAside;
    QString m_refusal;
    Report m_report;
    bool m_reportedOversize = false;
};

} // namespace velmora
