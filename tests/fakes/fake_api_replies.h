#pragma once

#include "fakes/fake_http_server.h"

#include <nlohmann/json.hpp>

// What the fakes of outside APIs answer with, and what they read of a request.

inline ScriptedResponse jsonReply(int status, const nlohmann::ordered_json& body) {
    return ScriptedResponse::json(status, QByteArray::fromStdString(body.dump()));
}

inline QString queryItem(const RecordedRequest& request, const QString& name) {
    for (const auto& [key, value] : request.queryItems())
        if (key == name)
            return value;
    return {};
}
