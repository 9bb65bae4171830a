#pragma once

#include "controllers/categories/categories_screen_context.h"
#include "controllers/categories/custom_rules.h"
#include "controllers/categories/rule_row.h"
#include "models/category.h"
#include "models/tracking_rule.h"

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// The advanced rules tab: the rule form, the user's own rules and the default rules, deleting own rules
// and overriding default ones. Every write is followed by the rule-change sequence; what comes after a
// wait (the form reset, a toast) happens only while the tab is still shown, the write completes anyway.
class RulesListModel;

class RulesController : public QObject {
    Q_OBJECT
  public:
    explicit RulesController(CategoriesScreenContext context, QObject* parent = nullptr);
    ~RulesController() override;

    const CategoriesScreenContext& context() const { return m_context; }
    const TabLoadState& loadState() const { return m_loadState; }
    // Every stored category, as read: the target drop-down's choices (Do Not Track included).
    const std::vector<Category>& categories() const { return m_categoryList; }
    const std::vector<RuleRow>& ownRows() const { return m_own; }
    const std::vector<RuleRow>& defaultRows() const { return m_defaults; }
    QString ownCaption() const;
    QString defaultCaption() const;
    // Both lists as the rows the view shows, kept up to date in place.
    RulesListModel* model() const { return m_model; }

    // --- the form: texts as typed, the chosen category, and what the last submit found wrong ---
    void setAppName(const QString& text) { m_appName = text; }
    void setUrlDomain(const QString& text) { m_urlDomain = text; }
    // A pattern complained about loses the complaint as soon as it is usable (or empty) again.
    void setWindowTitleRegex(const QString& text);
    // An index into categories(); -1 clears the choice.
    void selectTargetCategory(int index);
    const QString& appName() const { return m_appName; }
    const QString& urlDomain() const { return m_urlDomain; }
    const QString& windowTitleRegex() const { return m_windowTitleRegex; }
    const std::optional<Category>& targetCategory() const { return m_target; }
    // The index of the chosen category in categories() (by id and name), -1 when none.
    int targetCategoryIndex() const;
    // The drop-down's message ("Please select a category"), empty when fine.
    const QString& categoryError() const { return m_categoryError; }
    // What is wrong with the title pattern, empty when fine.
    const QString& regexError() const { return m_regexError; }

    // CREATE RULE: validates (a category is chosen, the title pattern compiles and does not run away),
    // then writes the user's rule with the trimmed texts (the id of the same rule when there is one) and
    // runs the rule-change sequence; the form is cleared before the refresh, a toast follows it.
    QCoro::Task<void> submitRuleForm();
    // Deletes one of the user's rules, runs the rule-change sequence, then an info toast.
    QCoro::Task<void> deleteRule(TrackingRule rule);

    // Builds the rows again in the current language.
    void retranslate() { update(); }
    // Whether the rules' tab is on screen (it is unless told). While it is not, what changes the rows (every
    // rule change reads the rules again) waits until it shows: a thousand rows laid out for a hidden tab
    // would hold the window as the rule change ends.
    void setOnScreen(bool onScreen);
    // The form as it is when the screen opens: empty, no category, no messages.
    void clearForm();

  signals:
    void changed();
    // The form's texts, choice or messages changed from here (not from typing).
    void formChanged();

  private:
    void update();
    RuleRow row(const TrackingRule& rule, bool own, bool overridden) const;

    struct ReadModels;

    CategoriesScreenContext m_context;
    TabLoadState m_loadState{TabLoadState::Kind::loading, QString()};
    bool m_updated = false; // the rows were laid out at least once
    bool m_onScreen = true;
    bool m_updateDue = false; // a change came while the tab was not on screen
    std::vector<Category> m_categoryList;
    std::vector<RuleRow> m_own;
    std::vector<RuleRow> m_defaults;
    QString m_appName, m_urlDomain, m_windowTitleRegex;
    std::optional<Category> m_target;
    QString m_categoryError, m_regexError;
    // Rules written from here that the rules read model does not hold yet (it is read again only after
    // the re-classification that follows a write, which may take long): listed meanwhile, so they can
    // be changed or deleted at once.
    std::vector<TrackingRule> m_written;
    RulesListModel* m_model;
    std::unique_ptr<ReadModels> m_read;
};

// The texts of a rule's criteria chips: application, domain, then title pattern, each only when set.
QStringList ruleCriteriaTexts(const TrackingRule& rule, const Translations& texts);
