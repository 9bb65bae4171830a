/*
 * Logs one info line and completes at once, setting nothing up.
 */
#include "services/telemetry/firebase_service.h"

#include <QDebug>

QCoro::Task<void> FirebaseService::initialize() {
    qInfo().noquote() << QStringLiteral("Firebase: Core & monitoring services not initialized. Unsupported platform.");
    co_return;
}
