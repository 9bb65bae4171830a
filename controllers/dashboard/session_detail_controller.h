#pragma once

#include "controllers/screen_context.h"
#include "models/app_session.h"
#include "models/category.h"
#include "models/tracking_rule.h"
#include "platform/providers/async_value.h"
#include "platform/providers/provider_container.h"

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The rule a reclassified session is stored under, apart from the screen.
namespace SessionRule {

// The id of the user's rule to overwrite: the first of `rules` (in the order given) that belongs to the
// user, names the same application (letter case aside), the same domain (letter case aside; no domain
// only matches no domain) and no window-title pattern. None: a new rule is made.
std::optional<QString> reusableRuleId(const std::vector<TrackingRule>& rules, const QString& userId,
                                      const QString& appName, const std::optional<QString>& domain);
// The user's rule that maps the application (and domain) to `category`, with no title pattern and no
// timestamps.
TrackingRule buildRule(QString id, QString userId, Category category, QString appName,
                       std::optional<QString> domain);

} // namespace SessionRule

// The session detail panel's logic: what the clicked session was, the category picker and the save that
// turns the choice into the user's rule for that application (and web domain), classifies the stored
// sessions again, rebuilds their days' aggregates and refreshes every read model once.
//
// The save runs on its own: closing the panel while it runs neither stops it nor loses the rule; only
// the closing of the panel and the success toast need the panel still there.
class SessionDetailController : public QObject {
    Q_OBJECT
  public:
    SessionDetailController(AppSession session, ScreenContext context, QObject* parent = nullptr);
    ~SessionDetailController() override;

    const AppSession& session() const { return m_session; }
    const ScreenContext& context() const { return m_context; }

    // --- what the session was ---
    // The web domain of a browser session, read from its window title.
    const std::optional<QString>& domain() const { return m_domain; }
    // The domain when there is one, else the application.
    QString titleText() const;
    // The window title, shown only when there is no domain and it is not empty.
    std::optional<QString> windowTitleText() const;
    QString durationText() const;
    // "9:00 AM - 10:30 AM"; an open session ends "Active Now".
    QString timeRangeText() const;
    // No category, or one named Miscellaneous in any letter case.
    bool isUncategorized() const;
    // The category stored on the session (not the effective one).
    QString currentCategoryName() const;
    QColor currentCategoryColor() const;

    // --- the picker ---
    const AsyncValue<std::vector<Category>>& categories() const { return m_categories; }
    const std::optional<Category>& selectedCategory() const { return m_selected; }
    // An entry of the read model's list, by position.
    void selectCategory(int index);
    bool isSaving() const { return m_savingFlag && *m_savingFlag; }
    // A category is chosen and no save runs.
    bool canSave() const { return m_selected.has_value() && !isSaving(); }

    // Stores the rule and applies it. Nothing while signed out, without a choice or while a save runs.
    // The returned task completes when all of it has; a failure reaches it.
    QCoro::Task<void> save();

  signals:
    void changed();
    // The save completed while the panel was still there: close it and tell the user `message`.
    void saved(const QString& message);

  private:
    AppSession m_session;
    ScreenContext m_context;
    std::optional<QString> m_domain;
    AsyncValue<std::vector<Category>> m_categories;
    std::optional<Category> m_selected;
    std::shared_ptr<bool> m_savingFlag; // true while the last save runs
    ProviderSubscription m_subscription;
};
