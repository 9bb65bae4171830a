#include "controllers/records_problem_controller.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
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
    return t()->preferences.records_problem_title();
}

QString RecordsProblemController::explanation() const {
    using Kind = RecordsDatabaseUnusable::Kind;
    const auto texts = t();
    const auto& words = texts->preferences;
    QString what;
    switch (m_problem.kind()) {
    case Kind::damaged:
        what = words.records_problem_damaged();
        break;
    case Kind::notAFile:
        what = words.records_problem_not_a_file();
        break;
    case Kind::readOnly:
        what = words.records_problem_read_only();
        break;
    case Kind::diskFull:
        what = words.records_problem_disk_full();
        break;
    case Kind::locked:
        what = words.records_problem_locked();
        break;
    case Kind::unreadable:
        what = words.records_problem_unreadable();
        break;
    }
    return words.records_problem_explanation(m_problem.path(), what);
}

QString RecordsProblemController::details() const {
    return t()->preferences.records_problem_details(m_problem.detail());
}

QString RecordsProblemController::restoreLabel() const {
    return m_restoreSource ? t()->preferences.records_problem_restore(m_restoreSource->name) : QString();
}

QString RecordsProblemController::freshLabel() const {
    return t()->preferences.records_problem_fresh();
}

QString RecordsProblemController::tryAgainLabel() const {
    return t()->preferences.records_problem_try_again();
}

QString RecordsProblemController::quitLabel() const {
    return t()->preferences.records_problem_quit();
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
    m_status = t()->preferences.records_problem_downloading();
    emit changed();
    QString failure;
    try {
        co_await stage(providerId);
    } catch (...) {
        const ErrorInfo error = ErrorInfo::fromCurrentException();
        AppLogger::warning(kRecordsProblemTag, QStringLiteral("Restoring the newest backup failed"), error);
        failure = error.userMessage;
    }
    if (!self)
        co_return;
    m_busy = false;
    if (!failure.isEmpty()) {
        m_status = t()->preferences.records_problem_restore_failed(failure);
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
        m_status = t()->preferences.records_problem_move_failed(error.userMessage);
        emit changed();
        return false;
    }
}
