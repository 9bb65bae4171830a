/*
 * Turns random bytes into base64url text and hashes a verifier into its challenge;
 * `PkcePair::generate` does both, so the two belong together.
 */
#include "platform/oauth/pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

QString base64Url(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString randomText(int randomBytes) {
    QByteArray bytes(randomBytes, Qt::Uninitialized);
    // Fills the whole range, which starts uninitialised.
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return base64Url(bytes);
}

} // namespace

namespace Pkce {

QString generateVerifier(int randomBytes) {
    return randomText(randomBytes);
}

QString challengeS256(const QString& verifier) {
    // The hash is of the verifier's text, not of the random bytes behind it.
    return base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

QString generateState() {
    return randomText(32);
}

} // namespace Pkce

PkcePair PkcePair::generate() {
    const QString verifier = Pkce::generateVerifier(64);
    return {verifier, Pkce::challengeS256(verifier)};
}
