#include "app/run_end.h"
#include "controllers/records_recovery.h"
#include "i18n/device_locale.h"
#include "i18n/locale_settings.h"
#include "i18n/translation_provider.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "platform/channel/binary_messenger.h"
#include "platform/channel/engine_handle.h"
#include "platform/cloud/cloud_client.h"
#include "platform/credentials/bus_close_guard.h"
#include "platform/files/private_files.h"
#include "platform/log/app_logger.h"
#include "platform/memory/freed_heap.h"
#include "platform/prefs/preferences_store.h"
#include "platform/process/single_instance.h"
#include "platform/process/termination_signal.h"
#include "platform/tray/qt_tray_backend.h"
#ifdef Q_OS_LINUX
#include "platform/dbus/accessibility_bridge_gate.h"
#endif
#include "providers/locale_settings_source.h"
#include "providers/service_providers.h"
#include "providers/settings_providers.h"
#include "providers/tray_providers.h"
#include "services/auth/login_callback_handler.h"
#include "services/auth/login_link_inbox.h"
#include "services/repository/app_repository.h"
#include "services/repository/data_preferences.h"
#include "services/repository/records_database_problem.h"
#include "services/shell/app_config.h"
#include "services/shell/app_startup.h"
#include "services/shell/remote_config_service.h"
#include "services/shell/startup_service.h"
#include "services/shell/window_close_listener.h"
#include "services/shell/window_control_service.h"
#include "services/telemetry/analytics_service.h"
#include "services/telemetry/aptabase_analytics_client.h"
#include "services/telemetry/crash_reporter.h"
#include "services/telemetry/firebase_service.h"
#include "services/tracking/unsaved_sessions_file.h"
#include "ui/crash_trace.h"
#include "ui/desktop_url_launcher.h"
#include "ui/focus_in_view.h"
#include "ui/keyboard_activation.h"
#include "ui/remote_config_wrapper.h"
#include "ui/running_copy_notices.h"
#include "ui/start_notices.h"
#include "ui/unshown_names_quiet.h"
#include "views/production_root_wiring.h"
#include "views/records_problem_screen.h"
#include "views/root_view.h"
#include "widgets/storage_notice_band.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QSessionManager>
#include <QStandardPaths>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

const QString kAppEntryTag = QStringLiteral("Main");

// What the start-up leaves behind for the whole run.
struct AppRun {
    QPointer<QWidget> viewSlot;
    std::shared_ptr<PreferencesStore> preferences;
    LocaleSettings* localeSettings = nullptr;
    QPointer<RootView> root;
    LoginLinkInbox links;
};

AppRun& run() {
    static AppRun instance;
    return instance;
}

QCoro::Task<void> startAnalytics() {
    co_await AptabaseAnalyticsClient::initialize(APTABASE_APP_KEY());
    bool launchAtLogin = false;
    StartupService startup;
    try {
        launchAtLogin = co_await startup.isEnabled();
    } catch (...) {
        launchAtLogin = false;
    }
    const std::shared_ptr<CloudClient> client = CloudClient::shared();
    AnalyticsService::AppStart start;
    start.launchAtLogin = launchAtLogin;
    start.signedIn = client && client->auth().currentSession().has_value();
    AnalyticsService::instance().trackAppStarted(start);
}

QCoro::Task<void> applyLanguage(std::shared_ptr<PreferencesStore> preferences) {
    // Applied already when the records problem screen had to be shown first.
    if (run().localeSettings)
        co_return;
    auto* settings =
        new LocaleSettings(std::move(preferences), std::make_shared<SystemDeviceLocale>(), {}, qApp);
    run().localeSettings = settings;
    LocaleSettings::setInstance(settings);
    co_await settings->applyStartupLocale();
}

// No guard could be taken although no other start holds it (the data folder cannot be opened or
// locked, no start could reach this one): running on would risk a second writer of the same records
// beside one this start cannot see, so the user is told what is wrong and the start ends.
[[noreturn]] void refuseToRunUnguarded(const QString& failure) {
    const QString text = QStringLiteral("Quarn cannot start: it cannot make sure that it runs only once, because ") +
                         failure + QStringLiteral(".");
    AppLogger::warning(kAppEntryTag, text);
    std::fprintf(stderr, "quarn: %s\n", qPrintable(text));
    showCannotStartBox(text);
    std::fflush(nullptr);
    std::_Exit(1);
}

