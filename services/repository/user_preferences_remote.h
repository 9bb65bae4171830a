#pragma once

#include <QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The cloud side of the user's preferences row, as the cloud account offers it.
class UserPreferencesRemote {
public:
    virtual ~UserPreferencesRemote() = default;
    // The signed-in cloud user's id; none while signed out.
    virtual std::optional<QString> currentUserId() const = 0;
    // Upserts `row` (it carries "user_id") into the cloud table "user_preferences".
    virtual QCoro::Task<void> upsertUserPreferences(nlohmann::ordered_json row) = 0;
};
