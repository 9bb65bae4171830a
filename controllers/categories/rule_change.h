#pragma once

#include "models/tracking_rule.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class AppRepository;

class DashboardRefreshNotifier;
class ProviderContainer;
class TrackingService;
struct ScreenContext;

// What a write on the categories screen goes through, taken from the state graph when the action starts
// and held until it ends, so the work completes after the screen is gone as well.
struct RuleChangeServices {
    std::shared_ptr<AppRepository> repository;
    std::shared_ptr<TrackingService> tracking;
    std::shared_ptr<DashboardRefreshNotifier> refresh;
    // Says on screen that the re-classification could not store all it changed (a day's totals, most
    // often): what is left is finished at the next start. None says nothing.
    std::function<void(const QString& reason)> sayNotUpdated{};
    // Told once the engine is rebuilt from the stored rules, before the re-classification: a screen
    // that classifies its rows with the engine shows the change at once, not when every day is done.
    std::function<void()> engineRebuilt{};

    static RuleChangeServices from(ProviderContainer& container);
    // The services, and the screen's toast for a re-classification that could not be stored.
    static RuleChangeServices from(const ScreenContext& context);
};

// After a rule was written or deleted: the engine rebuilt from the stored rules, then every stored
// session classified again (and the touched days' aggregates rebuilt). A sequence started while another
// rebuilds its engine waits for it; one started while another re-classifies joins that re-classification
// with the newer rules (see SessionReclassifier), so an older one never writes its classification after
// a newer one. Completes when the joined re-classification ends. A failure is said (`sayNotUpdated`) and
// reaches the caller.
QCoro::Task<void> reclassifyAfterRuleChange(RuleChangeServices services);
// The whole rule-change sequence: the above, then one refresh of every read model.
QCoro::Task<void> runRuleChangeSequence(RuleChangeServices services);

// The write, or the deletion, of a rule through the repository, telling `storedHere` once it stands here
// (what storeHereThen carries out at once).
std::function<QCoro::Task<TrackingRule>(std::function<void()> storedHere)>
ruleUpsert(std::shared_ptr<AppRepository> repository, TrackingRule rule);
std::function<QCoro::Task<bool>(std::function<void()> storedHere)>
ruleRemoval(std::shared_ptr<AppRepository> repository, TrackingRule rule);
