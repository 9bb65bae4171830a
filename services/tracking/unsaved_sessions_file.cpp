#include "services/tracking/unsaved_sessions_file.h"

#include "models/category.h"
#include "platform/async/worker_threads.h"
#include "platform/files/private_files.h"
#include "platform/log/app_logger.h"
#include "storage/app_session_adapter.h"
#include "storage/category_adapter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <map>

namespace {

const QString kUnsavedSessionsTag = QStringLiteral("TrackingService");
constexpr qint64 kDaySeconds = 24 * 3600;
// A kept file larger than this is removed on a worker thread.
constexpr qint64 kRemoveOnWorkerBytes = 1024 * 1024;
// A former run's clock may have been a little ahead of this one's.
constexpr qint64 kClockSlackSeconds = 300;

using Json = nlohmann::ordered_json;

Json encodeSession(const AppSession& session) {
    Json entry;
    entry["session"] = adapterFor<AppSession>().toSupabase(session);
    if (session.category)
        entry["category"] = adapterFor<Category>().toSupabase(*session.category);
    return entry;
}

QByteArray encode(const UnsavedSessionsFile::Contents& contents) {
    Json sessions = Json::array();
    for (const AppSession& session : contents.sessions)
        sessions.push_back(encodeSession(session));
    Json days = Json::array();
    for (const UnsavedSessionsFile::Day& day : contents.days)
        days.push_back({{"user_id", day.userId.toStdString()}, {"day", day.day.toIso8601().toStdString()}});
    Json root = Json::object();
    root["sessions"] = std::move(sessions);
    root["days"] = std::move(days);
    return QByteArray::fromStdString(root.dump());
}

AppSession decodeSession(const Json& entry) {
    if (!entry.is_object() || !entry.contains("session") || !entry["session"].is_object())
        throw std::runtime_error("not a kept session");
    AppSession session = adapterFor<AppSession>().fromSupabase(entry["session"]);
    if (entry.contains("category") && entry["category"].is_object()) {
        auto category = std::make_shared<const Category>(adapterFor<Category>().fromSupabase(entry["category"]));
        session.categoryId = category->id;
        session.category = std::move(category);
    }
    return session;
}

// Why a session read back cannot be written as it is; none when it can.
std::optional<QString> faultOf(const AppSession& session, const DateTime& now) {
    if (!UnsavedSessionsFile::isPlainId(session.id.value_or(QString())))
        return QStringLiteral("no plain id");
    if (!UnsavedSessionsFile::isPlainId(session.userId.value_or(QString())))
        return QStringLiteral("no account's id");
    const DateTime latest = now.addSeconds(kClockSlackSeconds);
    if (session.startTime.microsecondsSinceEpoch() <= 0 || session.startTime > latest)
        return QStringLiteral("start not valid or in the future");
    const qint64 seconds = session.durationSeconds.value_or(0);
    if (seconds < 0 || seconds > kDaySeconds)
        return QStringLiteral("length out of range");
    if (session.endTime) {
        if (*session.endTime < session.startTime || *session.endTime > latest)
            return QStringLiteral("end before the start or in the future");
        if (seconds > session.startTime.secondsTo(*session.endTime))
            return QStringLiteral("length longer than its span");
    } else if (session.startTime.addSeconds(seconds) > latest) {
        return QStringLiteral("open session reaching into the future");
    }
    return std::nullopt;
}

// The part of a refused session's length that could have been real: what the message counts.
qint64 plausibleSeconds(const Json& entry) {
    try {
        const AppSession session = adapterFor<AppSession>().fromSupabase(entry.at("session"));
        qint64 seconds = std::clamp<qint64>(session.durationSeconds.value_or(0), 0, kDaySeconds);
        if (session.endTime)
            seconds = std::clamp<qint64>(session.startTime.secondsTo(*session.endTime), 0, seconds);
        return seconds;
    } catch (...) {
        return 0;
    }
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
    if (!QFile::exists(path))
        return;
    // Freeing a large file's blocks takes a while: it leaves its name at once and goes on a worker.
    const QString leaving = path + QStringLiteral(".removing");
    if (QFileInfo(path).size() > kRemoveOnWorkerBytes && QCoreApplication::instance() && !QFile::exists(leaving) &&
        QFile::rename(path, leaving)) {
        WorkerThreads::start([leaving] { QFile::remove(leaving); });
        return;
    }
    if (!QFile::remove(path))
        AppLogger::warning(kUnsavedSessionsTag, QStringLiteral("Could not remove the kept sessions' file"));
}

// A new dated name beside `path` for what is set aside from it.
QString setAsidePath(const QString& path, const DateTime& now) {
    const QFileInfo info(path);
    const QString stamp =
        QDateTime::fromMSecsSinceEpoch(now.microsecondsSinceEpoch() / 1000).toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate;
    for (int n = 1;; ++n) {
        candidate = info.dir().filePath(info.completeBaseName() + QStringLiteral(".set-aside-") + stamp +
                                        (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) +
                                        QStringLiteral(".json"));
        if (!QFile::exists(candidate))
            return candidate;
    }
}

// One place's sessions and days as read; `fault` when the file as a whole cannot be read.
struct Read {
    std::vector<AppSession> sessions;
    std::vector<UnsavedSessionsFile::Day> days;
    Json refused = Json::array(); // entries that fail their check, as they were
    qint64 refusedSeconds = 0;
    std::optional<QString> fault;
};

Read readFile(const QString& path, const std::optional<DateTime>& checkAt) {
    Read read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.fault = file.errorString();
        return read;
    }
    const Json root = Json::parse(file.readAll().toStdString(), nullptr, false);
    Json entries;
    if (root.is_array()) {
        entries = root; // the first form: sessions only
    } else if (root.is_object() && root.contains("sessions") && root["sessions"].is_array()) {
        entries = root["sessions"];
        if (root.contains("days") && root["days"].is_array()) {
            for (const Json& day : root["days"]) {
                if (!day.is_object() || !day.contains("user_id") || !day["user_id"].is_string() ||
                    !day.contains("day") || !day["day"].is_string())
                    continue;
                const QString user = QString::fromStdString(day["user_id"].get<std::string>());
                const auto when = DateTime::parse(QString::fromStdString(day["day"].get<std::string>()));
                if (UnsavedSessionsFile::isPlainId(user) && when)
                    read.days.push_back({user, *when});
            }
        }
    } else {
        read.fault = QStringLiteral("not a list of sessions");
        return read;
    }
    for (const Json& entry : entries) {
        std::optional<QString> fault;
        try {
            AppSession session = decodeSession(entry);
            if (checkAt)
                fault = faultOf(session, *checkAt);
            if (!fault) {
                read.sessions.push_back(std::move(session));
                continue;
            }
        } catch (const std::exception& e) {
            fault = QString::fromUtf8(e.what());
        }
        if (!checkAt)
            continue; // a plain read skips what it cannot use and leaves it in the file
        read.refused.push_back(entry);
        read.refusedSeconds += plausibleSeconds(entry);
        AppLogger::warning(kUnsavedSessionsTag, QStringLiteral("A kept session is set aside: ") + *fault);
    }
    return read;
}

