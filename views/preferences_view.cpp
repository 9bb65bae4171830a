/*
 * Builds the preferences page as a column of cards drawn from the state of two controllers, one
 * for the general settings and one for backups. A control hands the user's choice to its
 * controller; asynchronous changes go through run(), which asks for a redraw when the action has
 * ended, even if it failed. A change reported by either controller leads to a rebuild as well, so
 * widgets are short-lived and the lasting state belongs to the controllers. Questions that a
 * controller must put to the user come back to this page as hooks that open a dialog and return
 * the answer.
 */
#include "views/preferences_view.h"

#include "i18n/locale_settings.h"
#include "i18n/native_language_name.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "ui/dialog_result.h"
#include "ui/theme_applier.h"
#include "views/backup_token_dialog.h"
#include "views/exclusion_list_dialog.h"
#include "widgets/choice_card.h"
#include "widgets/circular_spinner.h"
#include "widgets/coach_mark_tour.h"
#include "widgets/confirm_dialog.h"
#include "widgets/decorative_background.h"
#include "widgets/settings_row.h"
#include "widgets/settings_section.h"
#include "widgets/tinted_icon.h"
#include "widgets/toggle_switch.h"
#include "widgets/transparent_scroll_area.h"
#include "widgets/wrap_row_layout.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kPreferencesViewTag = QStringLiteral("PreferencesView");

// Both callables are taken by value so that they live in the coroutine's frame until it ends;
// run() has long returned by the time a slow action finishes.
QCoro::Task<void> runThenRedraw(std::function<QCoro::Task<void>()> action, std::function<void()> redraw) {
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        // The exception is kept instead of being let through, so that the redraw also happens
        // after a failure. A switch that already moved under the click then goes back to what the
        // controller really holds. Only after that is the failure passed on to whoever started the
        // task.
        failure = std::current_exception();
    }
    redraw();
    if (failure)
        std::rethrow_exception(failure);
}

// Asks before the switch to cloud storage. If the page is already gone there is nobody to ask, and
// the answer is no; closing the dialog in any way other than accepting it counts as no too.
QCoro::Task<bool> askCloudSwitch(QPointer<QWidget> parent) {
    if (!parent)
        co_return false;
    const auto texts = t();
    auto* dialog = new ConfirmDialog(
        {texts->preferences.dialog_cloud_switch_title(), texts->preferences.dialog_cloud_switch_content(),
         texts->preferences.dialog_cloud_switch_cancel(), texts->preferences.dialog_cloud_switch_confirm()},
        false, parent);
    dialog->setObjectName(QStringLiteral("cloud-switch-dialog"));
    co_return co_await openDialog(dialog) == QDialog::Accepted;
}

// Returns the entered token, or nothing if the page is gone or the dialog was not accepted. An
// absent token and an empty one are thus different answers.
QCoro::Task<std::optional<QString>> askBackupToken(QPointer<QWidget> parent, QString label) {
    if (!parent)
        co_return std::nullopt;
    auto* dialog = new BackupTokenDialog(label, parent);
    // Shared between this coroutine and the slot below. It starts without a value, and that is
    // what is returned when accepted is never emitted.
    auto token = std::make_shared<std::optional<QString>>();
    // The token is copied out while the dialog is being accepted, so the dialog need not be
    // touched again after the await.
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, token] { *token = dialog->token(); });
    co_await openDialog(dialog);
    co_return *token;
}

// Asks before a restore and names the time of the backup in the question, so the user sees what
// would be brought back. As with the cloud question, a vanished page or anything but acceptance
// means no.
QCoro::Task<bool> askRestore(QPointer<QWidget> parent, DateTime backupTime) {
    if (!parent)
        co_return false;
    const auto texts = t();
    // The time is written in the convention of the language the app shows, which need not be that
    // of the system.
    const QString date =
        BackupCardController::formatBackupTime(backupTime, texts->meta().locale.languageCode());
    auto* dialog = new ConfirmDialog(
        {texts->preferences.dialog_restore_title(), texts->preferences.dialog_restore_content(date),
         texts->preferences.dialog_restore_cancel(), texts->preferences.dialog_restore_confirm()},
        true, parent);
    dialog->setObjectName(QStringLiteral("restore-confirm-dialog"));
    co_return co_await openDialog(dialog) == QDialog::Accepted;
}

