#pragma once

#include "platform/autostart/launch_at_login.h"

#include <optional>

// Start at login on desktops that follow the XDG autostart rules: a desktop entry named after the
// program in "$XDG_CONFIG_HOME/autostart" (by default "~/.config/autostart").
class XdgLaunchAtLogin final : public LaunchAtLogin {
  public:
    explicit XdgLaunchAtLogin(QString autostartFolder = defaultAutostartFolder());

    // "$XDG_CONFIG_HOME/autostart", or "$HOME/.config/autostart" when that is unset, empty or relative.
    static QString defaultAutostartFolder();

    void setup(const LaunchAtLoginOptions& options) override;
    void enable() override;
    void disable() override;
    // The entry exists, starts this executable, and the desktop has not switched it off.
    bool isEnabled() override;

    // The entry's file; empty before `setup`.
    QString entryPath() const;

  private:
    const LaunchAtLoginOptions& options() const;
    QByteArray entryText() const;

    QString m_folder;
    std::optional<LaunchAtLoginOptions> m_options;
};
