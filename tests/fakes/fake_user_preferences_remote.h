#pragma once

#include "platform/offline/offline_queue_client.h"
#include "services/repository/user_preferences_remote.h"

#include <stdexcept>
#include <vector>

// Records every upserted preferences row; signed out while `userId` is empty; fails on request.
class FakeUserPreferencesRemote : public UserPreferencesRemote {
public:
    std::optional<QString> userId;
    bool failUpserts = false;
    bool offline = false; // every upsert is queued without an answer
    std::vector<nlohmann::ordered_json> rows;

    std::optional<QString> currentUserId() const override { return userId; }
    QCoro::Task<void> upsertUserPreferences(nlohmann::ordered_json row) override {
        rows.push_back(row);
        if (failUpserts)
            throw std::runtime_error("503 Service Unavailable");
        if (offline)
            throw QueuedWithoutAnswer();
        co_return;
    }
};
