#pragma once

#include "services/integrations/authorization_flow.h"

// The sign-in of a service that is not available in this build: it cannot start.
class UnavailableAuthorizationFlow final : public AuthorizationFlow {
  public:
    // `serviceName` as the user knows it ("Trello", "GitHub"), for the error text.
    explicit UnavailableAuthorizationFlow(QString serviceName);

    // Throws TaskImportException (api): "<service> sign-in is not available".
    QCoro::Task<PendingAuthorization> begin() override;

  private:
    QString m_serviceName;
};
