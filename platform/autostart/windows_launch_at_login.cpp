/*
 * Registers the program for start at login through two registry values that share the
 * application's name, one holding the command and one the approval state. The options stored by
 * setup supply the name and path, and the other operations throw std::logic_error until setup has
 * run. enable writes both values, disable deletes both, and isEnabled checks the command before
 * the approval state.
 */
#include "platform/autostart/windows_launch_at_login.h"

#include "platform/autostart/autostart_command.h"

#include <stdexcept>

WindowsLaunchAtLogin::WindowsLaunchAtLogin(std::shared_ptr<UserRegistry> registry)
    : m_registry(std::move(registry)) {}

void WindowsLaunchAtLogin::setup(const LaunchAtLoginOptions& options) {
    if (options.appName.isEmpty())
        throw std::invalid_argument("start at login: the application name is empty");
    m_options = options;
}

const LaunchAtLoginOptions& WindowsLaunchAtLogin::options() const {
    if (!m_options)
        throw std::logic_error("start at login: setup must come first");
    return *m_options;
}

std::wstring WindowsLaunchAtLogin::name() const {
    return options().appName.toStdWString();
}

void WindowsLaunchAtLogin::enable() {
    m_registry->writeString(runKey, name(),
                            AutostartCommand::windowsRunValue(options().appPath).toStdWString());
    // Byte 0 is 2, so bit 0 is clear and isEnabled reads the entry as on (2 & 1 = 0, while 3 & 1 =
    // 1 reads as off). Writing it also replaces a switch-off left by the user.
    std::vector<std::uint8_t> approved(12, 0);
    approved[0] = 2;
    m_registry->writeBinary(approvedKey, name(), approved);
}

void WindowsLaunchAtLogin::disable() {
    m_registry->deleteValue(runKey, name());
    m_registry->deleteValue(approvedKey, name());
}

bool WindowsLaunchAtLogin::isEnabled() {
    const std::optional<std::wstring> run = m_registry->readString(runKey, name());
    if (!run)
        return false;
    const QString command = QString::fromStdWString(*run);
    // A registration made before the path was quoted holds the bare path; it still starts this program.
    QString barePath = options().appPath;
    barePath.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (command != AutostartCommand::windowsRunValue(options().appPath) && command != barePath)
        return false;
    const auto approval = m_registry->readBinary(approvedKey, name());
    return !approval || approval->size() < 2 || ((*approval)[0] & 1) == 0;
}
