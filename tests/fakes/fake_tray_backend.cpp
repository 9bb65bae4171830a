#include "fakes/fake_tray_backend.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace {

const TrayMenuItem* findIn(const std::vector<TrayMenuItem>& items,
                           const std::function<bool(const TrayMenuItem&)>& match) {
    for (const TrayMenuItem& item : items) {
        if (match(item))
            return &item;
        if (const TrayMenuItem* inner = findIn(item.items, match))
            return inner;
    }
    return nullptr;
}

} // namespace

void FakeTrayBackend::record(const QString& call) {
    calls << call;
    if (!failOn.isEmpty() && call.section(QLatin1Char(' '), 0, 0) == failOn)
        throw std::runtime_error("tray refused " + failOn.toStdString());
}

void FakeTrayBackend::addListener(TrayListener* listener) {
    record(QStringLiteral("addListener"));
    listeners.push_back(listener);
}

void FakeTrayBackend::removeListener(TrayListener* listener) {
    record(QStringLiteral("removeListener"));
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void FakeTrayBackend::setIcon(const QString& assetPath) {
    record(QStringLiteral("setIcon ") + assetPath);
    iconShown = true;
}

void FakeTrayBackend::setContextMenu(std::vector<TrayMenuItem> items) {
    record(QStringLiteral("setContextMenu"));
    menu = std::move(items);
}

void FakeTrayBackend::setToolTip(const QString& text) {
    record(QStringLiteral("setToolTip ") + text);
    toolTip = text;
}

void FakeTrayBackend::popUpContextMenu() {
    record(QStringLiteral("popUpContextMenu"));
}

void FakeTrayBackend::destroy() {
    record(QStringLiteral("destroy"));
    iconShown = false;
}

void FakeTrayBackend::pressIcon(TrayMouseButton button) {
    for (TrayListener* listener : std::vector<TrayListener*>(listeners)) {
        listener->onTrayIconMouseDown(button);
        listener->onTrayIconMouseUp(button);
    }
}

const TrayMenuItem* FakeTrayBackend::find(const QString& key) const {
    return findIn(menu, [&](const TrayMenuItem& item) { return item.key == key; });
}

bool FakeTrayBackend::click(const QString& key) {
    const TrayMenuItem* item = find(key);
    if (!item)
        return false;
    deliver(*item);
    return true;
}

bool FakeTrayBackend::clickLabel(const QString& label) {
    const TrayMenuItem* item = findIn(menu, [&](const TrayMenuItem& i) { return i.label == label; });
    if (!item)
        return false;
    deliver(*item);
    return true;
}

void FakeTrayBackend::deliver(const TrayMenuItem& item) {
    const TrayMenuItem copy = item; // a listener may replace the menu
    for (TrayListener* listener : std::vector<TrayListener*>(listeners))
        listener->onTrayMenuItemClick(copy);
}

int FakeTrayBackend::count(const QString& call) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const QString& c) {
        return c.section(QLatin1Char(' '), 0, 0) == call;
    }));
}
