#include "controllers/settings_controller.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "platform/log/app_logger.h"
#include "providers/clock_providers.h"
#include "providers/service_providers.h"
#include "providers/settings_providers.h"
#include "providers/tracking_providers.h"
#include "providers/tray_providers.h"
#include "services/onboarding/new_database_setup.h"
#include "services/repository/app_repository.h"
#include "services/repository/pending_clear.h"
#include "services/repository/supabase_service.h"
#include "services/shell/app_config.h"
#include "services/shell/external_url.h"
#include "services/shell/product_website.h"
#include "services/shell/update_check.h"
#include "services/tracking/aggregation_service.h"
#include "services/tracking/tracking_service.h"
#include "services/tracking/unsaved_sessions_file.h"

#include <QDir>
#include <QPointer>

namespace {

std::shared_ptr<SectionTourNotifier> sectionTour(ProviderContainer& c, AppSection section) {
    switch (section) {
    case AppSection::reports:
        return c.read(reportsTourCompletedProvider.notifier());
    case AppSection::categories:
        return c.read(categoriesTourCompletedProvider.notifier());
    case AppSection::calendar:
        return c.read(calendarTourCompletedProvider.notifier());
    case AppSection::integrations:
        return c.read(integrationsTourCompletedProvider.notifier());
    case AppSection::preferences:
        return c.read(preferencesTourCompletedProvider.notifier());
    case AppSection::settings:
        break;
    }
    return nullptr;
}

QCoro::Task<void> configureApplicationRepository() {
    const QString key = SUPABASE_ANON_KEY();
    const QString url = SUPABASE_URL();
    co_await AppRepository::configure(key, url);
}

QCoro::Task<void> clearRepository(std::shared_ptr<AppRepository> repository) {
    co_await repository->clearAllLocalData();
}

// The shared lists the cloud did not give at the clear, read once it answers; then the tracker classifies
// by them, the sessions tracked meanwhile too, and the screens read them.
QCoro::Task<void> fillOnceCloudAnswers(ProviderContainer* container, std::shared_ptr<AppRepository> repository,
                                       std::optional<QString> userId) {
    const std::weak_ptr<const void> alive = container->aliveToken();
    const std::shared_ptr<TimerFactory> timers = container->read(timerFactoryProvider);
    if (!co_await NewDatabaseSetup::fillOnceCloudAnswers(repository, userId, timers) || alive.expired())
        co_return;
    if (AppRepository::sharedInstance() != repository)
        co_return;
    const std::shared_ptr<TrackingService> tracker = container->read(trackingServiceProvider);
    const auto refresh = container->read(dashboardRefreshProvider.notifier());
    co_await tracker->initEngine();
    if (alive.expired())
        co_return;
    refresh->triggerRefresh();
    co_await tracker->recalculateCategories();
    if (!alive.expired())
        refresh->triggerRefresh();
}

void forgetUnsavedSessionsBeside(const QString& databaseFolder) {
    UnsavedSessionsFile::ofRecordsIn(databaseFolder).setAsideWhole(DateTime::now());
}

} // namespace

SettingsController::SettingsController(ProviderContainer& container, Hooks hooks, QObject* parent)
    : QObject(parent), m_container(container), m_hooks(std::move(hooks)) {
    if (!m_hooks.clearAllLocalData)
        m_hooks.clearAllLocalData = &clearRepository;
    if (!m_hooks.configureRepository)
        m_hooks.configureRepository = &configureApplicationRepository;
    if (!m_hooks.forgetUnsavedSessions)
        m_hooks.forgetUnsavedSessions = &forgetUnsavedSessionsBeside;
    if (!m_hooks.prepareNewDatabase)
        m_hooks.prepareNewDatabase = &NewDatabaseSetup::fill;
    m_supabase = m_container.read(supabaseServiceProvider);
    if (const std::optional<CloudUser> user = m_supabase->currentUser()) {
        m_userId = user->id;
        if (!user->email.isEmpty())
            m_email = user->email;
    }
    try {
        m_repository = m_container.read(appRepositoryProvider);
    } catch (const AppRepositoryNotConfigured&) {
        // Sign-out then skips the flush; clearing configures a repository first.
    }
    m_storageSubscription =
        m_container.listen(dataPreferencesProvider, [this](const std::optional<DataPreferencesState>&,
                                                           const DataPreferencesState&) { emit changed(); });
}