// A second start would track into the same database beside the first: it hands its links to the
// first one, shows that one's window and ends instead. A first one that shows no window when asked
// (it hangs, or is ending without one) is replaced, so that no windowless instance keeps the app away.
SingleInstance* keepToOneInstance(const QStringList& links) {
    auto* instance =
        new SingleInstance(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), qApp);
    std::unique_ptr<QWidget> notice;
    instance->onWaiting = [&notice] { notice = showCopyWaitNotice(); };
    const bool first = instance->acquire();
    if (!first && !instance->failure().isEmpty())
        refuseToRunUnguarded(instance->failure());
    if (!first) {
        const SingleInstance::Answer answer = instance->askRunningInstanceToShow(links);
        if (answer != SingleInstance::Answer::shown && instance->replaceRunningInstance()) {
            AppLogger::warning(kAppEntryTag, QStringLiteral("The running Quarn showed no window; this start took its place."));
        } else if (!instance->failure().isEmpty()) {
            refuseToRunUnguarded(instance->failure());
        } else {
            // Another start took the hung copy's place meanwhile: it takes the links and shows its window.
            const SingleInstance::Answer handedOver =
                answer == SingleInstance::Answer::shown ? answer : instance->askRunningInstanceToShow(links);
            AppLogger::info(
                kAppEntryTag,
                handedOver == SingleInstance::Answer::shown
                    ? (links.isEmpty()
                           ? QStringLiteral("Quarn is already running; its window was brought to the front.")
                           : QStringLiteral("Quarn is already running; the link was handed to it."))
                    : QStringLiteral("Quarn is already running."));
            std::fflush(nullptr);
            std::_Exit(0);
        }
    }
    instance->onWaiting = nullptr;
    notice.reset();
    instance->onLinkReceived = [](const QString& link) { run().links.receive(link); };
    instance->onActivationRequested = []() -> QCoro::Task<bool> {
        co_await WindowControlService().showWindow();
        const QPointer<QWidget> slot = run().viewSlot;
        co_return slot && slot->window() && slot->window()->isVisible();
    };
    for (const QString& link : links)
        run().links.receive(link);
    return instance;
}

const QString kWindowContent = QStringLiteral("windowContent");

void runRootView(std::shared_ptr<PreferencesStore> preferences) {
    QWidget* slot = run().viewSlot;
    // The records check may fail while the start-up is still on its way here: the records are then
    // withdrawn and the records-problem screen builds the window once they open again, only once.
    if (!slot || !AppRepository::sharedInstance() ||
        slot->findChild<QWidget*>(kWindowContent, Qt::FindDirectChildrenOnly))
        return;
    std::vector<Override> overrides;
    overrides.push_back(sharedPreferencesProvider.overrideWithValue(preferences));
    overrides.push_back(localeSourceProvider.overrideWithValue(std::static_pointer_cast<LocaleSource>(
        std::make_shared<LocaleSettingsSource>(run().localeSettings))));
    overrides.push_back(trayBackendProvider.overrideWith(
        [](Ref&) -> std::shared_ptr<TrayBackend> { return std::make_shared<QtTrayBackend>(); }));
    auto container = std::make_unique<ProviderContainer>(std::move(overrides));

    auto* root = new RootView(std::move(container), productionRootWiring());
    if (run().localeSettings)
        root->followTranslations(new TranslationProvider(*run().localeSettings, root));
    StorageNoticeBand::addTo(slot);
    auto* content = new RemoteConfigWrapper(root, RemoteConfigService::instance(), slot);
    content->setObjectName(kWindowContent);
    slot->layout()->addWidget(content);

    KeyboardActivation::install();
    FocusInView::install();
    StartNotices::showToastsOn(content);
    run().root = root;

    // Closing the main window ends tracking and stores the open session, as the tray's quit does,
    // and sends the telemetry still held.
    WindowCloseListener::instance().setStoppingWork(
        [root = QPointer<RootView>(root), slot = QPointer<QWidget>(slot)] { return RunEnd::stopOnClose(root, slot); });
}

// The records-problem screen, in the user's language, which start-up would otherwise apply only after
// the records open.
QCoro::Task<void> askAboutRecords(RecordsDatabaseUnusable problem) {
    QWidget* slot = run().viewSlot;
    if (!slot)
        throw problem;
    co_await applyLanguage(run().preferences);
    co_await showRecordsProblem(slot, std::move(problem), RecordsRecovery::actions(run().preferences));
}

QCoro::Task<void> configureRepository() {
    return RecordsRecovery::openRecords(
        [] { return AppRepository::configure(SUPABASE_ANON_KEY(), SUPABASE_URL()); }, &askAboutRecords);
}

// The check of the records file, run beside the start-up, failed after the window was built (no local
// write was made meanwhile): the window's content goes, the records-problem screen asks the user, and
// the start-up's later half runs again over the records that then open.
QCoro::Task<void> recoverFromLateRecordsProblem(RecordsDatabaseUnusable problem) {
    QWidget* slot = run().viewSlot;
    if (!slot)
        co_return;
    WindowCloseListener::instance().setStoppingWork({});
    if (auto* content = slot->findChild<QWidget*>(kWindowContent, Qt::FindDirectChildrenOnly)) {
        content->setObjectName(QString()); // going: the window built again takes its place
        content->hide();
        content->deleteLater();
    }
    co_await askAboutRecords(std::move(problem));
    co_await configureRepository();
    runRootView(run().preferences);
}