QLabel* heading(const QString& text, const QString& style) {
    auto* label = new QLabel(text);
    // Without this QLabel guesses the format, and a text with something like a tag in it would be
    // rendered as markup instead of being shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

QLabel* secondary(const QString& text, int size = 13) {
    // Builds on heading, so it is plain text and wraps as well; a size of 12 gives the style
    // "font-size: 12px;". The role set next marks it as secondary text.
    auto* label = heading(text, QStringLiteral("font-size: %1px;").arg(size));
    label->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    return label;
}

// The state is set before the caller connects any slot, so drawing the page cannot be mistaken for
// a change made by the user.
ToggleSwitch* toggle(const QString& name, bool on, bool enabled = true) {
    auto* button = new ToggleSwitch;
    button->setObjectName(name);
    button->setChecked(on);
    button->setEnabled(enabled);
    return button;
}

// Each entry carries a number as item data, and slots must read that number and not take the
// position for it. If no entry has the current value, the first one stays chosen, because a combo
// box selects its first item by itself.
QComboBox* picker(const QString& name, const std::vector<std::pair<QString, int>>& entries, int current) {
    auto* combo = new QComboBox;
    combo->setObjectName(name);
    combo->setMinimumWidth(220);
    for (const auto& [text, value] : entries) {
        combo->addItem(text, value);
        // The entry just added is the last one, hence count() - 1.
        if (value == current)
            combo->setCurrentIndex(combo->count() - 1);
    }
    // A list that drops below (or above) the field whole, never one laid over it around the current
    // entry, which a window low on the screen cuts short into a scrolling list.
    combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    // Four entries still give 10 and fourteen give 14, so the limit is never below the number of
    // entries and the list does not scroll because of it.
    combo->setMaxVisibleItems(std::max(combo->count(), 10));
    return combo;
}

// The tooltip doubles as the accessible name, since the button has no text. The pixel ratio is a
// parameter because this is a free function with no widget of its own to ask.
QToolButton* iconButton(const QString& name, const QString& icon, const QString& tooltip, const QColor& color,
                        qreal dpr) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setIcon(QIcon(tintedIcon(icon, 20, color, dpr)));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Gives the fixed, untranslated name used in the button's object name: codex leads to
// "mcp-connect-codex". Gemini leaves the switch and takes the final return, so an agent added to
// the enum without a case here would get Gemini's key as well.
QString agentKey(McpAgent agent) {
    switch (agent) {
    case McpAgent::claudeCode:
        return QStringLiteral("claude-code");
    case McpAgent::codex:
        return QStringLiteral("codex");
    case McpAgent::cursor:
        return QStringLiteral("cursor");
    case McpAgent::gemini:
        break;
    }
    return QStringLiteral("gemini");
}

// Maps a provider to the name of its icon, which is not always the id: "gdrive" uses "drive". An
// id that is not listed gets the general cloud icon, so a new provider still shows something.
QString destinationIcon(const QString& providerId) {
    if (providerId == QLatin1String("dropbox"))
        return QStringLiteral("dropbox");
    if (providerId == QLatin1String("gdrive"))
        return QStringLiteral("drive");
    if (providerId == QLatin1String("icloud"))
        return QStringLiteral("folder_cloud");
    return QStringLiteral("cloud");
}

} // namespace

PreferencesView::PreferencesView(ProviderContainer& container, bool isDark, QWidget* parent)
    : SettingsPage(isDark, parent), m_container(container) {
    setObjectName(QStringLiteral("preferences-view"));
    // The hooks hold a guarded pointer because a controller may ask its question after the page
    // was destroyed. The pointer is then null, and the ask functions above answer as if the user
    // had declined.
    const QPointer<PreferencesView> self(this);

    PreferencesController::Hooks hooks;
    hooks.toast = windowToastPresenter();
    hooks.confirmCloudSwitch = [self] { return askCloudSwitch(self.data()); };
    // The controller is a child of the page, as is the backup controller below, so Qt deletes both
    // with it. Both must exist before the connections and the first build, since the cards read
    // their state from them.
    m_controller = new PreferencesController(container, std::move(hooks), this);

    BackupCardController::Hooks backupHooks;
    backupHooks.toast = windowToastPresenter();
    backupHooks.askToken = [self](QString label) { return askBackupToken(self.data(), std::move(label)); };
    // The hook is also given a string, which the question does not use; only the time of the
    // backup is shown.
    backupHooks.confirmRestore = [self](QString, DateTime time) { return askRestore(self.data(), time); };
    m_backupCard = new BackupCardController(container, std::move(backupHooks), this);

    connect(m_controller, &PreferencesController::changed, this, &PreferencesView::scheduleRebuild);
    // Moves the existing box without a rebuild. The index is -1 when there is no box yet or it has
    // no such entry, and then nothing happens. Setting the index from code does not emit
    // activated, so the mode is not sent back to the controller as a new choice.
    connect(m_controller, &PreferencesController::themeModeChanged, this, [this](ThemeMode mode) {
        // Made elsewhere, the choice is brought to it; made here, it shows it already and nothing is said.
        if (const int index = m_themeMode ? m_themeMode->findData(int(mode)) : -1; index >= 0)
            m_themeMode->setCurrentIndex(index);
    });
    connect(m_backupCard, &BackupCardController::changed, this, &PreferencesView::scheduleRebuild);
    // The first build is made directly and not scheduled. It comes last because it needs both
    // controllers.
    rebuildNow();
}

