#pragma once

#include "services/theme/app_theme.h"

#include <QWidget>

class CategoryClassificationController;
class LoadStateStack;
class QLabel;
class QVBoxLayout;

// The categories tab: a hint, then one row per category with its colour, its name, a reset button when
// the user has a setting for it, and the Focus / Work / Neutral / Distraction selector. The rows are built
// while the tab is shown: a change while it is hidden builds them when it is shown again.
class CategoryClassificationTab : public QWidget {
    Q_OBJECT
  public:
    explicit CategoryClassificationTab(CategoryClassificationController* controller,
                                       QWidget* parent = nullptr);

    void setTheme(const AppTheme& theme);
    void retranslate();
    LoadStateStack* body() const { return m_body; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void rebuildRows();
    QWidget* buildRow(int index);

    CategoryClassificationController* m_controller;
    QLabel* m_hint;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
    LoadStateStack* m_body;
    AppTheme m_theme;
    bool m_rowsOutdated = true;
};