AppStartupSteps productionSteps() {
    AppStartupSteps s;
    s.initializeCrashReporting = [](const QString& environment) {
        return CrashReporter::initialize(environment);
    };
    s.initializeFirebase = [] { return FirebaseService::initialize(); };
    s.startRemoteConfig = [] {
        fireAndForget(RemoteConfigService::instance().initialize(run().preferences), kAppEntryTag,
                      QStringLiteral("Remote configuration failed"));
    };
    s.configureRepository = &configureRepository;
    s.openPreferences = [] { return run().preferences; };
    s.initializeStoragePreference = [](const PreferencesStore& store) {
        DataPreferences::initializeFromPrefs(store);
    };
    s.restoreAnalytics = [](bool enabled) { AnalyticsService::instance().restoreEnabled(enabled); };
    s.startAnalytics = &startAnalytics;
    s.applyLanguage = &applyLanguage;
    s.runRootView = &runRootView;
    return s;
}

QCoro::Task<void> startApplication() {
    QString failure;
    try {
        co_await runAppStartup(productionSteps(), environmentName(AppConfig::instance().environment),
                               SUPABASE_URL());
        StartNotices::tellAboutSetAsideUploads();
        StartNotices::tellAboutFinishedClear();
        run().links.open();
        co_return;
    } catch (...) {
        const ErrorInfo error = ErrorInfo::fromCurrentException();
        // Logged as an error, which crash reporting captures.
        AppLogger::error(kAppEntryTag, QStringLiteral("Start-up failed"), error);
        failure = error.userMessage;
    }
    StartNotices::showStartupFailure(run().viewSlot, failure);
}

int launch(EngineHandle* engine) {
    returnFreedHeapPromptly();
    AppConfig::initialize();
    // Warnings and errors are kept on disk, so a failure can be looked into afterwards.
    AppLogger::setLogFile(AppLogger::defaultLogFilePath());
    // No bus that closes ends the process (the keyring's client would otherwise be made to).
    BusCloseGuard::install();
#ifdef Q_OS_LINUX
    // The accessibility bridge's calls that wait on the window go out only once their buses answered.
    AccessibilityBridgeGate::Options gateOptions;
    gateOptions.onLeftOut = [](const QString& text) { AppLogger::warning(QStringLiteral("Accessibility"), text); };
    auto* bridgeGate = new AccessibilityBridgeGate(std::move(gateOptions));
    bridgeGate->setParent(qApp);
#endif
    // Names given to widgets before they first show are not told to assistive technology: the
    // screen reader reads each widget whole when it shows.
    static const auto* quietNames = new UnshownNamesQuiet;
    Q_UNUSED(quietNames);
    StartNotices::tellWhenCredentialsAreNotKept();
    // A fatal signal leaves a line there too, naming the section and the user's last action.
    CrashTrace::install(AppLogger::defaultLogFilePath());
    // The log's own folder, as it may have been made by an earlier version: the owner's alone.
    const QFileInfo log(AppLogger::defaultLogFilePath());
    PrivateFiles::tightenOwnFiles(log.absolutePath(), {log.fileName(), log.fileName() + QStringLiteral(".1"),
                                                       UnsavedSessionsFile::kFileName});
    // Terms, privacy, update and other links open in the desktop's browser.
    installDesktopUrlLauncher();
    // Every method channel of the application code talks to the host through this messenger.
    BinaryMessenger::setDefaultInstance(engine ? engine->messenger : nullptr);
    SingleInstance* instance =
        keepToOneInstance(LoginCallbackHandler::linksIn(engine ? engine->arguments : QStringList()));
    WindowCloseListener::instance().install(BinaryMessenger::defaultInstance());
    run().viewSlot = engine ? engine->viewSlot : nullptr;
    TerminationSignal::install([] { RunEnd::closeFromOutside(run().viewSlot); });
    if (qGuiApp)
        QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, qGuiApp,
                         [](QSessionManager&) { RunEnd::closeFromOutside(run().viewSlot); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { RunEnd::stopBeforeExit(run().root); });
    // A later start is no longer answered, and takes over only once this run has stored and closed
    // everything: two runs never share the records, preferences and kept files.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, instance, [instance] { instance->holdUntilExit(); });
    // The one preferences store of the run: the repository and the provider graph share it.
    run().preferences = std::make_shared<FilePreferencesStore>(FilePreferencesStore::defaultPath());
    RepositoryDependencies dependencies;
    dependencies.preferences = run().preferences;
    dependencies.onRecordsProblem = [](const RecordsDatabaseUnusable& problem) {
        fireAndForget(recoverFromLateRecordsProblem(problem), kAppEntryTag);
    };
    AppRepository::setDependencies(dependencies);
    fireAndForget(startApplication(), kAppEntryTag);
    return 0;
}

} // namespace

extern "C" Q_DECL_EXPORT int quarn_app_main(EngineHandle* engine) {
    return launch(engine);
}
