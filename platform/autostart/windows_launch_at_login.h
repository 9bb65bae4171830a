#pragma once

#include "platform/autostart/launch_at_login.h"
#include "platform/autostart/user_registry.h"

#include <memory>
#include <optional>

// Start at login on Windows outside a packaged installation: a Run value named after the program that
// holds its command, and an approval entry of the same name that the system's list of start-up
// programs uses to switch it off.
class WindowsLaunchAtLogin final : public LaunchAtLogin {
  public:
    static inline const std::wstring runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    static inline const std::wstring approvedKey =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

    explicit WindowsLaunchAtLogin(std::shared_ptr<UserRegistry> registry);

    void setup(const LaunchAtLoginOptions& options) override;
    void enable() override;
    void disable() override;
    // The Run value starts this executable, and the approval entry is missing, shorter than 2 bytes, or
    // has bit 0 of its first byte clear (not switched off by the user).
    bool isEnabled() override;

  private:
    const LaunchAtLoginOptions& options() const;
    std::wstring name() const;

    std::shared_ptr<UserRegistry> m_registry;
    std::optional<LaunchAtLoginOptions> m_options;
};
