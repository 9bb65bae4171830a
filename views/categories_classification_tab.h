#pragma once

#include "services/theme/app_theme.h"

#include <QWidget>

class CategoryClassificationController;
class LoadStateStack;
class QLabel;
class QVBoxLayout;

// The categories tab: a hint, then one row per category with its colour, its name, a reset button when
// the user has a setting for it, and the Focus / Work / Neutral / Distraction selector.
class CategoryClassificationTab : public QWidget {
    Q_OBJECT
  public:
    explicit CategoryClassificationTab(CategoryClassificationController* controller,
                                       QWidget* parent = nullptr);

    void setTheme(const AppTheme& theme);
    void retranslate();
    LoadStateStack* body() const { return m_body; }

  private:
    void rebuildRows();
    QWidget* buildRow(int index);

    CategoryClassificationController* m_controller;
    QLabel* m_hint;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
    LoadStateStack* m_body;
    AppTheme m_theme;
};
