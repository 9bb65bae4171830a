#pragma once

#include <QString>

#include <memory>
#include <optional>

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
};

// The category id of a record that holds a category: the id given wins, even when
// it differs from the category's; without one, the category's own id.
inline std::optional<qint64> derivedCategoryId(const std::optional<qint64>& given,
                                               const std::shared_ptr<const Category>& category) {
    if (given)
        return given;
    return category ? category->id : std::nullopt;
}
