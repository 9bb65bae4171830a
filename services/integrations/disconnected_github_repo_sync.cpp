/*
 * Refuses to list repositories but still writes the chosen one to the preferences, using the key
 * that the sync interface defines.
 */
#include "services/integrations/disconnected_github_repo_sync.h"

#include "platform/prefs/preferences_write_error.h"
#include "services/integrations/task_import_exception.h"

DisconnectedGithubRepoSync::DisconnectedGithubRepoSync(std::shared_ptr<PreferencesStore> preferences)
    : DisconnectedSync(QStringLiteral("github")), m_preferences(std::move(preferences)) {}

QCoro::Task<QStringList> DisconnectedGithubRepoSync::fetchSyncTargets() {
    throw TaskImportException(TaskImportErrorType::unauthorized, QStringLiteral("GitHub is not connected"));
    co_return QStringList();
}

QCoro::Task<void> DisconnectedGithubRepoSync::setDualSyncRepo(QString repo) {
    // Storing a repository does not turn syncing on: hasPullTarget in the base stays false and
    // pushes still return the task unchanged.
    requireSaved(m_preferences->setString(kRepoKey, repo), kRepoKey);
    co_return;
}
