#pragma once

#include "controllers/categories/categories_screen_context.h"
#include "models/category.h"
#include "models/tracking_rule.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <vector>

// The override dialog of a default rule: the user picks another category, and saving writes an own rule
// with the default rule's criteria unchanged. Lives as long as its dialog.
class RuleOverrideController : public QObject {
    Q_OBJECT
  public:
    RuleOverrideController(TrackingRule defaultRule, std::vector<Category> categories,
                           CategoriesScreenContext context, QObject* parent = nullptr);

    const TrackingRule& defaultRule() const { return m_rule; }
    // "• App: …", "• Domain: …", "• Regex: …" for each criterion the rule has (an empty one too).
    QStringList criteriaLines() const;
    const std::vector<Category>& categories() const { return m_categories; }
    // Starts on the first category named as the default rule's; -1 when none is.
    int selectedIndex() const { return m_selected; }
    void select(int index);

    // SAVE OVERRIDE: nothing without a chosen category. Writes the user's rule (the id of the same rule
    // when there is one), runs the rule-change sequence, then, while the dialog is still open, `saved`
    // and a success toast. A failure reaches the caller and the dialog stays.
    QCoro::Task<void> save();

  signals:
    void saved();

  private:
    TrackingRule m_rule;
    std::vector<Category> m_categories;
    CategoriesScreenContext m_context;
    int m_selected = -1;
};