PreferencesView::~PreferencesView() = default;

// Starts an asynchronous action from a slot and returns at once. The text in what goes along with
// the task to describe a failure, so it names the action that was tried.
void PreferencesView::run(std::function<QCoro::Task<void>()> action, const QString& what) {
    // The action may end after the page is gone; the redraw then finds a null pointer and does
    // nothing.
    const QPointer<PreferencesView> self(this);
    fireAndForget(runThenRedraw(std::move(action),
                                [self] {
                                    if (self)
                                        self->scheduleRebuild();
                                }),
                  kPreferencesViewTag, what);
}

// Read from the current translations at each call and not stored, so it follows a change of
// language.
QString PreferencesView::title() const {
    return t()->preferences.title();
}

QString PreferencesView::subtitle() const {
    return t()->preferences.subtitle();
}

// Queues the cards in the order in which they appear. Each block is built in a later turn, when
// this function has returned, so the lambdas hold their own copies of the captions and read the
// controllers' state only when they run.
void PreferencesView::buildContent(QVBoxLayout* layout) {
    const auto texts = t();
    // Even the first card on a turn after the title: the opening turn lays out the title alone.
    addBlockLater(0, [this, caption = texts->preferences.section_storage()] {
        return section(caption, isDark(), buildStorageCard());
    });
    // Whether the backup card appears is decided now, during the build, so a change of storage
    // mode needs a rebuild to add or remove it. It is not wrapped in section() because it carries
    // its heading inside the card.
    if (m_controller->showsBackupCard())
        addBlockLater(10, [this] { return buildBackupDestinationsCard(); });
    // The remaining cards differ only in caption and builder, so they are listed as pairs of text
    // and member function. Adding a section means adding a row, and the order of the rows is the
    // order on the page.
    const std::pair<QString, QWidget* (PreferencesView::*)()> rest[] = {
        {texts->preferences.section_ai(), &PreferencesView::buildAiCard},
        {texts->preferences.section_theme(), &PreferencesView::buildAppearanceCard},
        {texts->preferences.section_tracking(), &PreferencesView::buildTrackingCard},
        {texts->preferences.section_privacy(), &PreferencesView::buildPrivacyCard},
    };
    for (const auto& [caption, build] : rest)
        addBlockLater(26, [this, caption, build] { return section(caption, isDark(), (this->*build)()); });
}

