#pragma once

#include "controllers/categories/categories_screen_context.h"
#include "controllers/categories/category_classification.h"
#include "models/category.h"
#include "models/user_category_setting.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>
#include <vector>

// The categories tab: what each category means for the user's own metrics (focus, work, neutral,
// distraction), stored as the user's setting for it. A change is followed by one refresh only: it does
// not change how activity is classified into categories.
class CategoryClassificationController : public QObject {
    Q_OBJECT
  public:
    struct Row {
        Category category;
        std::optional<UserCategorySetting> setting; // the user's, when there is one
        CategoryClassification shown;
    };

    explicit CategoryClassificationController(CategoriesScreenContext context, QObject* parent = nullptr);
    ~CategoryClassificationController() override;

    const TabLoadState& loadState() const { return m_loadState; }
    const std::vector<Row>& rows() const { return m_rows; }

    // Writes the user's setting of the category (the existing one's id, user and creation time kept),
    // then one refresh. A failed write reaches the caller and nothing is refreshed.
    QCoro::Task<void> updateClassification(Category category, std::optional<UserCategorySetting> setting,
                                           CategoryClassification classification);
    // Deletes the setting, then one refresh.
    QCoro::Task<void> resetClassification(UserCategorySetting setting);

  signals:
    void changed();

  private:
    void update();

    struct ReadModels;

    CategoriesScreenContext m_context;
    TabLoadState m_loadState{TabLoadState::Kind::loading, QString()};
    std::vector<Row> m_rows;
    std::unique_ptr<ReadModels> m_read;
};
