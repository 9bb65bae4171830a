#pragma once

#include "services/telemetry/aptabase_analytics_client.h"

// Records every call AnalyticsService makes on its client, in order, as JSON:
// {"event", "props"}, {"property", "value"} or {"enabled"}.
class RecordingAnalyticsClient final : public AptabaseAnalyticsClient {
public:
    void sendEvent(const QString& name, const AnalyticsProperties& properties) override {
        calls.push_back({{"event", name.toStdString()}, {"props", properties}});
    }
    void setEnabled(bool enabled) override { calls.push_back({{"enabled", enabled}}); }
    void setUserProperty(const QString& name, const QString& value) override {
        calls.push_back({{"property", name.toStdString()}, {"value", value.toStdString()}});
    }
    // Only the events, in order.
    nlohmann::ordered_json events() const {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const auto& call : calls)
            if (call.contains("event"))
                out.push_back(call);
        return out;
    }

    nlohmann::ordered_json calls = nlohmann::ordered_json::array();
};
