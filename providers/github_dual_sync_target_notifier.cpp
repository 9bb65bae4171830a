#include "providers/github_dual_sync_target_notifier.h"

GithubDualSyncTargetNotifier::GithubDualSyncTargetNotifier(std::shared_ptr<GithubRepoSync> sync)
    : StateNotifier(sync->preferences()->getString(GithubRepoSync::kRepoKey)), m_sync(std::move(sync)) {}

QCoro::Task<void> GithubDualSyncTargetNotifier::select(QString repo) {
    const auto self = keepAlive();
    const std::shared_ptr<GithubRepoSync> sync = m_sync;
    co_await sync->setDualSyncRepo(repo);
    setState(repo);
}
