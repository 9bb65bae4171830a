#pragma once

#include <QString>

// Proof key for the authorisation-code flow (RFC 7636, method S256).
namespace Pkce {

// A fresh verifier: `randomBytes` bytes from the system's secure source in base64url without
// "=" (32 bytes give 43 characters, 64 bytes give 86).
QString generateVerifier(int randomBytes = 32);
// base64url(SHA-256(verifier)) without padding: 43 characters.
QString challengeS256(const QString& verifier);
// A random value that ties a redirect to the sign-in that asked for it (32 bytes, base64url).
QString generateState();

} // namespace Pkce

// A verifier and its challenge, as the outside services' sign-ins send them.
struct PkcePair {
    QString codeVerifier;  // 86 characters: 64 random bytes
    QString codeChallenge; // 43 characters

    static PkcePair generate();
};