// By id, the later form of a session wins; days once each.
void merge(UnsavedSessionsFile::Contents& into, std::map<QString, std::size_t>& index, Read&& read) {
    for (AppSession& session : read.sessions) {
        const QString id = session.id.value_or(QString());
        const auto found = index.find(id);
        if (found == index.end()) {
            index.emplace(id, into.sessions.size());
            into.sessions.push_back(std::move(session));
        } else if (UnsavedSessionsFile::isLaterForm(session, into.sessions[found->second])) {
            into.sessions[found->second] = std::move(session);
        }
    }
    for (UnsavedSessionsFile::Day& day : read.days) {
        const bool known = std::any_of(into.days.begin(), into.days.end(), [&day](const auto& d) {
            return d.userId == day.userId && d.day == day.day;
        });
        if (!known)
            into.days.push_back(std::move(day));
    }
}

} // namespace

UnsavedSessionsFile::UnsavedSessionsFile(QString databaseFolder, QString stateFolder, std::function<bool()> writable)
    : m_databaseFolder(std::move(databaseFolder)), m_stateFolder(std::move(stateFolder)),
      m_writable(std::move(writable)) {}

bool UnsavedSessionsFile::writable() const {
    if (!m_writable || m_writable())
        return true;
    // The folder holds the next records' file by now: a tracker of the cleared ones must not touch it.
    AppLogger::debug(kUnsavedSessionsTag, QStringLiteral("The records were cleared; the kept sessions' file is left as it is"));
    return false;
}

UnsavedSessionsFile UnsavedSessionsFile::ofRecordsIn(const QString& databaseFolder, std::function<bool()> writable) {
    return UnsavedSessionsFile(databaseFolder, QFileInfo(AppLogger::defaultLogFilePath()).absolutePath(),
                               std::move(writable));
}

QString UnsavedSessionsFile::primaryPath() const {
    return QDir(m_databaseFolder).filePath(kFileName);
}

QString UnsavedSessionsFile::fallbackPath() const {
    return m_stateFolder.isEmpty() ? QString() : QDir(m_stateFolder).filePath(kFileName);
}

bool UnsavedSessionsFile::isLaterForm(const AppSession& later, const AppSession& earlier) {
    const qint64 a = later.durationSeconds.value_or(0);
    const qint64 b = earlier.durationSeconds.value_or(0);
    if (a < b)
        return false;
    if (later.endTime.has_value() != earlier.endTime.has_value())
        return later.endTime.has_value();
    if (later.endTime && *later.endTime != *earlier.endTime)
        return *later.endTime > *earlier.endTime;
    return a > b;
}

bool UnsavedSessionsFile::isPlainId(const QString& id) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return plain.match(id).hasMatch();
}

std::optional<QString> UnsavedSessionsFile::write(const QByteArray& bytes) const {
    if (!writable())
        return std::nullopt;
    for (const QString& path : {primaryPath(), fallbackPath()}) {
        if (path.isEmpty() || !writeOwnerOnly(path, bytes))
            continue;
        // One place at a time: the other one holds an older form.
        for (const QString& other : {primaryPath(), fallbackPath()})
            if (!other.isEmpty() && other != path)
                removeFile(other);
        return path;
    }
    return std::nullopt;
}

