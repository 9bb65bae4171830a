#pragma once

#include "models/category.h"
#include "models/user_category_setting.h"

#include <optional>
#include <vector>

// What a category means for the user's own metrics, in the order the selector shows them.
enum class CategoryClassification { focus, work, neutral, distraction };

inline constexpr CategoryClassification kCategoryClassifications[] = {
    CategoryClassification::focus, CategoryClassification::work, CategoryClassification::neutral,
    CategoryClassification::distraction};

struct ClassificationFlags {
    bool isFocusCategory = false;
    bool isWorkCategory = false;
    bool isDistractionCategory = false;
};

// The flags a setting stores for a classification: focus counts as work as well.
ClassificationFlags flagsOf(CategoryClassification classification);
// Focus wins over work, work over distraction; no flag is neutral.
CategoryClassification classificationOf(const ClassificationFlags& flags);
// The setting's flags when there is one, else the category's own.
CategoryClassification shownClassification(const Category& category,
                                           const std::optional<UserCategorySetting>& setting);

// The categories the classification list shows: those with an id, without Do Not Track (id 10),
// by id ascending.
std::vector<Category> classifiableCategories(const std::vector<Category>& categories);
// The setting of a category: of several, the one read last.
std::optional<UserCategorySetting> settingFor(qint64 categoryId,
                                              const std::vector<UserCategorySetting>& settings);
