#include "services/tray/tray_service.h"

#include "i18n/translations.h"
#include "platform/log/app_logger.h"
#include "services/repository/storage_health.h"
#include "services/tray/tray_menu.h"
#include "services/tray/tray_menu_keys.h"

namespace {

void run(const std::function<void()>& callback) {
    if (callback)
        callback();
}

} // namespace

TrayService::TrayService(std::shared_ptr<TrayBackend> backend) : m_backend(std::move(backend)) {}

TrayService::~TrayService() {
    // The backend may outlive the service: it must not call back into a dead listener.
    if (m_listening)
        m_backend->removeListener(this);
    if (m_healthListener)
        StorageHealth::instance().unlisten(m_healthListener);
}

void TrayService::init() {
    m_backend->addListener(this);
    m_listening = true;
    m_backend->setIcon(iconAsset);
    if (!m_healthListener)
        m_healthListener = StorageHealth::instance().listen([this] { showToolTip(); });
}

void TrayService::update(const TrayMenuData& data, const Translations& t) {
    m_backend->setContextMenu(buildTrayMenu(data, t));
    m_toolTip = t.tray.tooltip();
    showToolTip();
}

void TrayService::showToolTip() {
    const QString notice = StorageHealth::instance().notice();
    m_backend->setToolTip(notice.isEmpty() ? m_toolTip : m_toolTip + QLatin1Char('\n') + notice);
}

void TrayService::dispose() {
    if (m_listening) {
        m_backend->removeListener(this);
        m_listening = false;
    }
    if (m_healthListener) {
        StorageHealth::instance().unlisten(m_healthListener);
        m_healthListener = 0;
    }
    m_backend->destroy();
}

void TrayService::onTrayIconMouseDown(TrayMouseButton) {
    m_backend->popUpContextMenu();
}

void TrayService::onTrayMenuItemClick(const TrayMenuItem& item) {
    if (!item.key)
        return;
    const QString& key = *item.key;
    if (const auto taskId = TrayMenuKeys::taskIdFromKey(key)) {
        if (onCompleteTaskById)
            onCompleteTaskById(*taskId);
    } else if (key == TrayMenuKeys::toggleTracking) {
        run(onToggleTracking);
    } else if (key == TrayMenuKeys::completeCurrentTask) {
        run(onCompleteCurrentTask);
    } else if (key == TrayMenuKeys::createTask) {
        run(onCreateTask);
    } else if (key == TrayMenuKeys::settings) {
        run(onOpenSettings);
    } else if (key == TrayMenuKeys::openApp) {
        run(onOpenApp);
    } else if (key == TrayMenuKeys::quit) {
        run(onQuit);
    } else {
        AppLogger::debug(QStringLiteral("TrayService"), QStringLiteral("Unhandled tray menu key: ") + key);
    }
}