// Shows the storage modes as choice cards and lets a change of selection be seen as a movement,
// although the cards are new widgets after each rebuild.
QWidget* PreferencesView::buildStorageCard() {
    using T = TranslationsPreferences;
    // The texts are held as member function pointers, so the static table stays right when the
    // language changes; they are called on the current translations in the loop.
    struct Option {
        DataStoragePreference mode;
        ScreenIcon::Kind icon;
        QString (T::*title)() const;
        QString (T::*text)() const;
    };
    static const Option options[] = {
        {DataStoragePreference::offlineOnly, ScreenIcon::Kind::laptop, &T::storage_offline_title,
         &T::storage_offline_desc},
        {DataStoragePreference::offlineWithBackup, ScreenIcon::Kind::backup, &T::storage_backup_title,
         &T::storage_backup_desc},
        {DataStoragePreference::cloudSync, ScreenIcon::Kind::cloudCheck, &T::storage_cloud_title,
         &T::storage_cloud_desc},
    };
    const auto texts = t();
    auto* card = new SettingsCard(isDark(), m_controller->cardPlatform());
    card->setObjectName(PreferencesController::kStorageCardKey);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    // Read once, so that all the cards of this build are compared with the same mode.
    const DataStoragePreference current = m_controller->dataPreferences().storagePreference;
    for (const Option& option : options) {
        auto* choice = new ChoiceCard(option.icon);
        choice->setObjectName(QStringLiteral("storage-option-") + option.mode.storageKey());
        choice->setTexts((texts->preferences.*option.title)(), (texts->preferences.*option.text)());
        choice->setPlainWhenUnselected(true);
        // The page is built anew on every change: a card whose selection changed starts from how it
        // was shown and moves to its new state once it is on screen.
        const bool wasSelected = m_shownStorage ? option.mode == *m_shownStorage : option.mode == current;
        choice->setSelected(wasSelected);
        // If offlineOnly was shown and cloudSync is now current, the offline card starts selected
        // and is cleared, and the cloud card starts plain and is selected. The backup card is
        // unselected both times and needs no timer. On the first build m_shownStorage is empty, so
        // the two values agree for each card and nothing moves.
        if (wasSelected != (option.mode == current)) {
            const bool selected = option.mode == current;
            // The card is the context of the timer: if another rebuild deletes it first, the call
            // is dropped. The zero delay lets the event loop run in between, so the change comes
            // after the building is over.
            QTimer::singleShot(0, choice, [choice, selected] { choice->setSelected(selected); });
        }
        const DataStoragePreference mode = option.mode;
        const QPointer<PreferencesController> controller(m_controller);
        // The action keeps the guarded controller and the mode, but not the card, because a
        // rebuild may replace the card while the change is still going on.
        connect(choice, &ChoiceCard::clicked, this, [this, controller, mode] {
            run([controller, mode] { return controller->selectStorage(mode); },
                QStringLiteral("Changing the storage mode failed"));
        });
        column->addWidget(choice);
    }
    // Stored only after the loop, which still needed the former value to decide how each card
    // starts.
    m_shownStorage = current;
    card->addRow(body);
    return card;
}

// One card with a heading row and then a row for each destination. The list of destinations is
// fixed by the controller class; what each row offers depends on that destination's own state.
QWidget* PreferencesView::buildBackupDestinationsCard() {
    const auto texts = t();
    auto* card = new SettingsCard(isDark(), m_controller->cardPlatform());
    card->setObjectName(QStringLiteral("backup-destinations-card"));
    auto* head = new QWidget;
    auto* headLayout = new QVBoxLayout(head);
    headLayout->setContentsMargins(16, 14, 16, 10);
    headLayout->setSpacing(3);
    headLayout->addWidget(heading(texts->preferences.backup_section_title(),
                                  QStringLiteral("font-size: 15px; font-weight: 700;")));
    headLayout->addWidget(secondary(texts->preferences.backup_section_subtitle(), 12));
    card->addRow(head);
    for (const BackupCardController::Destination& destination : BackupCardController::destinations())
        card->addRow(buildBackupDestinationRow(destination));
    return card;
}

