#pragma once

#include "controllers/categories/categories_screen_context.h"
#include "models/category.h"
#include "models/tracking_rule.h"
#include "services/theme/app_theme.h"

#include <QDialog>

#include <vector>

class QComboBox;
class RuleOverrideController;

// "Override System Rule": the default rule's criteria and a choice of another category. Opened with
// open(); it closes itself once the override is saved, or on CANCEL.
class RuleOverrideDialog : public QDialog {
    Q_OBJECT
  public:
    RuleOverrideDialog(TrackingRule defaultRule, std::vector<Category> categories,
                       CategoriesScreenContext context, const AppTheme& theme, QWidget* parent);

    RuleOverrideController* controller() const { return m_controller; }
    QComboBox* categoryBox() const { return m_box; }

  private:
    RuleOverrideController* m_controller;
    QComboBox* m_box;
};
