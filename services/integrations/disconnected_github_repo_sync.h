#pragma once

#include "services/integrations/disconnected_task_sync_integration.h"
#include "services/integrations/github_repo_sync.h"

// The GitHub two-way sync while the GitHub service is not available in this build: never connected,
// so no repository can be listed; a repository chosen earlier is still stored and kept.
class DisconnectedGithubRepoSync final : public DisconnectedSync<GithubRepoSync> {
  public:
    explicit DisconnectedGithubRepoSync(std::shared_ptr<PreferencesStore> preferences);

    std::shared_ptr<PreferencesStore> preferences() const override { return m_preferences; }
    // Throws TaskImportException (unauthorized): "GitHub is not connected".
    QCoro::Task<QStringList> fetchSyncTargets() override;
    QCoro::Task<void> setDualSyncRepo(QString repo) override;

  private:
    std::shared_ptr<PreferencesStore> m_preferences;
};
