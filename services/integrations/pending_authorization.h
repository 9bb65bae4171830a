#pragma once

#include "platform/cloud/async_result.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// A sign-in with an outside service that the user completes in the browser.
struct PendingAuthorization {
    QUrl address;                      // the page the user opens
    std::optional<QString> userCode{}; // the code the user enters there, for a device sign-in
    // The access token; none when the sign-in ended without one (refused, timed out, cancelled).
    std::shared_ptr<AsyncResult<std::optional<QString>>> token;
    std::function<void()> cancel; // ends the wait at once
};