// Builds the row of one provider with one of three endings: a spinner while it is busy, three
// action buttons when it is connected, or a connect button otherwise. The state is a snapshot, and
// the next rebuild brings the row up to date.
QWidget* PreferencesView::buildBackupDestinationRow(const BackupCardController::Destination& destination) {
    const auto texts = t();
    const QString id = destination.providerId;
    const BackupCardController::Row state = m_backupCard->row(id);
    const QColor accent = palette().color(QPalette::Highlight);
    const qreal dpr = devicePixelRatioF();

    auto* trailing = new QWidget;
    auto* buttons = new QHBoxLayout(trailing);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(2);
    const QPointer<BackupCardController> card(m_backupCard);
    // Lets the slots below name just a controller method and a provider. The provider id is copied
    // into the task, since the row and its destination may be replaced before the action is done.
    const auto act = [this, card](QCoro::Task<void> (BackupCardController::*action)(QString),
                                  QString providerId) {
        run([card, action, providerId] { return (card->*action)(providerId); },
            QStringLiteral("Backup action failed"));
    };
    // Busy is tested before connected, so a connected provider with a backup under way shows only
    // the spinner and no second action can be started from its row.
    if (state.busy) {
        auto* spinner = new CircularSpinner;
        spinner->setObjectName(QStringLiteral("backup-busy-") + id);
        spinner->setFixedSize(18, 18);
        spinner->setStrokeWidth(2);
        spinner->setColor(accent);
        buttons->addWidget(spinner);
    } else if (state.connected) {
        auto* now = iconButton(QStringLiteral("backup-now-") + id, QStringLiteral("cloud_upload"),
                               texts->preferences.backup_now(), accent, dpr);
        auto* restore = iconButton(QStringLiteral("backup-restore-") + id, QStringLiteral("cloud_download"),
                                   texts->preferences.backup_restore_latest(), accent, dpr);
        auto* disconnect = iconButton(QStringLiteral("backup-disconnect-") + id, QStringLiteral("link_off"),
                                      texts->preferences.backup_disconnect(), QColor(0xd3, 0x2f, 0x2f), dpr);
        // The slots copy act, because it is a local that ends with this function while a click
        // comes much later.
        connect(now, &QToolButton::clicked, this, [act, id] { act(&BackupCardController::backupNow, id); });
        connect(restore, &QToolButton::clicked, this,
                [act, id] { act(&BackupCardController::restoreLatest, id); });
        connect(disconnect, &QToolButton::clicked, this,
                [act, id] { act(&BackupCardController::disconnect, id); });
        buttons->addWidget(now);
        buttons->addWidget(restore);
        buttons->addWidget(disconnect);
    } else {
        auto* connectButton = new QPushButton(texts->preferences.backup_connect());
        connectButton->setObjectName(QStringLiteral("backup-connect-") + id);
        connectButton->setFlat(true);
        connectButton->setCursor(Qt::PointingHandCursor);
        // %1 is the accent for the text and %2 the same accent at a tenth of its opacity for the
        // hover background. Both are written into the string now, so a new accent shows only after
        // a rebuild.
        connectButton->setStyleSheet(
            QStringLiteral("QPushButton { background: transparent; color: %1; padding: 6px 12px; }"
                           "QPushButton:hover { background: %2; }")
                .arg(accent.name(), cssColor(withAlpha(accent, 0.1))));
        connect(connectButton, &QPushButton::clicked, this,
                [act, id] { act(&BackupCardController::connectDestination, id); });
        buttons->addWidget(connectButton);
    }

    auto* row = new SettingsRow(destination.label, state.subtitle, trailing);
    row->setObjectName(QStringLiteral("backup-row-") + id);
    // The time of the last backup is optional; without one the row has no detail line at all, not
    // an empty one.
    if (state.lastBackup)
        row->addDetailLine(*state.lastBackup);
    auto* icon = new QLabel;
    icon->setPixmap(tintedIcon(destinationIcon(id), 24, accent, dpr));
    // The box is fixed and a little larger than the 24-pixel icon, so the texts of all the
    // destinations start at the same distance.
    icon->setFixedSize(28, 28);
    row->setLeading(icon);
    return row;
}

