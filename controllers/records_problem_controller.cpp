#include "controllers/records_problem_controller.h"

#include "platform/log/app_logger.h"

#include <QFileInfo>
#include <QPointer>

namespace {

const QString kRecordsProblemTag = QStringLiteral("RecordsProblem");

} // namespace

RecordsProblemController::RecordsProblemController(RecordsDatabaseUnusable problem, Actions actions,
                                                   QObject* parent)
    : QObject(parent), m_problem(std::move(problem)), m_actions(std::move(actions)) {}

QString RecordsProblemController::title() const {
    return QStringLiteral("Quarn cannot open your activity records");
}

QString RecordsProblemController::explanation() const {
    using Kind = RecordsDatabaseUnusable::Kind;
    QString what;
    switch (m_problem.kind()) {
    case Kind::damaged:
        what = QStringLiteral("The file is damaged: part of it can no longer be read as it was written.");
        break;
    case Kind::notAFile:
        what = QStringLiteral("A folder or another item stands where the file should be.");
        break;
    case Kind::readOnly:
        what =
            QStringLiteral("Quarn is not allowed to write to the file or to the folder it is in. Allow it, "
                           "then try again.");
        break;
    case Kind::diskFull:
        what = QStringLiteral("The disk that holds the file is full. Make room on it, then try again.");
        break;
    case Kind::locked:
        what = QStringLiteral("Another program is using the file. Close it, then try again.");
        break;
    case Kind::unreadable:
        what = QStringLiteral("The file could not be opened.");
        break;
    }
    return QStringLiteral("Your records are kept in the file %1.\n\n%2\n\nNothing has been deleted. "
                          "Tracking stays off until you choose how to go on.")
        .arg(m_problem.path(), what);
}

QString RecordsProblemController::details() const {
    return QStringLiteral("Details: ") + m_problem.detail();
}

QString RecordsProblemController::restoreLabel() const {
    return m_restoreSource ? QStringLiteral("Restore the newest backup from %1").arg(m_restoreSource->name)
                           : QString();
}

QString RecordsProblemController::freshLabel() const {
    return QStringLiteral("Start with a new, empty database (the old file is kept beside it)");
}

QString RecordsProblemController::tryAgainLabel() const {
    return QStringLiteral("Try again");
}

QString RecordsProblemController::quitLabel() const {
    return QStringLiteral("Quit Quarn");
}

QCoro::Task<void> RecordsProblemController::loadBackups() {
    if (!m_actions.connectedBackups || !m_problem.isDamage())
        co_return;
    QPointer<RecordsProblemController> self(this);
    std::vector<BackupSource> sources;
    try {
        sources = co_await m_actions.connectedBackups();
    } catch (...) {
        AppLogger::warning(kRecordsProblemTag, QStringLiteral("Could not read the backup destinations"),
                           ErrorInfo::fromCurrentException());
    }
    if (!self || sources.empty())
        co_return;
    m_restoreSource = sources.front();
    emit changed();
}

QCoro::Task<void> RecordsProblemController::restoreNewestBackup() {
    if (!offersRestore() || m_busy)
        co_return;
    QPointer<RecordsProblemController> self(this);
    const auto stage = m_actions.stageNewestBackup;
    const QString providerId = m_restoreSource->providerId;
    m_busy = true;
    m_status = QStringLiteral("Downloading the newest backup…");
    emit changed();
    QString failure;
    try {
        co_await stage(providerId);
    } catch (...) {
        const ErrorInfo error = ErrorInfo::fromCurrentException();
        AppLogger::warning(kRecordsProblemTag, QStringLiteral("Restoring the newest backup failed"), error);
        failure = error.message;
    }
    if (!self)
        co_return;
    m_busy = false;
    if (!failure.isEmpty()) {
        m_status = QStringLiteral("The backup could not be restored: ") + failure;
        emit changed();
        co_return;
    }
    // The staged backup takes the file's place at the next opening; the damaged file is kept aside.
    if (moveAside())
        emit resolved();
}

void RecordsProblemController::startFresh() {
    if (m_busy || !offersStartFresh())
        return;
    if (moveAside())
        emit resolved();
}

void RecordsProblemController::tryAgain() {
    if (m_busy || !offersTryAgain())
        return;
    emit resolved();
}

void RecordsProblemController::quit() {
    if (m_actions.quit)
        m_actions.quit();
}

bool RecordsProblemController::moveAside() {
    if (!QFileInfo::exists(m_problem.path()) && !QFileInfo(m_problem.path()).isSymLink())
        return true;
    try {
        m_setAside = m_actions.setAside(m_problem.path());
        AppLogger::warning(kRecordsProblemTag, QStringLiteral("The records database was moved aside to ") +
                                                   QFileInfo(*m_setAside).fileName());
        return true;
    } catch (...) {
        const ErrorInfo error = ErrorInfo::fromCurrentException();
        AppLogger::warning(kRecordsProblemTag, QStringLiteral("Could not move the records database aside"),
                           error);
        m_status = QStringLiteral("The file could not be moved aside: ") + error.message;
        emit changed();
        return false;
    }
}
