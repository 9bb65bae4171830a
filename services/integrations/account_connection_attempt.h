#pragma once

#include "platform/cloud/async_result.h"
#include "services/integrations/integration_account.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// A started connection of a further account of a multi-account service.
struct AccountConnectionAttempt {
    QUrl authorizeUrl; // the page to open in the browser
    // The added account; none when the sign-in was cancelled, timed out or failed, or the service
    // did not tell the account's e-mail address. A transport failure while asking for it fails it.
    std::shared_ptr<AsyncResult<std::optional<IntegrationAccount>>> account;
    std::function<void()> cancel; // stops the sign-in; `account` then completes with none
};

using GoogleAccountConnectionAttempt = AccountConnectionAttempt;
using GmailAccountConnectionAttempt = AccountConnectionAttempt;