// Holds the mail summary switch, the agent server switch and, only while the server can be
// reached, the buttons that connect an agent to it.
QWidget* PreferencesView::buildAiCard() {
    const auto texts = t();
    const QPointer<PreferencesController> controller(m_controller);
    auto* card = new SettingsCard(isDark(), m_controller->cardPlatform());
    card->setObjectName(PreferencesController::kAiCardKey);

    // One answer steers both the switch and the text beside it: when the summary may not be
    // enabled, the switch is disabled and the subtitle says that cloud storage is required.
    const bool mayEnable = m_controller->canEnableAiMailSummary();
    auto* mailSwitch = toggle(QStringLiteral("preferences-ai-mail-summary"),
                              m_controller->aiMailSummaryShownOn(), mayEnable);
    // The slot gets the new state of the switch and passes it on. Should the change fail, the
    // redraw in run() puts the switch back to what the controller reports.
    connect(mailSwitch, &ToggleSwitch::clicked, this, [this, controller](bool on) {
        run([controller, on] { return controller->setAiMailSummary(on); },
            QStringLiteral("Changing the AI mail summary failed"));
    });
    card->addRow(new SettingsRow(texts->preferences.ai_mail_summary(),
                                 mayEnable ? texts->preferences.ai_mail_summary_subtitle()
                                           : texts->preferences.ai_mail_summary_requires_cloud(),
                                 mailSwitch));

    auto* serverSwitch = toggle(QStringLiteral("preferences-mcp-server"), m_controller->mcpServerEnabled());
    connect(serverSwitch, &ToggleSwitch::clicked, this, [this, controller](bool on) {
        run([controller, on] { return controller->setMcpServerEnabled(on); },
            QStringLiteral("Changing the agent server failed"));
    });
    // The address is shown only while this app can serve it; otherwise why it cannot.
    const McpServerStatus server = m_controller->mcpServerStatus();
    // Only this state replaces the address by a reason. Any other state shows the endpoint, even
    // when the server is not listening at the moment.
    const bool unavailable = server.state == McpServerStatus::State::unavailable;
    card->addRow(new SettingsRow(texts->preferences.mcp_server(),
                                 unavailable
                                     ? texts->preferences.mcp_server_unavailable(server.reason)
                                     : texts->preferences.mcp_server_subtitle(m_controller->mcpEndpoint()),
                                 serverSwitch));

    // Stricter than the subtitle above: being enabled is not enough, the server must be listening,
    // since an agent connected to a silent address would get no answer.
    if (m_controller->mcpServerEnabled() && server.state == McpServerStatus::State::listening) {
        auto* agents = new QWidget;
        agents->setObjectName(QStringLiteral("mcp-agent-row"));
        auto* column = new QVBoxLayout(agents);
        column->setContentsMargins(16, 12, 16, 14);
        column->setSpacing(4);
        column->addWidget(heading(texts->preferences.mcp_connect_agent(),
                                  QStringLiteral("font-size: 14px; font-weight: 600;")));
        column->addWidget(secondary(texts->preferences.mcp_connect_agent_subtitle(), 12));
        column->addSpacing(6);
        auto* buttons = new WrapRowLayout(nullptr, 8, 8); // wraps where the card is narrow
        buttons->setPrefersOneLine(false);                // and never widens the card
        for (McpAgent agent : PreferencesController::kAgents) {
            // Read while building, so the dots in the label and the disabled state appear and
            // vanish with a rebuild, not by themselves.
            const bool busy = m_controller->isConnectingAgent(agent);
            auto* button =
                new QPushButton(AgentConnector::label(agent) + (busy ? QStringLiteral(" …") : QString()));
            button->setObjectName(QStringLiteral("mcp-connect-") + agentKey(agent));
            button->setProperty(ThemeRole::property, QByteArray(ThemeRole::outlined));
            button->setCursor(Qt::PointingHandCursor);
            // Registering with one agent twice at once would only race on its settings.
            button->setEnabled(!busy);
            connect(button, &QPushButton::clicked, this, [this, controller, agent] {
                run([controller, agent] { return controller->connectAgent(agent); },
                    QStringLiteral("Connecting the agent failed"));
            });
            buttons->addWidget(button);
        }
        // The wrapping layout was made without a parent, so the buttons become children of the
        // agents widget only here, when the column takes the layout in.
        column->addLayout(buttons);
        card->addRow(agents);
    }
    return card;
}

// Holds the theme platform, the theme mode and the language. The two theme setters are called
// directly and not through run(), so their slots must check the guarded controller themselves.
QWidget* PreferencesView::buildAppearanceCard() {
    const auto texts = t();
    const QPointer<PreferencesController> controller(m_controller);
    auto* card = new SettingsCard(isDark(), m_controller->cardPlatform());
    card->setObjectName(PreferencesController::kAppearanceCardKey);
    const DesktopThemeState theme = m_controller->themeState();

    auto* platform =
        picker(QStringLiteral("preferences-theme-platform"),
               {{texts->preferences.theme_platform_system(), int(DesktopThemePlatform::system)},
                {texts->preferences.theme_platform_macos(), int(DesktopThemePlatform::macos)},
                {texts->preferences.theme_platform_windows(), int(DesktopThemePlatform::windows)},
                {texts->preferences.theme_platform_linux(), int(DesktopThemePlatform::linux)}},
               int(theme.platform));
    // The slot turns the item data back into the enum. The position in the list is not used as the
    // value, so the entries can be reordered freely.
    connect(platform, &QComboBox::activated, this, [controller, platform](int index) {
        if (index >= 0 && controller)
            controller->setPlatform(DesktopThemePlatform(platform->itemData(index).toInt()));
    });
    card->addRow(new SettingsRow(texts->preferences.theme_platform(),
                                 texts->preferences.theme_platform_subtitle(), platform));

    auto* mode = picker(QStringLiteral("preferences-theme-mode"),
                        {{texts->preferences.app_theme_system(), int(ThemeMode::system)},
                         {texts->preferences.app_theme_light(), int(ThemeMode::light)},
                         {texts->preferences.app_theme_dark(), int(ThemeMode::dark)}},
                        int(theme.mode));
    // Remembered so that the slot connected in the constructor can move this box when the mode is
    // changed elsewhere.
    m_themeMode = mode;
    // The signal activated is emitted only for a choice by the user, never for setCurrentIndex,
    // which keeps a mode set from code from being reported back.
    connect(mode, &QComboBox::activated, this, [controller, mode](int index) {
        if (index >= 0 && controller)
            controller->setThemeMode(ThemeMode(mode->itemData(index).toInt()));
    });
    card->addRow(
        new SettingsRow(texts->preferences.app_theme(), texts->preferences.app_theme_subtitle(), mode));

    card->addRow(buildLanguageRow());
    // The language list draws names in many scripts, and the first drawing of a script loads its face (a long
    // step for each East Asian one): the field shows only the chosen name, and each other name is measured
    // in a turn of its own once the page is made, so that the list opens at once.
    for (const AppLocale& locale : AppLocale::values())
        addStepAlone([this, name = nativeLanguageName(locale)] { QFontMetrics(font()).horizontalAdvance(name); });
    return card;
}

