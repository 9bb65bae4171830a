#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// An activity category with its colour and classification flags. The id is
// given by the cloud backend (9 is Miscellaneous, 10 is Do Not Track).
struct Category {
    std::optional<qint64> primaryKey{}; // key of the local row; never sent to the cloud
    std::optional<qint64> id{};
    std::optional<QString> userId{};
    QString displayName{};
    QString colorHex{}; // such as "#8395a7"
    bool isFocusCategory = false;
    bool isWorkCategory = false;
    bool enableIdleDetection = false;
    bool isDistractionCategory = false;

    bool operator==(const Category&) const = default;
};

// The category id of a record that holds a category: the id given wins, even when
// it differs from the category's; without one, the category's own id.
inline std::optional<qint64> derivedCategoryId(const std::optional<qint64>& given,
                                               const std::shared_ptr<const Category>& category) {
    if (given)
        return given;
    return category ? category->id : std::nullopt;
}

// The built-in Miscellaneous category (id 9), the fallback when the user's list has none;
// built in memory, never stored.
inline Category builtInMiscellaneous(const std::optional<QString>& userId = std::nullopt) {
    return Category{.id = 9,
                    .userId = userId,
                    .displayName = QStringLiteral("Miscellaneous"),
                    .colorHex = QStringLiteral("#8395a7"),
                    .isFocusCategory = false,
                    .isWorkCategory = false,
                    .enableIdleDetection = true,
                    .isDistractionCategory = false};
}

// Miscellaneous is known by its name, in any letter case, not by its id.
inline bool isMiscellaneous(const Category& category) {
    return category.displayName.toLower() == QLatin1String("miscellaneous");
}

// Do Not Track (id 10, or that name in any letter case): a window it classifies is never recorded.
inline bool isDoNotTrack(const Category& category) {
    return category.id == 10 || category.displayName.toLower() == QLatin1String("do not track");
}

// The first Miscellaneous category of the list; null when it has none.
inline const Category* findMiscellaneous(const std::vector<Category>& categories) {
    for (const Category& category : categories)
        if (isMiscellaneous(category))
            return &category;
    return nullptr;
}
