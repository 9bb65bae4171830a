#pragma once

#include "platform/providers/state_notifier.h"
#include "services/integrations/github_repo_sync.h"

#include <memory>
#include <optional>

// The GitHub repository that two-way sync writes to ("owner/name"), as chosen by the user.
class GithubDualSyncTargetNotifier : public StateNotifier<std::optional<QString>> {
  public:
    explicit GithubDualSyncTargetNotifier(std::shared_ptr<GithubRepoSync> sync);

    // Stores the repository, then shows the choice. A failed store is thrown.
    QCoro::Task<void> select(QString repo);

  private:
    std::shared_ptr<GithubRepoSync> m_sync;
};
