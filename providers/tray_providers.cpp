#include "providers/tray_providers.h"

#include "providers/service_providers.h"

Provider<std::shared_ptr<TrayBackend>> trayBackendProvider{
    [](Ref&) -> std::shared_ptr<TrayBackend> {
        throw UnimplementedError(QStringLiteral("trayBackendProvider must be overridden by the application"));
    },
    {.name = QStringLiteral("trayBackendProvider")}};

Provider<std::shared_ptr<TrayService>> trayServiceProvider{
    [](Ref& ref) { return std::make_shared<TrayService>(ref.watch(trayBackendProvider)); },
    {.name = QStringLiteral("trayServiceProvider")}};

Provider<std::shared_ptr<WindowControlService>> windowControlServiceProvider{
    [](Ref&) { return std::make_shared<WindowControlService>(); },
    {.name = QStringLiteral("windowControlServiceProvider")}};

NotifierProvider<MenuBarDisplayModeState> menuBarDisplayModeProvider{
    [](Ref& ref) {
        return std::make_shared<MenuBarDisplayModeState>(
            std::make_shared<MenuBarDisplayModeNotifier>(ref.watch(sharedPreferencesProvider)));
    },
    {.name = QStringLiteral("menuBarDisplayModeProvider")}};

NotifierProvider<PendingNavigationState> pendingNavigationProvider{
    [](Ref&) {
        return std::make_shared<PendingNavigationState>(std::make_shared<PendingNavigationNotifier>());
    },
    {.name = QStringLiteral("pendingNavigationProvider")}};
