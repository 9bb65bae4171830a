#pragma once

#include <QString>

// What a feedback entry may tell about the installation. Never any tracked activity.
struct FeedbackContext {
    QString appVersion;  // the installed application's version
    QString platform;    // the operating system family: "windows" or "linux"
    QString environment; // "dev" against a backend on localhost, else "prod"
};
