#include "services/tracking/unsaved_sessions_file.h"

#include "models/category.h"
#include "platform/files/private_files.h"
#include "platform/log/app_logger.h"
#include "storage/app_session_adapter.h"
#include "storage/category_adapter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <map>

namespace {

const QString kUnsavedSessionsTag = QStringLiteral("TrackingService");

QByteArray encode(const std::vector<AppSession>& sessions) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const AppSession& session : sessions) {
        nlohmann::ordered_json entry;
        entry["session"] = adapterFor<AppSession>().toSupabase(session);
        if (session.category)
            entry["category"] = adapterFor<Category>().toSupabase(*session.category);
        list.push_back(std::move(entry));
    }
    return QByteArray::fromStdString(list.dump());
}

std::vector<AppSession> decode(const QByteArray& bytes) {
    std::vector<AppSession> sessions;
    const auto list = nlohmann::ordered_json::parse(bytes.toStdString(), nullptr, false);
    if (!list.is_array())
        throw std::runtime_error("not a list of sessions");
    for (const auto& entry : list) {
        AppSession session = adapterFor<AppSession>().fromSupabase(entry.at("session"));
        if (entry.contains("category") && entry["category"].is_object()) {
            auto category =
                std::make_shared<const Category>(adapterFor<Category>().fromSupabase(entry["category"]));
            session.categoryId = category->id;
            session.category = std::move(category);
        }
        sessions.push_back(std::move(session));
    }
    return sessions;
}

bool writeOwnerOnly(const QString& path, const QByteArray& bytes) {
    if (!PrivateFiles::makeFolder(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Before a byte is written: what the user did is nobody else's to read.
    PrivateFiles::restrict(file);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return false;
    // A full disk can take the name and not the bytes: only a file that holds them all counts.
    if (QFileInfo(path).size() == bytes.size())
        return true;
    QFile::remove(path);
    return false;
}

void removeFile(const QString& path) {
    if (QFile::exists(path) && !QFile::remove(path))
        AppLogger::warning(kUnsavedSessionsTag, QStringLiteral("Could not remove the kept sessions' file"));
}

} // namespace

UnsavedSessionsFile::UnsavedSessionsFile(QString databaseFolder, QString stateFolder)
    : m_databaseFolder(std::move(databaseFolder)), m_stateFolder(std::move(stateFolder)) {}

QString UnsavedSessionsFile::primaryPath() const {
    return QDir(m_databaseFolder).filePath(kFileName);
}

QString UnsavedSessionsFile::fallbackPath() const {
    return m_stateFolder.isEmpty() ? QString() : QDir(m_stateFolder).filePath(kFileName);
}

std::optional<QString> UnsavedSessionsFile::keep(const std::vector<AppSession>& sessions) {
    if (sessions.empty()) {
        clear();
        return std::nullopt;
    }
    const QByteArray bytes = encode(sessions);
    if (bytes == m_lastBytes && QFile::exists(m_lastPath))
        return m_lastPath;
    for (const QString& path : {primaryPath(), fallbackPath()}) {
        if (path.isEmpty() || !writeOwnerOnly(path, bytes))
            continue;
        // One place at a time: the other one holds an older form.
        for (const QString& other : {primaryPath(), fallbackPath()})
            if (!other.isEmpty() && other != path)
                removeFile(other);
        m_lastBytes = bytes;
        m_lastPath = path;
        return path;
    }
    AppLogger::warning(
        kUnsavedSessionsTag,
        QStringLiteral("The sessions that could not be saved could not be kept in a file either"));
    return std::nullopt;
}

std::vector<AppSession> UnsavedSessionsFile::load() const {
    // By id; a session in both places keeps its longer form.
    std::map<QString, AppSession> byId;
    for (const QString& path : {fallbackPath(), primaryPath()}) {
        if (path.isEmpty() || !QFile::exists(path))
            continue;
        QFile file(path);
        try {
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error(file.errorString().toStdString());
            for (AppSession& session : decode(file.readAll())) {
                const QString id = session.id.value_or(QString());
                const auto found = byId.find(id);
                if (found == byId.end() ||
                    session.durationSeconds.value_or(0) >= found->second.durationSeconds.value_or(0))
                    byId.insert_or_assign(id, std::move(session));
            }
        } catch (const std::exception& e) {
            AppLogger::warning(kUnsavedSessionsTag,
                               QStringLiteral("The kept sessions' file could not be read"),
                               ErrorInfo::fromException(e));
        }
    }
    std::vector<AppSession> sessions;
    for (auto& [id, session] : byId)
        sessions.push_back(std::move(session));
    return sessions;
}

std::optional<QString> UnsavedSessionsFile::location() const {
    for (const QString& path : {primaryPath(), fallbackPath()})
        if (!path.isEmpty() && QFile::exists(path))
            return path;
    return std::nullopt;
}

void UnsavedSessionsFile::clear() {
    m_lastBytes.clear();
    m_lastPath.clear();
    removeFile(primaryPath());
    if (!fallbackPath().isEmpty())
        removeFile(fallbackPath());
}