SettingsController::~SettingsController() = default;

std::shared_ptr<const Translations> SettingsController::texts() const {
    return m_hooks.translations ? m_hooks.translations() : t();
}

void SettingsController::toast(ToastRequest request) const {
    if (m_hooks.toast)
        m_hooks.toast(std::move(request));
}

void SettingsController::openUrl(const QString& url) const {
    if (m_hooks.openUrl)
        m_hooks.openUrl(url);
    else
        launchExternalUrl(url);
}

QString SettingsController::initials() const {
    return m_email ? m_email->left(2).toUpper() : QStringLiteral("U");
}

QString SettingsController::identityLine() const {
    return m_email.value_or(QStringLiteral("Not logged in"));
}

bool SettingsController::showsCloudSyncBadge() const {
    return m_container.read(dataPreferencesProvider).storagePreference == DataStoragePreference::cloudSync;
}

QCoro::Task<void> SettingsController::signOut() {
    QPointer<SettingsController> self(this);
    if (m_signingOut)
        co_return;
    m_signingOut = true;
    emit changed();
    std::unique_ptr<SignOutProgress> progress;
    if (m_hooks.showSignOutProgress)
        progress = m_hooks.showSignOutProgress(texts()->settings.sign_out() + QStringLiteral("..."));
    SignOutSequence steps;
    // Everything the sequence touches is held here: it runs on when the page goes.
    steps.userId = m_userId;
    if (m_userId && m_repository) {
        const std::shared_ptr<AggregationService> aggregation = m_container.read(aggregationServiceProvider);
        steps.rebuildDay = [aggregation](QString userId, DateTime day) {
            return aggregation->rebuild(std::move(userId), day, {.failureLoggedOnly = true});
        };
        const std::shared_ptr<AppRepository> repository = m_repository;
        steps.flushOfflineQueue = [repository] { return repository->flushOfflineQueue(); };
        steps.stopRecordsWork = [repository] { return repository->longJobs().cancelAndAwait(); };
    }
    const std::shared_ptr<SupabaseService> supabase = m_supabase;
    steps.signOut = [supabase] { return supabase->signOut(); };
    steps.clock = m_container.read(clockProvider);
    steps.timers = m_container.read(timerFactoryProvider);
    std::exception_ptr failure;
    try {
        co_await SignOutSequence::run(std::move(steps), kTag, std::move(progress));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        self->m_signingOut = false;
        emit self->changed();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void SettingsController::replayDashboardTour() {
    fireAndForget(m_container.read(tourCompletedProvider.notifier())->resetTour(), kTag,
                  QStringLiteral("Failed to reset the tour"));
}

void SettingsController::replaySectionTour(AppSection section) {
    if (const std::shared_ptr<SectionTourNotifier> tour = sectionTour(m_container, section))
        // Its state is false at once; the removal of the stored flag goes on by itself.
        fireAndForget(tour->resetTour(), kTag, QStringLiteral("Failed to reset the tour"));
    m_container.read(pendingNavigationProvider.notifier())->inner()->setState(section);
}

QCoro::Task<void> SettingsController::checkForUpdates() {
    const auto strings = texts();
    // Named outside the co_await: GCC 12 destroys a lambda converted inside one twice.
    const QPointer<QObject> page(this);
    const std::function<void(QObject*)> notify = [strings](QObject* context) {
        static_cast<SettingsController*>(context)->toast(
            successToast(strings->settings.up_to_date_message()));
    };
    co_await checkForUpdatesAndNotify(page, notify);
}

void SettingsController::openPrivacyPolicy() {
    openUrl(ProductWebsite::pageUrl(QStringLiteral("/privacy")));
}

void SettingsController::openTermsOfService() {
    openUrl(ProductWebsite::pageUrl(QStringLiteral("/terms")));
}

QString SettingsController::resetDialogContent() const {
    const std::shared_ptr<AppRepository> repository =
        m_repository ? m_repository : AppRepository::sharedInstance();
    if (repository && repository->holdsRecordsOnlyHere())
        return texts()->settings.dialog_reset_content_kept(
            QDir::toNativeSeparators(repository->databaseFolder()));
    return texts()->settings.dialog_reset_content();
}

QCoro::Task<bool> SettingsController::clearLocalData() {
    QPointer<SettingsController> self(this);
    if (m_clearing)
        co_return false;
    m_clearing = true;
    emit changed();
    ProviderContainer* container = &m_container; // the application's graph outlives every page
    const auto strings = texts();
    const auto refresh = container->read(dashboardRefreshProvider.notifier());
    const auto clear = m_hooks.clearAllLocalData;
    const auto configure = m_hooks.configureRepository;
    const auto forgetUnsaved = m_hooks.forgetUnsavedSessions;
    const auto prepare = m_hooks.prepareNewDatabase;
    const std::optional<CloudUser> user = m_supabase->currentUser();
    const std::optional<QString> userId = user ? std::optional<QString>(user->id) : std::nullopt;
    const std::shared_ptr<AppRepository> repository =
        m_repository ? m_repository : AppRepository::sharedInstance();
    // The tracker is rebuilt on the new repository stopped; it goes on if it was running.
    const bool wasTracking = container->read(trackingStateProvider);
    std::optional<QString> keptAside;
    bool filled = true;

    std::optional<ErrorInfo> failure;
    bool clearMarked = false;
    try {
        if (!repository)
            throw AppRepositoryNotConfigured();
        // Marked before anything else of the clear: an end of the process anywhere after the confirm
        // leaves the mark, and the next start finishes the clear.
        clearMarked = PendingClear::mark(repository->databaseFolder());
        // The open session is ended and stored with the records it belongs to before they go, and
        // nothing is tracked into a closed database meanwhile.
        co_await container->read(trackingStateProvider.notifier())->pauseTracking();
        co_await clear(repository);
        keptAside = repository->keptAside();
        if (forgetUnsaved)
            forgetUnsaved(repository->databaseFolder());
        co_await configure();
        // Filled before any service is built on it, so that the tracker's first engine has the rules.
        if (prepare)
            filled = co_await prepare(AppRepository::sharedInstance(), userId, keptAside);
    } catch (...) {
        failure = ErrorInfo::fromCurrentException();
    }
    if (failure) {
        // A failed clear is reported, not taken up again at the next start (nor by the configure below).
        if (clearMarked)
            PendingClear::done(repository->databaseFolder());
        // Never leave the app on a closed or withdrawn database: a repository that failed half-way is
        // replaced by a new one over the files that are there.
        try {
            if (repository && AppRepository::sharedInstance() == repository)
                AppRepository::setInstance(nullptr);
            if (!AppRepository::isConfigured())
                co_await configure();
        } catch (...) {
            AppLogger::error(kTag, QStringLiteral("Could not open the local database again"),
                             ErrorInfo::fromCurrentException());
        }
    }
    // Every service built on the old repository is rebuilt on the new one, whether or not the page is
    // still shown.
    try {
        container->invalidate(appRepositoryProvider);
        refresh->triggerRefresh();
        const auto tracking = container->read(trackingStateProvider.notifier());
        if (wasTracking && !tracking->state())
            co_await tracking->toggleTracking();
    } catch (...) {
        if (!failure)
            failure = ErrorInfo::fromCurrentException();
    }
    if (failure)
        AppLogger::warning(kTag, QStringLiteral("Clearing the local data failed"), failure);
    else if (!filled)
        fireAndForget(fillOnceCloudAnswers(container, AppRepository::sharedInstance(), userId), kTag);
    if (!self)
        co_return !failure;
    try {
        self->m_repository = container->read(appRepositoryProvider);
    } catch (const AppRepositoryNotConfigured&) {
        self->m_repository = nullptr;
    }
    self->m_clearing = false;
    emit self->changed();
    if (failure)
        self->toast(errorToast(strings->settings.reset_failed(failure->userMessage)));
    else if (keptAside)
        self->toast(successToast(strings->settings.reset_success_kept(QDir::toNativeSeparators(*keptAside))));
    else
        self->toast(successToast(strings->settings.reset_success()));
    co_return !failure;
}
