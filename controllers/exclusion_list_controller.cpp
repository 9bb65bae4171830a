#include "controllers/exclusion_list_controller.h"

#include "providers/service_providers.h"
#include "providers/tracking_providers.h"
#include "services/tracking/tracking_service.h"

#include <QPointer>

#include <stdexcept>

ExclusionListController::ExclusionListController(ProviderContainer& container, Kind kind, QObject* parent)
    : QObject(parent), m_container(container), m_kind(kind) {
    const auto store = m_container.read(sharedPreferencesProvider);
    const QStringList defaults = kind == Kind::applications ? TrackingExclusions::defaultBlacklistApps()
                                                            : TrackingExclusions::defaultBlacklistDomains();
    m_entries = store->getStringList(preferenceKey(kind)).value_or(defaults);
}

QString ExclusionListController::preferenceKey(Kind kind) {
    return kind == Kind::applications ? TrackingExclusions::kBlacklistAppsKey
                                      : TrackingExclusions::kBlacklistDomainsKey;
}

QCoro::Task<bool> ExclusionListController::add(QString text) {
    const QString entry = text.trimmed();
    if (entry.isEmpty() || m_entries.contains(entry, Qt::CaseSensitive))
        co_return false;
    m_entries.append(entry);
    co_await saveAndReload();
    co_return true;
}

QCoro::Task<void> ExclusionListController::removeAt(int index) {
    if (index < 0 || index >= m_entries.size())
        co_return;
    m_entries.removeAt(index);
    co_await saveAndReload();
}

QCoro::Task<void> ExclusionListController::saveAndReload() {
    QPointer<ExclusionListController> self(this);
    const auto store = m_container.read(sharedPreferencesProvider);
    // A store that cannot save fails the change; the tracker then keeps its lists.
    if (!store->setStringList(preferenceKey(m_kind), m_entries))
        throw std::runtime_error("The exclusion list could not be saved");
    const std::shared_ptr<TrackingService> tracker = m_container.read(trackingServiceProvider);
    ++m_saving;
    co_await tracker->loadBlacklist();
    if (!self)
        co_return;
    --m_saving;
    emit changed();
}
