#pragma once

#include "models/category.h"
#include "services/theme/app_theme.h"

#include <QWidget>

class LoadStateStack;
class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QuickClassifyController;
class QuickClassifyDelegate;

// The apps or the websites tab: a search field over a list of cards, one per item (built as they
// scroll into view), each with a "Map to..." drop-down of the categories.
class QuickClassifyTab : public QWidget {
    Q_OBJECT
  public:
    QuickClassifyTab(QuickClassifyController* controller, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    QListView* list() const { return m_list; }
    LoadStateStack* body() const { return m_body; }
    // True while the list shows its "no match" text instead of cards.
    bool isShowingEmptyText() const;

    void setTheme(const AppTheme& theme);
    void retranslate();

    // The drop-down of the item in `row` chose the category at `categoryIndex` (tests and the menu).
    void chooseCategory(int row, int categoryIndex);
    void resetRow(int row);

  private:
    void syncState();
    void syncEmpty();
    void openMenu(int row, const QPoint& at);
    void mapItem(const QString& item, const Category& category);

    QuickClassifyController* m_controller;
    QLineEdit* m_search;
    QAction* m_searchIcon;
    QListView* m_list;
    QuickClassifyDelegate* m_delegate;
    QStackedWidget* m_listOrEmpty;
    QWidget* m_empty;
    QLabel* m_emptyIcon;
    QLabel* m_emptyText;
    LoadStateStack* m_body;
    AppTheme m_theme;
};
