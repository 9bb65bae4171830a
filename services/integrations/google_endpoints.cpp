/*
 * Fills the OAuth client from two build macros, which `QStringLiteral` requires to be string
 * literals.
 */
#include "services/integrations/google_endpoints.h"

#include "quarn_build_config.h"

GoogleOAuthClient GoogleOAuthClient::fromBuildSettings() {
    return {QStringLiteral(QUARN_GOOGLE_INTEGRATION_CLIENT_ID),
            QStringLiteral(QUARN_GOOGLE_INTEGRATION_CLIENT_SECRET)};
}
