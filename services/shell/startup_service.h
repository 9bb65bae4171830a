#pragma once

#include "platform/autostart/default_launch_at_login.h"
#include "platform/autostart/launch_at_login.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>

// Switches starting the program at the user's log-in on and off, and asks whether it is on.
class StartupService {
  public:
    // The program's name, resolved executable path and package id.
    using OptionsReader = std::function<LaunchAtLoginOptions()>;

    explicit StartupService(std::shared_ptr<LaunchAtLogin> library = defaultLaunchAtLogin(),
                            OptionsReader readOptions = runningProgram);

    // Fails with StartupUnsupportedException where the system cannot do it, else with the library's failure.
    QCoro::Task<void> setEnabled(bool enabled);
    QCoro::Task<bool> isEnabled();

    // The running program: its application name, the canonical path of its executable, its organisation as
    // package id.
    static LaunchAtLoginOptions runningProgram();

  private:
    // Once per service, before any other operation; a failed set-up fails every later operation alike.
    void ensureSetup();

    std::shared_ptr<LaunchAtLogin> m_library;
    OptionsReader m_readOptions;
    bool m_setupDone = false;
    std::exception_ptr m_setupFailure;
};
