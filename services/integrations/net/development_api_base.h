#pragma once

#include <QString>
#include <QUrl>

// Where a developer points one import service at a stand-in of its API on this machine:
// QUARN_DEV_API_<ID> (the provider id in capitals, "QUARN_DEV_API_ASANA"). Only an http or https
// address on the loopback interface is taken, so no setting can send a token off the machine;
// anything else, and no setting, gives an empty address (the real API).
QUrl developmentApiBase(const QString& providerId);