// The number stored with each name is its position in AppLocale::values(), and the slot uses it to
// find the locale again. Both sides therefore depend on that list keeping its order.
QWidget* PreferencesView::buildLanguageRow() {
    const auto texts = t();
    const QPointer<PreferencesController> controller(m_controller);
    std::vector<std::pair<QString, int>> languages;
    const QList<AppLocale>& locales = AppLocale::values();
    for (int i = 0; i < locales.size(); ++i)
        languages.emplace_back(nativeLanguageName(locales[i]), i);
    // If the current locale is not in the list, indexOf gives -1, which matches no entry, and the
    // box shows the first name.
    auto* language = picker(QStringLiteral("preferences-language"), languages,
                            int(locales.indexOf(m_controller->locale())));
    // Its width is the other choices' least, which every name fits: measured from its names it would load
    // the face of each script as the page is drawn.
    language->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(language, &QComboBox::activated, this, [this, controller, language](int index) {
        // Without this check an index of -1 would yield empty item data, which toInt() turns into
        // 0, and the first language would be chosen by mistake.
        if (index < 0 || !controller)
            return;
        const AppLocale chosen = AppLocale::values().at(language->itemData(index).toInt());
        run([controller, chosen] { return controller->setLocale(chosen); },
            QStringLiteral("Changing the language failed"));
    });
    auto* languageRow =
        new SettingsRow(texts->preferences.language(), texts->preferences.language_subtitle(), language);
    languageRow->setObjectName(PreferencesController::kLanguageRowKey);
    return languageRow;
}

// Groups what the app does in the background: automatic tracking, the start at login and the text
// shown in the menu bar.
QWidget* PreferencesView::buildTrackingCard() {
    const auto texts = t();
    const QPointer<PreferencesController> controller(m_controller);
    auto* card = new SettingsCard(isDark(), m_controller->cardPlatform());
    card->setObjectName(QStringLiteral("preferences-tracking-card"));

    auto* tracking = toggle(QStringLiteral("preferences-auto-tracking"), m_controller->isTracking());
    // Unlike the other switches, this one passes no state. The controller flips its own, and the
    // redraw then sets the switch from isTracking(), so the two agree again even if they had
    // drifted apart.
    connect(tracking, &ToggleSwitch::clicked, this, [this, controller] {
        run([controller] { return controller->toggleTracking(); },
            QStringLiteral("Toggling tracking failed"));
    });
    card->addRow(new SettingsRow(texts->preferences.auto_tracking(),
                                 texts->preferences.auto_tracking_subtitle(), tracking));

    auto* login = toggle(QStringLiteral("preferences-start-at-login"), m_controller->startsAtLogin());
    // Sends the wanted state. What the switch shows afterwards comes from startsAtLogin() in the
    // rebuilt card, so a change that did not take effect becomes visible.
    connect(login, &ToggleSwitch::clicked, this, [this, controller](bool on) {
        run([controller, on] { return controller->setStartAtLogin(on); },
            QStringLiteral("Changing start at login failed"));
    });
    card->addRow(new SettingsRow(texts->preferences.start_at_login(),
                                 texts->preferences.start_at_login_subtitle(), login));

    auto* tray =
        picker(QStringLiteral("preferences-menu-bar-mode"),
               {{texts->preferences.menu_bar_display_current_task(), int(MenuBarDisplayMode::currentTask)},
                {texts->preferences.menu_bar_display_next_task(), int(MenuBarDisplayMode::nextTask)},
                {texts->preferences.menu_bar_display_daily_hours(), int(MenuBarDisplayMode::dailyHours)},
                {texts->preferences.menu_bar_display_focus_percent(), int(MenuBarDisplayMode::focusPercent)}},
               int(MenuBarDisplayMode::Value(m_controller->menuBarMode())));
    // The item data is converted back through the nested Value type, the reverse of how the
    // entries were filled. The call is direct, hence the check of the controller.
    connect(tray, &QComboBox::activated, this, [controller, tray](int index) {
        if (index >= 0 && controller)
            controller->setMenuBarMode(MenuBarDisplayMode::Value(tray->itemData(index).toInt()));
    });
    card->addRow(new SettingsRow(texts->preferences.menu_bar_display_mode(),
                                 texts->preferences.menu_bar_display_mode_subtitle(), tray));
    return card;
}

