#include "platform/tray/qt_tray_backend.h"

#include "platform/log/app_logger.h"

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include "platform/dbus/bus_greeting.h"

#include <cstdlib>
#endif

#include <QCursor>
#include <QIcon>
#include <QMenu>

#include <algorithm>
#include <stdexcept>

static void initTrayAssets() {
    Q_INIT_RESOURCE(tray_assets);
}

namespace {

// A label is shown as given: '&' would otherwise mark a shortcut letter.
QString menuText(const QString& label) {
    QString text = label;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

QtTrayBackend::QtTrayBackend(QObject* parent) : QObject(parent), m_menu(std::make_unique<QMenu>()) {
    initTrayAssets();
    m_menu->setObjectName(QStringLiteral("tray_menu"));
}

QtTrayBackend::~QtTrayBackend() {
    delete m_icon.data();
}

bool QtTrayBackend::isSupported() const {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Qt asks the desktop's tray host on the session bus (its name, its interface, a property), and its
    // icon takes a name there, each call waiting up to 25 s on this thread. So the host is pinged first,
    // within a bound: one that does not answer gets no tray icon in this run and Qt never asks it.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
        const NamePing host = PingBusName(address, "org.kde.StatusNotifierWatcher",
                                          std::chrono::steady_clock::now() + kTrayHostBound);
        if (host == NamePing::silent) {
            AppLogger::warning(QStringLiteral("Tray"),
                               QStringLiteral("The desktop's tray host did not answer within %1 ms; running "
                                              "without a tray icon")
                                   .arg(kTrayHostBound.count()));
            return false;
        }
    }
#endif
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtTrayBackend::addListener(TrayListener* listener) {
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void QtTrayBackend::removeListener(TrayListener* listener) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void QtTrayBackend::setIcon(const QString& assetPath) {
    const QIcon icon(QStringLiteral(":/") + assetPath);
    if (icon.availableSizes().isEmpty())
        throw std::runtime_error("tray icon asset not found: " + assetPath.toStdString());
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(this);
        // One menu on a right click: the desktop opens this one, and no other is popped up for it.
        m_icon->setContextMenu(m_menu.get());
        m_icon->setToolTip(m_toolTip);
        connect(m_icon, &QSystemTrayIcon::activated, this, &QtTrayBackend::onActivated);
    }
    m_icon->setIcon(icon);
    m_icon->show();
}

void QtTrayBackend::setContextMenu(std::vector<TrayMenuItem> menu) {
    // The same QMenu is refilled, so a menu that is open shows the new entries in place.
    for (QAction* action : m_menu->actions())
        if (QMenu* submenu = action->menu())
            submenu->deleteLater();
    m_menu->clear();
    fill(m_menu.get(), menu);
}

void QtTrayBackend::fill(QMenu* menu, const std::vector<TrayMenuItem>& items) {
    for (const TrayMenuItem& item : items) {
        switch (item.kind) {
        case TrayMenuItem::Kind::separator:
            menu->addSeparator();
            break;
        case TrayMenuItem::Kind::submenu: {
            QMenu* submenu = menu->addMenu(menuText(item.label));
            submenu->setEnabled(!item.disabled);
            fill(submenu, item.items);
            break;
        }
        case TrayMenuItem::Kind::normal: {
            QAction* action = menu->addAction(menuText(item.label));
            action->setEnabled(!item.disabled);
            if (item.key)
                action->setObjectName(*item.key);
            connect(action, &QAction::triggered, this,
                    [this, item] { post([item](TrayListener& l) { l.onTrayMenuItemClick(item); }); });
            break;
        }
        }
    }
}

void QtTrayBackend::setToolTip(const QString& toolTip) {
    m_toolTip = toolTip;
    if (m_icon)
        m_icon->setToolTip(toolTip);
}

void QtTrayBackend::popUpContextMenu() {
    if (!m_icon || m_desktopOpensMenu)
        return;
    m_menu->popup(QCursor::pos());
}

void QtTrayBackend::destroy() {
    if (!m_icon)
        return;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Qt gives the icon's name back to the session bus and waits for the answer on this thread, up to
    // 25 s. A bus that does not answer a round trip within the bound leaves the icon as it is: it is
    // never released, and goes with the process, whose end the tray host sees.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        address && *address && !BusAnswers(address, kTrayHostBound)) {
        AppLogger::warning(QStringLiteral("Tray"),
                           QStringLiteral("The session bus did not answer within %1 ms; the tray icon is "
                                          "left to go with the app")
                               .arg(kTrayHostBound.count()));
        m_icon->setContextMenu(nullptr);
        m_icon->disconnect(this);
        m_icon->setParent(nullptr);
        m_icon.clear();
        m_menu->hide();
        return;
    }
#endif
    m_icon->hide();
    m_icon->setContextMenu(nullptr);
    m_icon->deleteLater();
    m_icon.clear();
    m_menu->hide();
}

void QtTrayBackend::onActivated(QSystemTrayIcon::ActivationReason reason) {
    TrayMouseButton button;
    if (reason == QSystemTrayIcon::Trigger)
        button = TrayMouseButton::left;
    else if (reason == QSystemTrayIcon::Context)
        button = TrayMouseButton::right;
    else
        return;
    // Told at once, not posted: `popUpContextMenu` must still know this click's menu is open already.
    const std::vector<TrayListener*> listeners = m_listeners;
    m_desktopOpensMenu = button == TrayMouseButton::right;
    for (TrayListener* listener : listeners) {
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
            continue;
        listener->onTrayIconMouseDown(button);
        listener->onTrayIconMouseUp(button);
    }
    m_desktopOpensMenu = false;
}

void QtTrayBackend::post(std::function<void(TrayListener&)> event) {
    QMetaObject::invokeMethod(
        this,
        [this, event] {
            const std::vector<TrayListener*> listeners = m_listeners;
            for (TrayListener* listener : listeners)
                if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
                    event(*listener);
        },
        Qt::QueuedConnection);
}