std::optional<QString> UnsavedSessionsFile::keep(const Contents& contents) {
    if (!writable())
        return std::nullopt;
    if (contents.empty()) {
        clear();
        return std::nullopt;
    }
    const QByteArray bytes = encode(contents);
    if (bytes == m_lastBytes && QFile::exists(m_lastPath))
        return m_lastPath;
    if (const std::optional<QString> path = write(bytes)) {
        m_lastBytes = bytes;
        m_lastPath = *path;
        return path;
    }
    // Neither place took them. What the file held is older than what is kept in memory now, but it is
    // still all that outlives a crash; the next start never lets it replace a later stored form.
    m_lastBytes.clear();
    m_lastPath.clear();
    AppLogger::warning(
        kUnsavedSessionsTag,
        QStringLiteral("The sessions that could not be saved could not be kept in a file either"));
    return std::nullopt;
}

std::vector<AppSession> UnsavedSessionsFile::load() const {
    Contents contents;
    std::map<QString, std::size_t> index;
    for (const QString& path : {fallbackPath(), primaryPath()}) {
        if (path.isEmpty() || !QFile::exists(path))
            continue;
        Read read = readFile(path, std::nullopt);
        if (read.fault)
            AppLogger::warning(kUnsavedSessionsTag,
                               QStringLiteral("The kept sessions' file could not be read: ") + *read.fault);
        merge(contents, index, std::move(read));
    }
    return std::move(contents.sessions);
}

UnsavedSessionsFile::Checked UnsavedSessionsFile::loadChecked(const DateTime& now) const {
    Checked checked;
    // What a run that ended during a removal left: already written, only its name was kept.
    for (const QString& path : {fallbackPath(), primaryPath()})
        if (!path.isEmpty())
            QFile::remove(path + QStringLiteral(".removing"));
    std::map<QString, std::size_t> index;
    bool rewrite = false;
    for (const QString& path : {fallbackPath(), primaryPath()}) {
        if (path.isEmpty() || !QFile::exists(path))
            continue;
        Read read = readFile(path, now);
        if (read.fault) {
            // The whole file is put aside as it is, and the next keep cannot write over it.
            AppLogger::warning(kUnsavedSessionsTag,
                               QStringLiteral("The kept sessions' file could not be read and is set aside: ") +
                                   *read.fault);
            const QString aside = setAsidePath(path, now);
            if (QFile::rename(path, aside) || (QFile::copy(path, aside) && QFile::remove(path))) {
                checked.damaged = true;
                checked.setAsideIn = aside;
            }
            continue;
        }
        if (!read.refused.empty()) {
            const QString aside = setAsidePath(path, now);
            const QByteArray bytes = QByteArray::fromStdString(read.refused.dump());
            if (writeOwnerOnly(aside, bytes)) {
                checked.setAsideSessions += int(read.refused.size());
                checked.setAsideSeconds += read.refusedSeconds;
                checked.setAsideIn = aside;
                rewrite = true;
            }
        }
        merge(checked.contents, index, std::move(read));
    }
    // What was set aside leaves the kept file, so it is set aside (and said) once.
    if (rewrite) {
        if (checked.contents.empty())
            removeBoth();
        else
            write(encode(checked.contents));
    }
    return checked;
}

std::optional<QString> UnsavedSessionsFile::setAside(const std::vector<AppSession>& sessions,
                                                     const DateTime& now) const {
    if (!writable())
        return std::nullopt;
    Json list = Json::array();
    for (const AppSession& session : sessions)
        list.push_back(encodeSession(session));
    const QByteArray bytes = QByteArray::fromStdString(list.dump());
    for (const QString& path : {location().value_or(primaryPath()), primaryPath(), fallbackPath()}) {
        if (path.isEmpty())
            continue;
        const QString aside = setAsidePath(path, now);
        if (writeOwnerOnly(aside, bytes))
            return aside;
    }
    return std::nullopt;
}

std::optional<QString> UnsavedSessionsFile::location() const {
    for (const QString& path : {primaryPath(), fallbackPath()})
        if (!path.isEmpty() && QFile::exists(path))
            return path;
    return std::nullopt;
}

void UnsavedSessionsFile::removeBoth() const {
    if (!writable())
        return;
    removeFile(primaryPath());
    if (!fallbackPath().isEmpty())
        removeFile(fallbackPath());
}

void UnsavedSessionsFile::setAsideWhole(const DateTime& now) {
    m_lastBytes.clear();
    m_lastPath.clear();
    for (const QString& path : {primaryPath(), fallbackPath()}) {
        if (path.isEmpty() || !QFile::exists(path))
            continue;
        if (!QFile::rename(path, setAsidePath(path, now)))
            AppLogger::warning(kUnsavedSessionsTag, QStringLiteral("Could not set the kept sessions' file aside"));
    }
}

void UnsavedSessionsFile::clear() {
    m_lastBytes.clear();
    m_lastPath.clear();
    removeBoth();
}