// Two rows that open the exclusion lists, followed by the analytics consent switch.
QWidget* PreferencesView::buildPrivacyCard() {
    const auto texts = t();
    const QPointer<PreferencesController> controller(m_controller);
    auto* card = new SettingsCard(isDark(), m_controller->cardPlatform());
    card->setObjectName(PreferencesController::kPrivacyCardKey);

    // The two rows differ only in texts, icon, name and the list they open. The helper may capture
    // by reference because it is called only within this function; the slot inside it outlives the
    // function and so copies the flag.
    const auto exclusionRow = [&](bool applications) {
        QLabel* icon = mutedIcon(applications ? QStringLiteral("app_block") : QStringLiteral("block"), 20);
        auto* row = new SettingsRow(applications ? texts->preferences.excluded_apps()
                                                 : texts->preferences.excluded_websites(),
                                    applications ? texts->preferences.excluded_apps_subtitle()
                                                 : texts->preferences.excluded_websites_subtitle(),
                                    icon);
        row->setObjectName(applications ? QStringLiteral("preferences-excluded-apps")
                                        : QStringLiteral("preferences-excluded-websites"));
        // The whole row reacts to a click; the icon at its end is not a button.
        row->setClickable(true);
        connect(row, &SettingsRow::clicked, this, [this, applications] { openExclusions(applications); });
        return row;
    };
    card->addRow(exclusionRow(true));
    card->addRow(exclusionRow(false));

    auto* consent = toggle(QStringLiteral("preferences-analytics-consent"), m_controller->analyticsConsent());
    // Goes through run() like the other asynchronous switches, so a failed change ends with the
    // switch showing the consent the controller still holds.
    connect(consent, &ToggleSwitch::clicked, this, [this, controller](bool on) {
        run([controller, on] { return controller->setAnalyticsConsent(on); },
            QStringLiteral("Changing the analytics consent failed"));
    });
    card->addRow(new SettingsRow(texts->preferences.analytics_consent(),
                                 texts->preferences.analytics_consent_subtitle(), consent));
    return card;
}

// Opens the list of excluded applications, or of excluded websites when the flag is false. Changes
// made there go through the dialog's own container access and not through this page.
void PreferencesView::openExclusions(bool applications) {
    const auto texts = t();
    // The list is read as the dialog opens; the opener does not wait for it to close.
    auto* dialog = new ExclusionListDialog(
        m_container,
        applications ? ExclusionListController::Kind::applications : ExclusionListController::Kind::domains,
        applications ? texts->preferences.excluded_apps() : texts->preferences.excluded_websites(), this);
    // No pointer to the dialog is kept, so it has to delete itself when closed. If the page goes
    // first, the dialog goes with it as its child.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// The tour methods only pass on to the controller, which knows whether the tour is still to be
// shown.
bool PreferencesView::isTourDue() const {
    return m_controller->isTourDue();
}

// The targets come from a static function and depend on the look alone, so a caller should ask
// again after the theme has changed.
std::vector<TourTarget> PreferencesView::tourTargets() const {
    return PreferencesController::tourTargets(isDark());
}

void PreferencesView::completeTour() {
    m_controller->completeTour();
}
