#pragma once

#include <QByteArray>
#include <QString>

// The script the end-to-end runs start under `dbus-run-session`: one session bus for a keyring, the
// cloud session put into it by the seeding program (signed in at `cloudUrl` as `email`), and then the
// application itself.
inline QByteArray signedInRunScript(const QString& cloudUrl, const QString& email, const QString& password) {
    return QStringLiteral("printf 'e2e' | gnome-keyring-daemon --unlock --components=secrets >/dev/null\n"
                          "gnome-keyring-daemon --start --components=secrets >/dev/null\n"
                          "'%1' '%2' '%3' '%4' '%5' || exit 3\n"
                          "exec '%6'\n")
        .arg(QStringLiteral(QUARN_SEED_SESSION), cloudUrl, QStringLiteral(QUARN_E2E_CLOUD_KEY), email, password,
             QStringLiteral(QUARN_HOST_BINARY))
        .toUtf8();
}
