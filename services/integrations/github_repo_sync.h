#pragma once

#include "platform/prefs/preferences_store.h"
#include "services/integrations/task_sync_integration.h"

#include <QStringList>

#include <memory>

// The GitHub two-way sync: a sync integration whose target is a repository the user chooses.
class GithubRepoSync : public TaskSyncIntegration {
  public:
    static inline const QString kRepoKey = QStringLiteral("github_dual_sync_repo");

    // Where the chosen repository is kept.
    virtual std::shared_ptr<PreferencesStore> preferences() const = 0;
    // The full names ("owner/name") of the user's repositories. Throws TaskImportException.
    virtual QCoro::Task<QStringList> fetchSyncTargets() = 0;
    // Stores the repository's full name. A failed write is thrown.
    virtual QCoro::Task<void> setDualSyncRepo(QString repo) = 0;
};
