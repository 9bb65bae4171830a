#pragma once

#include "controllers/categories/categories_screen_context.h"
#include "controllers/categories/quick_classify_model.h"
#include "models/category.h"
#include "models/tracking_rule.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

// The apps tab or the websites tab: the listed items with their categories, the search, and the
// one-choice mapping of an item to a category (an own rule that sets only the tab's field) and its undo.
// Each write is followed by the rule-change sequence.
class QuickClassifyController : public QObject {
    Q_OBJECT
  public:
    QuickClassifyController(RuleField field, CategoriesScreenContext context, QObject* parent = nullptr);
    ~QuickClassifyController() override;

    RuleField field() const { return m_model->field(); }
    QuickClassifyModel* model() const { return m_model; }
    const TabLoadState& loadState() const { return m_loadState; }
    // The drop-down's choices: every stored category, as read.
    const std::vector<Category>& categories() const { return m_model->categories(); }

    void setQuery(const QString& text) { m_model->setQuery(text); }
    // What the rows tell a screen reader, in the current language.
    void retranslate();
    const QString& query() const { return m_model->query(); }

    // Maps the item to the category (choosing the category already shown counts too): the user's
    // mapping of the item is written (under its id when there is one), then the rule-change sequence.
    // Nothing while signed out. Failures reach the caller; the work completes after the tab is gone.
    QCoro::Task<void> mapItem(QString item, Category category);
    // Removes the user's mapping of the item, then the rule-change sequence and, while the tab is
    // still shown, an info toast. Nothing when there is no mapping or nobody is signed in.
    QCoro::Task<void> resetItem(QString item);

    // Whether the tab is on screen (it is unless told). While it is not, the rows wait for it to show: a
    // rule change's refresh classifies every item of a hidden tab no more.
    void setOnScreen(bool onScreen);

  signals:
    // The load state or the drop-down's choices changed (the model reports its own rows).
    void changed();

  private:
    void update();
    // Redraws the rows with the engine a rule change has just rebuilt.
    std::function<void()> redrawWithNewEngine();

    struct ReadModels;

    CategoriesScreenContext m_context;
    QuickClassifyModel* m_model;
    TabLoadState m_loadState{TabLoadState::Kind::loading, QString()};
    bool m_onScreen = true;
    bool m_rowsDue = false; // what came while the tab was not on screen
    std::unique_ptr<ReadModels> m_read;
};
