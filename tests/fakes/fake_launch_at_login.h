/*
 * Stands in for the system's launch-at-login registration. Each operation first logs itself in
 * calls; all but setup then throw the scripted error, if one is set, before they touch registered,
 * so a failed call is logged but changes nothing.
 */
#pragma once

#include "platform/autostart/launch_at_login.h"
#include "platform/autostart/launch_at_login_error.h"

#include <QStringList>

#include <optional>

// A registration in memory that records its calls; `failWith` makes enable, disable and isEnabled throw.
class FakeLaunchAtLogin final : public LaunchAtLogin {
  public:
    bool registered = false;
    QStringList calls;
    std::optional<LaunchAtLoginError> failWith;

    void setup(const LaunchAtLoginOptions& options) override {
        calls << QStringLiteral("setup ") + options.appName;
    }
    void enable() override {
        calls << QStringLiteral("enable");
        throwIfFailing();
        registered = true;
    }
    void disable() override {
        calls << QStringLiteral("disable");
        throwIfFailing();
        registered = false;
    }
    bool isEnabled() override {
        calls << QStringLiteral("isEnabled");
        throwIfFailing();
        return registered;
    }

  private:
    void throwIfFailing() const {
        // Throws a copy, so calls keep failing until a test resets failWith.
        if (failWith)
            throw *failWith;
    }
};
