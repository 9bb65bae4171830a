/*
 * Lets the user pick another category for a default rule and stores the choice as a rule of their
 * own with the same criteria. The constructor preselects the rule's present category, select()
 * changes the choice, and save() looks for an own rule already there, writes the override and runs
 * the rule-change sequence. The saved signal and the success toast come after that sequence, and
 * only if the controller still exists.
 */
#include "controllers/categories/rule_override_controller.h"

#include "controllers/categories/custom_rules.h"
#include "controllers/categories/rule_change.h"
#include "i18n/translations.h"
#include "services/repository/app_repository.h"

#include <QPointer>

RuleOverrideController::RuleOverrideController(TrackingRule defaultRule, std::vector<Category> categories,
                                               CategoriesScreenContext context, QObject* parent)
    : QObject(parent), m_rule(std::move(defaultRule)), m_categories(std::move(categories)),
      m_context(std::move(context)) {
    // Categories are matched by display name, and the first of several with the same name is
    // selected.
    if (m_rule.category)
        for (int i = 0; i < int(m_categories.size()); ++i)
            if (m_categories[i].displayName == m_rule.category->displayName) {
                m_selected = i;
                break;
            }
}

QStringList RuleOverrideController::criteriaLines() const {
    QStringList lines;
    if (m_rule.appName)
        lines << QStringLiteral("• App: ") + *m_rule.appName;
    if (m_rule.urlDomain)
        lines << QStringLiteral("• Domain: ") + *m_rule.urlDomain;
    if (m_rule.windowTitleRegex)
        lines << QStringLiteral("• Regex: ") + *m_rule.windowTitleRegex;
    return lines;
}

void RuleOverrideController::select(int index) {
    // With three categories, 0 to 2 are accepted; 3 or -5 becomes -1, which save() takes as no
    // choice.
    m_selected = index >= 0 && index < int(m_categories.size()) ? index : -1;
}

QCoro::Task<void> RuleOverrideController::save() {
    if (m_selected < 0)
        co_return;
    const std::optional<QString> userId = m_context.currentUserId();
    if (!userId)
        co_return; // an override belongs to a user; without one it would read as a new default rule
    QPointer<RuleOverrideController> self(this);
    // The choice is copied before the first co_await, so a select() made while the rules are read
    // does not alter what is saved.
    const auto category = std::make_shared<const Category>(m_categories[m_selected]);
    const TrackingRule defaultRule = m_rule;
    RuleChangeServices services = RuleChangeServices::from(m_context);
    const std::vector<TrackingRule> rules =
        co_await services.repository->get<TrackingRule>(ReadPolicy::localOnly);
    // Looks for a rule this user already has with the same criteria, so that its id can be reused
    // instead of a second rule being added.
    const std::optional<TrackingRule> same = findSameRule(rules, userId, RuleCriteria::of(defaultRule));
    // Built outside the co_await: GCC 12 destroys the temporaries of a co_await expression whether or not
    // they were made.
    const TrackingRule rule({.id = reusedOrNewId(same),
                             .userId = userId,
                             .appName = defaultRule.appName,
                             .urlDomain = defaultRule.urlDomain,
                             .windowTitleRegex = defaultRule.windowTitleRegex,
                             .category = category});
    const auto carryOut = [this, self, services]() -> QCoro::Task<void> {
        co_await runRuleChangeSequence(services);
        // Tested only after the sequence, so the re-classification and the refresh run even when
        // the dialog has closed meanwhile.
        if (!self)
            co_return;
        const CategoriesScreenContext context = m_context; // closing the dialog may delete this
        emit saved();
        context.showToast(AppToastVariant::success, context.texts()->categories.override_success());
    };
    // Built outside the co_await (GCC 12 destroys a lambda converted inside one twice).
    std::function<QCoro::Task<TrackingRule>(std::function<void()>)> write =
        ruleUpsert(services.repository, rule);
    CarryOut said = ruleWriteSaid(m_context, false);
    std::function<QCoro::Task<void>()> then = carryOut;
    co_await storeHereThen<TrackingRule>(std::move(write), std::move(said), std::move(then));
}
