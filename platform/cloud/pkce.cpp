/*
 * Makes the random verifier and the digest derived from it, both as base64url text without
 * padding.
 */
#include "platform/cloud/pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace Pkce {

QString generateVerifier() {
    // 32 bytes are 256 bits; at 6 bits a character that gives 43 characters.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString challengeS256(const QString& verifier) {
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(
        digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace Pkce
