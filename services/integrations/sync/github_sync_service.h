#pragma once

#include "services/integrations/github_repo_sync.h"
#include "services/integrations/sync/tracker_sync.h"

// GitHub's two-way sync: scheduled tasks become issues of the chosen repository; issues carry no
// dates, so only titles and closing travel.
class GithubSyncService final : public TrackerSync<GithubRepoSync> {
  public:
    // The issues listing is read page by page up to this many; a longer listing counts as failed,
    // so that no task is unlinked for an issue on a page that was not read.
    static constexpr int kMaxIssuePages = 50;
    static constexpr int kPageSize = 100;

    explicit GithubSyncService(TrackerSyncContext context);

    std::shared_ptr<PreferencesStore> preferences() const override { return settings(); }
    QCoro::Task<QStringList> fetchSyncTargets() override;
    QCoro::Task<void> setDualSyncRepo(QString repo) override;

    // (repository full name, issue number) of "owner/name#7"; none for any other form.
    static std::optional<std::pair<QString, qint64>> parseEventId(const QString& id);

    std::optional<QString> syncTarget() const override { return preferenceText(kRepoKey); }
    QCoro::Task<std::optional<QString>> createItem(QStringList credentials, QString target,
                                                   Task task) override;
    QCoro::Task<bool> updateItem(QStringList credentials, Task task) override;
    QCoro::Task<bool> clearSchedule(QStringList, Task) override { co_return false; }
    QCoro::Task<void> removeItem(QStringList credentials, Task task) override;
    QCoro::Task<std::optional<Items>> fetchItems(QStringList credentials, QString target) override;
    std::optional<Task> applyItem(const Task& task, const Json& item) const override;

  private:
    QCoro::Task<std::optional<HttpResponse>> request(QByteArray method, QString path, QString token,
                                                     std::optional<Json> body, QueryItems query = {});
};
