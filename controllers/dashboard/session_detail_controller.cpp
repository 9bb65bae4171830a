/*
 * Turns the category picked for one clicked session into a stored rule for its application and
 * domain, and supplies the texts shown about that session. The constructor reads the category list
 * and then follows it; selectCategory copies one entry out of that list, and save hands copies of
 * what it needs to a free coroutine. That coroutine looks for a rule to overwrite, writes it and
 * runs the rule-change sequence. It shares a busy flag with the controller and reaches it through
 * a QPointer, so it can finish after the panel is destroyed. Without a prior choice, save returns
 * a task that does nothing.
 */
#include "controllers/dashboard/session_detail_controller.h"

#include "controllers/categories/categories_screen_context.h"
#include "controllers/categories/category_color.h"
#include "controllers/categories/rule_change.h"
#include "i18n/translations.h"
#include "providers/activity_read_models.h"
#include "services/repository/app_repository.h"
#include "services/tracking/url_domain.h"
#include "utils/duration_text.h"
#include "utils/us_date_format.h"
#include "utils/uuid.h"

#include <QPointer>

#include <exception>

namespace SessionRule {

namespace {

// An absent domain never matches a present one, so a choice made for one site does not overwrite
// the rule for the whole application. "Example.com" and "example.com" match.
bool sameDomain(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (!a || !b)
        return !a && !b;
    return a->toLower() == b->toLower();
}

} // namespace

std::optional<QString> reusableRuleId(const std::vector<TrackingRule>& rules, const QString& userId,
                                      const QString& appName, const std::optional<QString>& domain) {
    for (const TrackingRule& rule : rules) {
        if (rule.userId != userId || !rule.appName || rule.appName->toLower() != appName.toLower())
            continue;
        // An absent pattern and an empty one count the same. A rule with a real pattern is
        // skipped: buildRule sets none, so writing under that rule's id would lose the pattern.
        if (!sameDomain(rule.urlDomain, domain) || !rule.windowTitleRegex.value_or(QString()).isEmpty())
            continue;
        return rule.id;
    }
    return std::nullopt;
}

TrackingRule buildRule(QString id, QString userId, Category category, QString appName,
                       std::optional<QString> domain) {
    return TrackingRule({.id = std::move(id),
                         .userId = std::move(userId),
                         .appName = std::move(appName),
                         .urlDomain = std::move(domain),
                         .category = std::make_shared<const Category>(std::move(category))});
}

} // namespace SessionRule

