/*
 * Puts the launch-at-login library behind coroutines that finish without waiting. Both operations
 * pass through `ensureSetup` first, which sets the library up on first use and remembers the
 * outcome. `setEnabled` also turns the library's unsupported-system error into the exception type
 * of this service.
 */
#include "services/shell/startup_service.h"

#include "platform/autostart/launch_at_login_error.h"
#include "services/shell/startup_unsupported_exception.h"

#include <QCoreApplication>
#include <QFileInfo>

StartupService::StartupService(std::shared_ptr<LaunchAtLogin> library, OptionsReader readOptions)
    : m_library(std::move(library)), m_readOptions(std::move(readOptions)) {}

LaunchAtLoginOptions StartupService::runningProgram() {
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    const QString resolved = executable.canonicalFilePath();
    // Qt returns an empty canonical path when the file does not exist, so the absolute path stands
    // in for it.
    return LaunchAtLoginOptions{QCoreApplication::applicationName(),
                                resolved.isEmpty() ? executable.absoluteFilePath() : resolved,
                                QCoreApplication::organizationName()};
}

void StartupService::ensureSetup() {
    if (!m_setupDone) {
        // Marked before the attempt, so a failed set-up is not tried again; the kept exception is
        // thrown anew each time.
        m_setupDone = true;
        try {
            m_library->setup(m_readOptions());
        } catch (...) {
            m_setupFailure = std::current_exception();
        }
    }
    if (m_setupFailure)
        std::rethrow_exception(m_setupFailure);
}

QCoro::Task<void> StartupService::setEnabled(bool enabled) {
    ensureSetup();
    try {
        if (enabled)
            m_library->enable();
        else
            m_library->disable();
    } catch (const LaunchAtLoginError& error) {
        if (error.code() == LaunchAtLoginError::unsupportedOs)
            throw StartupUnsupportedException();
        throw;
    }
    co_return;
}

QCoro::Task<bool> StartupService::isEnabled() {
    ensureSetup();
    co_return m_library->isEnabled();
}
