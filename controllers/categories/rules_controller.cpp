/*
 * Merges the stored rules and categories into the two row lists of the rules tab, and writes or
 * deletes the user's rules. A change in either read model leads to update(), which rebuilds both
 * lists, hands copies to the list model and emits changed(); while the tab is hidden it only notes
 * that a rebuild is due. The form setters change plain state, which submitRuleForm() checks and
 * turns into a rule. A rule written here is laid over the stored ones until the read model has
 * caught up. Submitting and deleting are coroutines, so the form reset and the success toasts test
 * a QPointer first.
 */
#include "controllers/categories/rules_controller.h"

#include "controllers/categories/category_color.h"
#include "controllers/categories/read_model_state.h"
#include "controllers/categories/rule_change.h"
#include "controllers/categories/rules_list_model.h"
#include "controllers/categories/title_pattern_check.h"
#include "i18n/translations.h"
#include "providers/activity_read_models.h"
#include "providers/dashboard_refresh_notifier.h"
#include "services/repository/app_repository.h"
#include "services/tracking/categorization_engine.h"

#include <QPointer>
#include <QTimer>

namespace {

// A blank field is stored as an empty text, never as an absent value.
QString savedText(const QString& typed) {
    const QString trimmed = typed.trimmed();
    // Trimming a null QString gives a null one again. The form's texts are null at first and after
    // clearForm(), so an untouched field takes this path.
    return trimmed.isNull() ? QStringLiteral("") : trimmed;
}

QString describe(const TitlePatternProblem& problem, const Translations& texts) {
    // A runaway problem has no message and its position is 0, so only the text for an invalid
    // pattern uses them.
    if (problem.kind == TitlePatternProblem::Kind::runaway)
        return texts.categories.regex_runaway();
    return texts.categories.regex_invalid(problem.message, problem.position);
}

// The stored rule is the one written: what the list shows of it is the same.
bool sameRule(const TrackingRule& a, const TrackingRule& b) {
    // Only the category's id counts: a new name or colour is no difference, and two rules without
    // a category compare as equal.
    const auto categoryId = [](const TrackingRule& r) { return r.category ? r.category->id : std::nullopt; };
    return a.id == b.id && a.userId == b.userId && a.appName == b.appName && a.urlDomain == b.urlDomain &&
           a.windowTitleRegex == b.windowTitleRegex && categoryId(a) == categoryId(b);
}

} // namespace

QStringList ruleCriteriaTexts(const TrackingRule& rule, const Translations& texts) {
    QStringList chips;
    if (CategorizationEngine::isSet(rule.appName))
        chips << texts.categories.app_criteria(*rule.appName);
    if (CategorizationEngine::isSet(rule.urlDomain))
        chips << texts.categories.domain_criteria(*rule.urlDomain);
    if (CategorizationEngine::isSet(rule.windowTitleRegex))
        chips << texts.categories.regex_criteria(*rule.windowTitleRegex);
    return chips;
}

// The subscriptions keep filling the two values, so the values must outlive them; members are
// destroyed in reverse order of declaration.
struct RulesController::ReadModels {
    AsyncValue<std::vector<TrackingRule>> rules;
    AsyncValue<std::vector<Category>> categories;
    std::vector<ProviderSubscription> subscriptions; // last: closed first
};

RulesController::RulesController(CategoriesScreenContext context, QObject* parent)
    : QObject(parent), m_context(std::move(context)), m_model(new RulesListModel(this)),
      m_read(std::make_unique<ReadModels>()) {
    // The parameter was moved from in the initialiser list, so the container has to come from the
    // member.
    ProviderContainer& c = *m_context.container;
    const auto changed = [this] { update(); };
    ReadModels& r = *m_read;
    r.subscriptions.push_back(followReadModel(c, trackingRulesProvider, r.rules, changed));
    r.subscriptions.push_back(followReadModel(c, categoriesProvider, r.categories, changed));
    // A thousand rules take a while to lay out as rows, and their tab is not the one a visit opens on:
    // the rows come on the next turn, not in the section's first frame.
    QTimer::singleShot(0, this, [this] {
        // A read model may have brought the rows already; they are not laid out twice. With the
        // controller as the timer's context, nothing fires once it is gone.
        if (!m_updated)
            update();
    });
}

// Defaulted here, where ReadModels is a complete type; the unique_ptr could not delete it from the
// header.
RulesController::~RulesController() = default;

void RulesController::setOnScreen(bool onScreen) {
    m_onScreen = onScreen;
    // However many changes came while the tab was hidden, they cost one rebuild now.
    if (m_onScreen && m_updateDue)
        update();
}

