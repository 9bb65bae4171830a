#pragma once

#include "services/theme/app_theme.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class LoadStateStack;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QVBoxLayout;
class RuleOverrideDialog;
class RulesController;
class RulesListDelegate;
struct RuleRow;

// The advanced rules tab: the rule form on the left (four tenths), the user's own rules and the default
// rules on the right (six tenths), each list by priority. The lists are one list view over the
// controller's model, its rows painted by a delegate: a refresh, a theme or a language changes what the
// rows show, never the widgets.
class RulesTab : public QWidget {
    Q_OBJECT
  public:
    explicit RulesTab(RulesController* controller, QWidget* parent = nullptr);

    void setTheme(const AppTheme& theme);
    void retranslate();
    LoadStateStack* body() const { return m_body; }
    QListView* list() const { return m_list; }
    RuleOverrideDialog* overrideDialog() const;

  private:
    QWidget* buildForm();
    QLineEdit* addField(QVBoxLayout* layout, const QString& objectName, QLabel** caption);
    // A message line under a field whose `lines` keep their place while it is empty.
    QLabel* addError(QVBoxLayout* layout, const QString& objectName, int lines);
    void syncLists();
    void syncForm();
    void syncCategoryBox();
    QListView* buildList();
    void openOverrideDialog(const RuleRow& row);
    // CREATE RULE, by its button or by Enter in a field.
    void submit();

    RulesController* m_controller;
    LoadStateStack* m_body;
    QLabel* m_heading;
    QLabel* m_headingIcon;
    QLabel* m_appCaption;
    QLabel* m_domainCaption;
    QLabel* m_regexCaption;
    QLabel* m_targetCaption;
    QLineEdit* m_appName;
    QLineEdit* m_urlDomain;
    QLineEdit* m_regex;
    QLabel* m_regexError;
    QComboBox* m_target;
    QLabel* m_categoryError;
    QPushButton* m_create;
    QListView* m_list;
    RulesListDelegate* m_delegate;
    QStringList m_boxItems; // the name and colour of each choice in m_target
    QPointer<RuleOverrideDialog> m_dialog;
    AppTheme m_theme;
};
