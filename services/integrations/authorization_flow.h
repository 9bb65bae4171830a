#pragma once

#include "services/integrations/pending_authorization.h"

#include <QCoroTask>

// The way the user signs in to one outside service (a loopback redirect, a device code).
class AuthorizationFlow {
  public:
    virtual ~AuthorizationFlow() = default;

    // Starts a sign-in; throws when it cannot start.
    virtual QCoro::Task<PendingAuthorization> begin() = 0;
};
