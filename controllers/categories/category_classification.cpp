/*
 * Converts between the four classifications and the three stored flags, and chooses the categories
 * and settings that feed the classification list. The functions keep no state: a caller filters
 * the categories, looks up the setting of each, then asks for the classification to show.
 */
#include "controllers/categories/category_classification.h"

#include <algorithm>

namespace {

constexpr qint64 kDoNotTrackId = 10;

} // namespace

ClassificationFlags flagsOf(CategoryClassification classification) {
    switch (classification) {
    case CategoryClassification::focus:
        return {.isFocusCategory = true, .isWorkCategory = true};
    case CategoryClassification::work:
        return {.isWorkCategory = true};
    case CategoryClassification::neutral:
        return {};
    case CategoryClassification::distraction:
        return {.isDistractionCategory = true};
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // about an enumerator added later.
    return {};
}

CategoryClassification classificationOf(const ClassificationFlags& flags) {
    // Focus must be tested first: flagsOf sets the work flag for focus too, so testing work first
    // would read a stored focus back as work.
    if (flags.isFocusCategory)
        return CategoryClassification::focus;
    if (flags.isWorkCategory)
        return CategoryClassification::work;
    if (flags.isDistractionCategory)
        return CategoryClassification::distraction;
    return CategoryClassification::neutral;
}

CategoryClassification shownClassification(const Category& category,
                                           const std::optional<UserCategorySetting>& setting) {
    // The setting replaces the category's flags and is not merged with them: a setting with all
    // three flags false shows neutral even for a focus category.
    if (setting)
        return classificationOf(
            {setting->isFocusCategory, setting->isWorkCategory, setting->isDistractionCategory});
    return classificationOf(
        {category.isFocusCategory, category.isWorkCategory, category.isDistractionCategory});
}

std::vector<Category> classifiableCategories(const std::vector<Category>& categories) {
    std::vector<Category> shown;
    // The id check comes first, so the comparison here, the sort below and callers of the result
    // can dereference the id.
    for (const Category& category : categories)
        if (category.id && *category.id != kDoNotTrackId)
            shown.push_back(category);
    std::stable_sort(shown.begin(), shown.end(),
                     [](const Category& a, const Category& b) { return *a.id < *b.id; });
    return shown;
}

std::optional<UserCategorySetting> settingFor(qint64 categoryId,
                                              const std::vector<UserCategorySetting>& settings) {
    for (auto it = settings.rbegin(); it != settings.rend(); ++it)
        if (it->categoryId == categoryId)
            return *it;
    return std::nullopt;
}