namespace {

// save is not a coroutine itself, so it needs this to hand back a task when there is nothing to
// do.
QCoro::Task<void> nothingToSave() {
    co_return;
}

// The whole save, holding what it needs in its own frame: it runs to its end when the panel is gone.
// The rule is carried out here as soon as it stands here, whatever the cloud answers (see storeHereThen).
QCoro::Task<void> runSave(QPointer<SessionDetailController> panel, RuleChangeServices services,
                          QString userId, AppSession session, std::optional<QString> domain,
                          Category category, std::shared_ptr<bool> saving, CarryOut said) {
    // The failure is kept instead of leaving at once, so that the busy flag is cleared and the
    // panel told before the caller receives it.
    std::exception_ptr failure;
    try {
        const std::vector<TrackingRule> rules =
            co_await services.repository->get<TrackingRule>(ReadPolicy::localOnly);
        const std::optional<QString> reused =
            SessionRule::reusableRuleId(rules, userId, session.appName, domain);
        // A found id overwrites the user's rule, a fresh one adds a rule, so choosing again for
        // the same application and domain does not pile up rules. The name and the category are
        // passed as copies because the success message below still needs both.
        TrackingRule rule =
            SessionRule::buildRule(reused.value_or(Uuid::v4()), userId, category, session.appName, domain);
        // Built outside the co_await (GCC 12 destroys a lambda converted inside one twice).
        std::function<QCoro::Task<TrackingRule>(std::function<void()>)> write =
            ruleUpsert(services.repository, std::move(rule));
        std::function<QCoro::Task<void>()> then = [services] { return runRuleChangeSequence(services); };
        co_await storeHereThen<TrackingRule>(std::move(write), std::move(said), std::move(then));
    } catch (...) {
        failure = std::current_exception();
    }
    *saving = false;
    // Tested only now, after the waits, because the panel may have been closed meanwhile. The flag
    // is already cleared, so a slot that calls canSave() sees the save as ended and a failed one
    // can be tried again with the same choice.
    if (panel) {
        if (failure) {
            emit panel->changed();
        } else {
            const auto texts = panel->context().texts();
            emit panel->saved(texts->dashboard.mapping_success(session.appName, category.displayName));
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

// The domain is read from m_session, since the parameter has been moved from by then. This relies
// on m_session being declared before m_domain.
SessionDetailController::SessionDetailController(AppSession session, ScreenContext context, QObject* parent)
    : QObject(parent), m_session(std::move(session)), m_context(std::move(context)),
      m_domain(extractUrlDomain(m_session.appName, m_session.windowTitle.value_or(QString()))) {
    ProviderContainer& c = *m_context.container;
    m_categories = c.read(categoriesProvider);
    m_subscription =
        c.listen(categoriesProvider, [this](const auto&, const AsyncValue<std::vector<Category>>& next) {
            m_categories = next;
            emit changed();
        });
}

SessionDetailController::~SessionDetailController() = default;

QString SessionDetailController::titleText() const {
    return m_domain.value_or(m_session.appName);
}

std::optional<QString> SessionDetailController::windowTitleText() const {
    if (m_domain || m_session.windowTitle.value_or(QString()).isEmpty())
        return std::nullopt;
    return m_session.windowTitle;
}

QString SessionDetailController::durationText() const {
    // The leading :: reaches the free function; without it the name would find this method, which
    // takes no argument. A session without a duration counts as 0 seconds.
    return ::durationText(m_session.durationSeconds.value_or(0));
}

QString SessionDetailController::timeRangeText() const {
    const QString pattern = QStringLiteral("h:mm AP");
    const QString end = m_session.endTime ? formatUsTime(*m_session.endTime, pattern)
                                          : m_context.texts()->dashboard.active_now();
    return formatUsTime(m_session.startTime, pattern) + QStringLiteral(" - ") + end;
}

bool SessionDetailController::isUncategorized() const {
    return !m_session.category || isMiscellaneous(*m_session.category);
}

QString SessionDetailController::currentCategoryName() const {
    return m_session.category ? m_session.category->displayName
                              : m_context.texts()->dashboard.uncategorized();
}

QColor SessionDetailController::currentCategoryColor() const {
    return m_session.category ? parseHexColor(m_session.category->colorHex)
                              : QColor::fromRgba(kFallbackCategoryColor);
}

void SessionDetailController::selectCategory(int index) {
    // With a list of three, 0 to 2 are accepted; -1, 3, or any index while there is no list leave
    // the earlier choice as it is and emit nothing.
    const std::vector<Category>* list = m_categories.valueOrNull();
    if (!list || index < 0 || index >= int(list->size()))
        return;
    // Copied out of the list, so the choice survives when the read model delivers a new list.
    m_selected = (*list)[size_t(index)];
    emit changed();
}

// The checks and the busy flag are done within the call itself, so a second click finds canSave()
// false even if nobody has awaited the first task yet.
QCoro::Task<void> SessionDetailController::save() {
    const std::optional<QString> userId = m_context.currentUserId();
    if (!userId || !canSave())
        return nothingToSave();
    // Held by the running save too, so that it ends the busy state whether or not the panel is still there.
    auto saving = std::make_shared<bool>(true);
    m_savingFlag = saving;
    emit changed();
    // The session, the domain and the choice go in as copies: picking another category while the
    // save runs does not change what is being saved.
    return runSave(QPointer<SessionDetailController>(this), RuleChangeServices::from(m_context),
                   *userId, m_session, m_domain, *m_selected, std::move(saving), ruleWriteSaid(m_context, false));
}