// Rebuilds the rows only when both read models are ready. While one loads or has failed, the
// earlier rows stay and only the load state changes.
void RulesController::update() {
    if (!m_onScreen) {
        m_updateDue = true;
        return;
    }
    m_updateDue = false;
    const ReadModels& r = *m_read;
    TabLoadState state;
    addReadModel(state, r.rules, QStringLiteral("Error loading rules: "));
    addReadModel(state, r.categories, QStringLiteral("Error loading categories: "));
    m_updated = true;
    if (state.kind == TabLoadState::Kind::ready) {
        m_categoryList = *r.categories.valueOrNull();
        // A copy, because the rules written from here are laid over it below.
        std::vector<TrackingRule> rules = *r.rules.valueOrNull();
        // A written rule stands in for its stored version until the read model holds what was written.
        std::erase_if(m_written, [&rules](const TrackingRule& written) {
            return std::any_of(rules.begin(), rules.end(),
                               [&written](const TrackingRule& stored) { return sameRule(stored, written); });
        });
        // Say the store holds rule r1 with category A and r1 was just written with category B: the
        // stored r1 is taken out and the written one added, so the list shows r1 once, with B.
        // When a later read brings r1 with B, the entry has already been dropped above.
        for (const TrackingRule& written : m_written) {
            std::erase_if(rules, [&written](const TrackingRule& stored) { return stored.id == written.id; });
            rules.push_back(written);
        }
        const RuleLists lists = splitRules(rules, m_context.currentUserId());
        m_own.clear();
        m_defaults.clear();
        m_own.reserve(lists.own.size());
        m_defaults.reserve(lists.defaults.size());
        for (const TrackingRule& rule : lists.own)
            m_own.push_back(row(rule, true, false));
        // Built from all the own rules, since each default rule is checked against the whole set.
        const OverriddenRules overridden(lists.own);
        for (const TrackingRule& rule : lists.defaults)
            m_defaults.push_back(row(rule, false, overridden.overrides(rule)));
        const auto texts = m_context.texts();
        // The captions count the rows in m_own and m_defaults, so both must be filled by now. The
        // model receives copies, as ownRows() and defaultRows() still serve these lists.
        m_model->setParts({ownCaption(), m_own, texts->categories.no_custom_overrides()},
                          {defaultCaption(), m_defaults, texts->categories.no_system_taxonomy()});
    }
    // Set before the signal, so that a listener reads the new state together with the new rows.
    m_loadState = state;
    emit changed();
}

RuleRow RulesController::row(const TrackingRule& rule, bool own, bool overridden) const {
    RuleRow row{.rule = rule, .own = own, .overridden = overridden};
    row.priorityBadge = QStringLiteral("P%1").arg(CategorizationEngine::rulePriority(rule));
    row.categoryName = rule.category ? rule.category->displayName : QString();
    row.categoryColor = parseHexColor(rule.category ? std::optional(rule.category->colorHex) : std::nullopt);
    const auto texts = m_context.texts();
    row.criteria = ruleCriteriaTexts(rule, *texts);
    // What a screen reader says of the row: the category and the criteria, then what it is and its key.
    row.accessibleName =
        QStringList{row.categoryName, row.criteria.join(QStringLiteral(", "))}.join(QStringLiteral(", "));
    const qint64 priority = CategorizationEngine::rulePriority(rule);
    // Being an own rule is tested first; the overridden hint can only apply to a default rule.
    row.accessibleDescription = own          ? texts->categories.rule_own_hint(priority)
                                : overridden ? texts->categories.rule_overridden_hint(priority)
                                             : texts->categories.rule_system_hint(priority);
    return row;
}

QString RulesController::ownCaption() const {
    return m_context.texts()->categories.custom_overrides_section(qint64(m_own.size())).toUpper();
}

QString RulesController::defaultCaption() const {
    return m_context.texts()->categories.system_taxonomy_section(qint64(m_defaults.size())).toUpper();
}

void RulesController::setWindowTitleRegex(const QString& text) {
    m_windowTitleRegex = text;
    // Without a complaint nothing is checked while typing, which spares each keystroke the probing
    // of the pattern. A new complaint comes only from submitRuleForm().
    if (m_regexError.isEmpty())
        return;
    // Trimmed as on submit, so both judge the same pattern.
    const QString pattern = savedText(text);
    if (!pattern.isEmpty() && checkTitlePattern(pattern))
        return;
    m_regexError.clear();
    emit formChanged();
}

void RulesController::selectTargetCategory(int index) {
    if (index >= 0 && index < int(m_categoryList.size())) {
        // Kept as a copy, not as an index, so the choice survives a reload that reorders the
        // categories.
        m_target = m_categoryList[index];
        m_categoryError.clear();
    } else {
        m_target.reset();
    }
    emit formChanged();
}

int RulesController::targetCategoryIndex() const {
    if (!m_target)
        return -1;
    // The list may have been read again since the choice was made, so the position is searched for
    // each time. An entry must match in both id and name.
    for (int i = 0; i < int(m_categoryList.size()); ++i)
        if (m_categoryList[i].id == m_target->id && m_categoryList[i].displayName == m_target->displayName)
            return i;
    return -1;
}

