/*
 * Keeps preferences in an in-memory map that answers every read, and saves the whole map after a
 * change. The base class changes the map and then calls the virtual `persist`, which the file
 * store implements by writing one JSON object. That file is read back only by `reload`, which the
 * constructor also runs. A value's type is not stored beside it: it is told from the JSON kind, so
 * `reload` and `persist` must agree on how each type is written.
 */
#include "platform/prefs/preferences_store.h"

#include "platform/files/private_files.h"
#include "platform/log/app_logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

namespace {
// Nothing is converted: a key holding the integer 3 gives no value when read as a double.
template <typename T>
std::optional<T> typed(const std::optional<PreferencesStore::Value>& v) {
    if (v && std::holds_alternative<T>(*v))
        return std::get<T>(*v);
    return std::nullopt;
}
} // namespace

std::optional<PreferencesStore::Value> PreferencesStore::get(const QString& key) const {
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

std::optional<QString> PreferencesStore::getString(const QString& key) const { return typed<QString>(get(key)); }
std::optional<QStringList> PreferencesStore::getStringList(const QString& key) const {
    return typed<QStringList>(get(key));
}
std::optional<bool> PreferencesStore::getBool(const QString& key) const { return typed<bool>(get(key)); }
std::optional<qint64> PreferencesStore::getInt(const QString& key) const { return typed<qint64>(get(key)); }
std::optional<double> PreferencesStore::getDouble(const QString& key) const { return typed<double>(get(key)); }

QStringList PreferencesStore::getKeys() const {
    QStringList keys;
    for (const auto& [k, v] : m_values)
        keys << k;
    return keys;
}

// The map changes first, so after a failed save reads already give the new value while the file
// still has the old one.
bool PreferencesStore::set(const QString& key, Value value) {
    m_values[key] = std::move(value);
    return persist();
}

bool PreferencesStore::remove(const QString& key) {
    // Removing a key that is not there counts as done and leaves the file untouched.
    if (m_values.erase(key) == 0)
        return true;
    return persist();
}

bool PreferencesStore::clear() {
    m_values.clear();
    return persist();
}

FilePreferencesStore::FilePreferencesStore(QString path) : m_path(std::move(path)) { reload(); }

QString FilePreferencesStore::defaultPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("shared_preferences.json"));
}

// Values not yet saved are lost here, since the map is emptied before the file is looked at. A
// missing file is the ordinary first start: no warning and no copy.
void FilePreferencesStore::reload() {
    m_values.clear();
    QFile file(m_path);
    if (!file.exists())
        return;
    const bool opened = file.open(QIODevice::ReadOnly);
    const QByteArray bytes = opened ? file.readAll() : QByteArray();
    // Parsing without exceptions gives a discarded value for broken text, and a file that could
    // not be opened is given the same. One test below then covers both, as well as valid JSON that
    // is no object, such as a list.
    const auto json =
        opened ? nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false)
               : nlohmann::json(nlohmann::json::value_t::discarded);
    if (!json.is_object()) {
        // The next write replaces the file: what it held is kept beside it first.
        const QString copy = m_path + QStringLiteral(".corrupt");
        // `QFile::copy` does not overwrite, so an earlier copy has to go first; only the latest
        // unreadable file is kept.
        if (QFileInfo::exists(copy))
            QFile::remove(copy);
        const bool kept = opened ? QFile::copy(m_path, copy) : false;
        if (kept)
            PrivateFiles::restrict(copy);
        AppLogger::warning(QStringLiteral("Preferences"),
                           kept ? QStringLiteral("Preferences file unreadable; kept as %1, starting empty")
                                      .arg(QFileInfo(copy).fileName())
                                : QStringLiteral("Preferences file unreadable; starting empty"));
        return;
    }
    // The JSON kind picks the type: 3 becomes a qint64, 3.0 a double. Nulls and nested objects
    // match no branch and are skipped, and so are items of a list that are not strings.
    for (const auto& [k, v] : json.items()) {
        const QString key = QString::fromStdString(k);
        if (v.is_string())
            m_values[key] = QString::fromStdString(v.get<std::string>());
        else if (v.is_boolean())
            m_values[key] = v.get<bool>();
        else if (v.is_number_integer())
            m_values[key] = static_cast<qint64>(v.get<std::int64_t>());
        else if (v.is_number_float())
            m_values[key] = v.get<double>();
        else if (v.is_array()) {
            QStringList list;
            for (const auto& item : v)
                if (item.is_string())
                    list << QString::fromStdString(item.get<std::string>());
            m_values[key] = list;
        }
    }
}

bool FilePreferencesStore::persist() {
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [key, value] : m_values) {
        auto& slot = json[key.toStdString()];
        // Strings and lists need converting to what the JSON library takes; bool, qint64 and
        // double are assigned as they are.
        std::visit(
            [&slot](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, QString>)
                    slot = v.toStdString();
                else if constexpr (std::is_same_v<T, QStringList>) {
                    slot = nlohmann::json::array();
                    for (const auto& s : v)
                        slot.push_back(s.toStdString());
                } else
                    slot = v;
            },
            value);
    }
    PrivateFiles::makeFolder(QFileInfo(m_path).absolutePath());
    // Writes go to a temporary file that replaces the real one only in `commit`, so a return
    // before that leaves the earlier preferences in place.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Done before any text is written, so the content does not reach the file ahead of its
    // restriction.
    PrivateFiles::restrict(file);
    // A double is written with a fraction so that it reads back as a double.
    const std::string text = json.dump(2);
    // The result needs no check here: QSaveFile remembers a failed write, and `commit` then gives
    // false.
    file.write(text.data(), static_cast<qint64>(text.size()));
    return file.commit();
}
