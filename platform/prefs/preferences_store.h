#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <variant>

// Typed key-value preferences: string, string list, bool, int and double.
// A read of a key holding another type gives no value.
class PreferencesStore {
public:
    using Value = std::variant<QString, QStringList, bool, qint64, double>;

    virtual ~PreferencesStore() = default;

    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    bool containsKey(const QString& key) const { return m_values.count(key) != 0; }
    QStringList getKeys() const;
    std::optional<Value> get(const QString& key) const;

    // Each write is persisted before it returns; false when it could not be saved.
    bool setString(const QString& key, const QString& value) { return set(key, value); }
    bool setStringList(const QString& key, const QStringList& value) { return set(key, value); }
    bool setBool(const QString& key, bool value) { return set(key, value); }
    bool setInt(const QString& key, qint64 value) { return set(key, value); }
    bool setDouble(const QString& key, double value) { return set(key, value); }
    bool remove(const QString& key);
    bool clear();

protected:
    bool set(const QString& key, Value value);
    virtual bool persist() { return true; }
    std::map<QString, Value> m_values;
};

// Kept in memory only: tests and the state before the file store is opened.
class InMemoryPreferencesStore final : public PreferencesStore {
public:
    InMemoryPreferencesStore() = default;
    explicit InMemoryPreferencesStore(std::map<QString, Value> initial) { m_values = std::move(initial); }
};

// Kept in a JSON file, rewritten atomically on every change.
class FilePreferencesStore final : public PreferencesStore {
public:
    explicit FilePreferencesStore(QString path);
    // The file in the per-user application support folder.
    static QString defaultPath();
    const QString& path() const { return m_path; }
    // Re-reads the file; a missing or unreadable file gives an empty store.
    void reload();

protected:
    bool persist() override;

private:
    QString m_path;
};