void RulesController::clearForm() {
    m_appName.clear();
    m_urlDomain.clear();
    m_windowTitleRegex.clear();
    m_target.reset();
    m_categoryError.clear();
    m_regexError.clear();
    emit formChanged();
}

QCoro::Task<void> RulesController::submitRuleForm() {
    QPointer<RulesController> self(this);
    const auto texts = m_context.texts();
    const QString appName = savedText(m_appName);
    const QString urlDomain = savedText(m_urlDomain);
    const QString pattern = savedText(m_windowTitleRegex);

    // The form's own checks: a target category, and a title pattern that the tracker can use.
    m_categoryError = m_target ? QString() : texts->categories.category_required();
    const std::optional<TitlePatternProblem> problem =
        pattern.isEmpty() ? std::nullopt : checkTitlePattern(pattern);
    m_regexError = problem ? describe(*problem, *texts) : QString();
    emit formChanged();
    if (!m_target || problem)
        co_return;

    const std::optional<QString> userId = m_context.currentUserId();
    if (!userId)
        co_return;
    // Texts of blanks only were trimmed to nothing and count as empty. At least one criterion is
    // needed, and this is told by a toast because it belongs to no single field.
    if (appName.isEmpty() && urlDomain.isEmpty() && pattern.isEmpty()) {
        m_context.showToast(AppToastVariant::error, texts->categories.criteria_error());
        co_return;
    }

    // The rule gets its own copy of the category, so clearing the form later leaves it untouched.
    const auto category = std::make_shared<const Category>(*m_target);
    // Fetched before the first wait and captured by value below, so the steps after the write do
    // not need the controller to reach the services.
    RuleChangeServices services = RuleChangeServices::from(m_context);
    const std::vector<TrackingRule> rules =
        co_await services.repository->get<TrackingRule>(ReadPolicy::localOnly);
    // The same user and criteria lead to the id already in use: choosing another category for the
    // same application replaces that rule instead of adding a second one.
    const std::optional<TrackingRule> same = findSameRule(rules, userId, {appName, urlDomain, pattern});
    // Built outside the co_await: GCC 12 destroys the temporaries of a co_await expression whether or not
    // they were made.
    const TrackingRule rule({.id = reusedOrNewId(same),
                             .userId = userId,
                             .appName = appName,
                             .urlDomain = urlDomain,
                             .windowTitleRegex = pattern,
                             .category = category});
    // Carried out here at once, whatever the cloud answers: the re-classification does not wait for it.
    const auto carryOut = [this, self, rule, services]() -> QCoro::Task<void> {
        if (self) {
            // An earlier write of the same rule gives way, so m_written holds one entry for an id
            // even after two quick submits.
            std::erase_if(m_written, [&rule](const TrackingRule& r) { return r.id == rule.id; });
            m_written.push_back(rule);
            update();
        }
        co_await reclassifyAfterRuleChange(services);
        if (self)
            clearForm();
        // Not tied to the controller: the refresh is triggered even when the tab has been closed
        // during the re-classification.
        services.refresh->triggerRefresh();
        if (self)
            m_context.showToast(AppToastVariant::success, m_context.texts()->categories.rule_success());
    };
    // Built outside the co_await (GCC 12 destroys a lambda converted inside one twice).
    std::function<QCoro::Task<TrackingRule>(std::function<void()>)> write =
        ruleUpsert(services.repository, rule);
    CarryOut said = ruleWriteSaid(m_context, false);
    std::function<QCoro::Task<void>()> then = carryOut;
    co_await storeHereThen<TrackingRule>(std::move(write), std::move(said), std::move(then));
}

// The rule is taken by value: a reference into the rows would dangle once update() rebuilds them
// during a wait.
QCoro::Task<void> RulesController::deleteRule(TrackingRule rule) {
    QPointer<RulesController> self(this);
    RuleChangeServices services = RuleChangeServices::from(m_context);
    // A deleted rule must leave this list too. The read model will not hold it again, so the entry
    // would never be dropped and update() would keep listing the rule.
    std::erase_if(m_written, [&rule](const TrackingRule& r) { return r.id == rule.id; });
    const auto carryOut = [this, self, services]() -> QCoro::Task<void> {
        co_await runRuleChangeSequence(services);
        if (self)
            m_context.showToast(AppToastVariant::info, m_context.texts()->categories.rule_deleted());
    };
    // Built outside the co_await (GCC 12 destroys a lambda converted inside one twice).
    std::function<QCoro::Task<bool>(std::function<void()>)> write = ruleRemoval(services.repository, rule);
    CarryOut said = ruleWriteSaid(m_context, true);
    std::function<QCoro::Task<void>()> then = carryOut;
    co_await storeHereThen<bool>(std::move(write), std::move(said), std::move(then));
}
