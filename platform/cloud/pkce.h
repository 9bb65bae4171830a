#pragma once

#include <QString>

// Proof key for the authorisation-code flow (S256).
namespace Pkce {

// A fresh random verifier: 43 characters of the URL-safe alphabet.
QString generateVerifier();
// base64url(SHA-256(verifier)) without padding.
QString challengeS256(const QString& verifier);

} // namespace Pkce
