#include "services/theme/system_brightness.h"

#include <QCoroProcess>
#include <QProcess>
#include <QSettings>

#include <chrono>

using namespace std::chrono_literals;

Brightness SystemBrightness::fromColorSchemeSetting(const QString& value) {
    return value.trimmed().remove(QLatin1Char('\'')) == QLatin1String("prefer-dark") ? Brightness::dark
                                                                                    : Brightness::light;
}

QCoro::Task<Brightness> SystemBrightness::read() {
#if defined(Q_OS_WIN)
    QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    co_return personalize.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0 ? Brightness::dark
                                                                                      : Brightness::light;
#elif defined(Q_OS_LINUX)
    QProcess process;
    process.setProgram(QStringLiteral("gsettings"));
    process.setArguments({QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                          QStringLiteral("color-scheme")});
    auto running = qCoro(process);
    if (!co_await running.start(QIODevice::ReadOnly, 2s))
        co_return Brightness::light; // no such tool: not a desktop that says
    if (!co_await running.waitForFinished(2s) || process.exitCode() != 0)
        co_return Brightness::light;
    co_return fromColorSchemeSetting(QString::fromUtf8(process.readAllStandardOutput()));
#else
    co_return Brightness::light;
#endif
}
