/*
 * Draws the settings section as a column of blocks: the account first, then the tour replays,
 * updates, feedback, the clearing of local data and the legal links. The base class SettingsPage
 * runs each drawing and calls back for the title, the subtitle and the content. Rows are made new
 * on each drawing from the translations and the state of SettingsController, so they hold nothing
 * that must survive a redraw. Clicks go to the controller, and its `changed` signal queues the
 * next drawing. The update check, the sign-out and the clearing run as tasks that the click
 * handlers do not wait for, so handlers hold the controller and the dialog through QPointer.
 */
#include "views/settings_view.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "providers/settings_providers.h"
#include "ui/theme_applier.h"
#include "views/sign_out_progress_dialog.h"
#include "widgets/confirm_dialog.h"
#include "widgets/decorative_background.h"
#include "widgets/feedback_panel.h"
#include "widgets/settings_row.h"
#include "widgets/settings_section.h"
#include "widgets/tinted_icon.h"
#include "widgets/transparent_scroll_area.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Fixed colours, the same in light and dark: what is drawn in them is not registered in
// `m_tinted`, so a change of brightness leaves it as it is.
const QColor kRed(0xd3, 0x2f, 0x2f);
const QColor kGreen(0x2e, 0x9d, 0x52);

// The pixmap is drawn once for the given device pixel ratio. The label is 4 pixels larger than the
// icon, so the default of 22 gives a 26 by 26 box with 2 pixels free on each side.
QLabel* iconLabel(const QString& name, const QColor& color, qreal dpr, int size = 22) {
    auto* icon = new QLabel;
    icon->setPixmap(tintedIcon(name, size, color, dpr));
    icon->setFixedSize(size + 4, size + 4);
    icon->setAlignment(Qt::AlignCenter);
    return icon;
}

} // namespace

SettingsView::SettingsView(ProviderContainer& container, bool isDark, QWidget* parent)
    : SettingsPage(isDark, parent), m_container(container),
      m_platform(container.read(themeStateProvider).platform) {
    // The cards' look: the chosen platform, `system` counting as Windows.
    if (m_platform == DesktopThemePlatform::system)
        m_platform = DesktopThemePlatform::windows;
    setObjectName(QStringLiteral("settings-view"));
    // The hook below can be called long after this constructor, so it holds the view through a
    // guarded pointer and returns null once the view is gone.
    const QPointer<SettingsView> self(this);
    SettingsController::Hooks hooks;
    hooks.toast = windowToastPresenter();
    hooks.showSignOutProgress = [self](const QString& text) -> std::unique_ptr<SignOutProgress> {
        if (!self)
            return nullptr;
        // Opened on the whole window rather than on this page, since the sign-out concerns more
        // than the section.
        return SignOutProgressDialog::open(text, self->window());
    };
    // Must come before `rebuildNow`: the account card reads the initials, the identity line and
    // the sign-out state from the controller while it is built. The view is passed as its parent.
    m_controller = new SettingsController(container, std::move(hooks), this);
    // Goes through the queue of the base class, so several changes in one turn make one drawing,
    // and a change while another section is shown waits for the next visit.
    connect(m_controller, &SettingsController::changed, this, &SettingsView::scheduleRebuild);
    // The first drawing is started here and not in the SettingsPage constructor, because `title`,
    // `subtitle` and `buildContent` are virtual and reach this class only once the base is
    // constructed.
    rebuildNow();
}

QString SettingsView::title() const {
    return t()->settings.title();
}

QString SettingsView::subtitle() const {
    return t()->settings.subtitle();
}

// Only the account card is made in the call itself; the rest goes through `addBlockLater`, in the
// order shown. On a first drawing five blocks are queued. When the tutorial block is taken out and
// built, it adds five rows behind the four blocks still waiting, so the queue then holds nine:
// updates, feedback, maintenance, about, then the rows.
void SettingsView::buildContent(QVBoxLayout* layout) {
    layout->addWidget(section(t()->settings.section_account(), isDark(), buildAccountCard()));
    // Each block, and each row of the tutorial, on a turn of its own on a first visit: no one turn makes
    // the lower half of the page.
    addBlockLater(26, [this] { return section(t()->settings.section_tutorial(), isDark(), buildTutorialCard()); });
    addBlockLater(26, [this] { return buildUpdatesBlock(); });
    addBlockLater(26, [this] { return buildFeedbackBlock(); });
    addBlockLater(26, [this] { return buildMaintenanceBlock(); });
    addBlockLater(26, [this] { return buildAboutBlock(); });
}

// The card takes its brightness at creation; a later change reaches it through `applyLook`, which
// finds every SettingsCard on the page.
QWidget* SettingsView::singleRowBlock(const QString& caption, QWidget* row) {
    auto* card = new SettingsCard(isDark(), m_platform);
    card->addRow(row);
    return section(caption, isDark(), card);
}

QWidget* SettingsView::buildUpdatesBlock() {
    const auto texts = t();
    const QPointer<SettingsController> controller(m_controller);
    auto* updates = linkRow(texts->settings.check_for_updates(), texts->settings.check_for_updates_subtitle(),
                            QStringLiteral("system_update"), palette().color(QPalette::Highlight),
                            QStringLiteral("settings-check-updates"));
    // The handler returns without waiting for the check; the tag goes along with the task.
    connect(updates, &SettingsRow::clicked, this, [controller] {
        if (controller)
            fireAndForget(controller->checkForUpdates(), SettingsController::kTag);
    });
    return singleRowBlock(texts->settings.section_updates(), updates);
}

QWidget* SettingsView::buildFeedbackBlock() {
    const auto texts = t();
    auto* feedback = linkRow(texts->feedback.settings_tile(), texts->feedback.settings_tile_subtitle(),
                             QStringLiteral("feedback"), palette().color(QPalette::Highlight),
                             QStringLiteral("settings-send-feedback"));
    connect(feedback, &SettingsRow::clicked, this, &SettingsView::openFeedback);
    return singleRowBlock(texts->feedback.settings_section(), feedback);
}

QWidget* SettingsView::buildMaintenanceBlock() {
    const auto texts = t();
    auto* clear = linkRow(texts->settings.clear_cache(), texts->settings.clear_cache_subtitle(),
                          QStringLiteral("cleaning"), kRed, QStringLiteral("settings-clear-cache"));
    // A widget's own style sheet is replaced as a whole, so the size and the weight are given
    // again together with the red.
    clear->titleLabel()->setStyleSheet(
        QStringLiteral("font-size: 14px; font-weight: 600; color: %1;").arg(kRed.name()));
    connect(clear, &SettingsRow::clicked, this, &SettingsView::confirmReset);
    return singleRowBlock(texts->settings.section_maintenance(), clear);
}

// Two rows share one card here, so the block is put together by hand instead of through
// `singleRowBlock`.
QWidget* SettingsView::buildAboutBlock() {
    const auto texts = t();
    const QColor accent = palette().color(QPalette::Highlight);
    const QPointer<SettingsController> controller(m_controller);
    auto* about = new SettingsCard(isDark(), m_platform);
    auto* privacy = linkRow(texts->settings.privacy_policy(), texts->settings.privacy_policy_subtitle(),
                            QStringLiteral("open_in_new"), accent, QStringLiteral("settings-privacy-policy"));
    connect(privacy, &SettingsRow::clicked, this, [controller] {
        if (controller)
            controller->openPrivacyPolicy();
    });
    auto* terms = linkRow(texts->settings.terms_of_service(), texts->settings.terms_of_service_subtitle(),
                          QStringLiteral("open_in_new"), accent, QStringLiteral("settings-terms-of-service"));
    connect(terms, &SettingsRow::clicked, this, [controller] {
        if (controller)
            controller->openTermsOfService();
    });
    about->addRow(privacy);
    about->addRow(terms);
    return section(texts->settings.section_about(), isDark(), about);
}

// Makes the clickable row used by all the blocks except the account card. The icon keeps the
// colour passed in, and the caller connects `clicked`. `name` becomes the object name, by which
// the row can be found again after a redraw has replaced it.
SettingsRow* SettingsView::linkRow(const QString& title, const QString& subtitle, const QString& icon,
                                   const QColor& color, const QString& name) {
    auto* row = new SettingsRow(title, subtitle, iconLabel(icon, color, devicePixelRatioF()));
    row->setObjectName(name);
    row->setClickable(true);
    return row;
}

QWidget* SettingsView::buildAccountCard() {
    const auto texts = t();
    const QColor accent = palette().color(QPalette::Highlight);
    auto* card = new SettingsCard(isDark(), m_platform);
    card->setObjectName(QStringLiteral("settings-account-card"));

    auto* avatar = new QLabel(m_controller->initials());
    avatar->setObjectName(QStringLiteral("settings-avatar"));
    // A square of 42 with a corner radius of 21, half its side, shows as a circle.
    avatar->setFixedSize(42, 42);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("background-color: %1; color: #ffffff; border-radius: 21px; "
                                         "font-weight: 700; font-size: 15px;")
                              .arg(accent.name()));
    // Stays null when the controller asks for no badge, and the identity row is then made without
    // a trailing widget.
    QWidget* badge = nullptr;
    if (m_controller->showsCloudSyncBadge()) {
        badge = new QLabel(QStringLiteral("\u25CF  ") + texts->settings.cloud_sync_active());
        badge->setObjectName(QStringLiteral("settings-cloud-sync-badge"));
        // The text takes the plain hex name, which carries no alpha; the background is the same
        // green at 12 percent opacity and therefore goes through `cssColor`.
        badge->setStyleSheet(
            QStringLiteral("color: %1; background-color: %2; border-radius: 10px; padding: 3px 10px; "
                           "font-size: 11px; font-weight: 600;")
                .arg(kGreen.name(), cssColor(withAlpha(kGreen, 0.12))));
    }
    auto* identity = new SettingsRow(m_controller->identityLine(), texts->settings.personal_account(), badge);
    identity->setObjectName(QStringLiteral("settings-identity"));
    identity->setLeading(avatar);
    card->addRow(identity);

    auto* signOut = new QPushButton(texts->settings.sign_out());
    signOut->setObjectName(QStringLiteral("settings-sign-out"));
    signOut->setIcon(QIcon(tintedIcon(QStringLiteral("logout"), 16, kRed, devicePixelRatioF())));
    signOut->setCursor(Qt::PointingHandCursor);
    // A redraw makes a new button, so whether a sign-out is running is read from the controller
    // each time; otherwise a drawing during the sign-out would offer the button again.
    signOut->setEnabled(!m_controller->isSigningOut());
    signOut->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1; "
                       "border-radius: 8px; padding: 7px 14px; }"
                       "QPushButton:hover { background: %2; }")
            .arg(kRed.name(), cssColor(withAlpha(kRed, 0.08))));
    const QPointer<SettingsController> controller(m_controller);
    connect(signOut, &QPushButton::clicked, this, [controller] {
        if (controller)
            fireAndForget(controller->signOut(), SettingsController::kTag, QStringLiteral("Sign-out failed"));
    });
    auto* sync = new SettingsRow(texts->settings.sync_title(), texts->settings.sync_subtitle(), signOut);
    sync->setObjectName(QStringLiteral("settings-sync-row"));
    card->addRow(sync);
    return card;
}

// Makes the card with its first row and hands the other five to `addBlockLater`. It must run
// within `buildContent` or a block's build, as that method requires.
QWidget* SettingsView::buildTutorialCard() {
    using T = TranslationsSettings;
    // Holds pointers to the translation getters, not texts: the table is static and made once,
    // while the texts are fetched at each drawing and follow the language then in use.
    struct Replay {
        std::optional<AppSection> section; // none: the dashboard
        const char* key;
        QString (T::*title)() const;
        QString (T::*subtitle)() const;
    };
    static const Replay replays[] = {
        {std::nullopt, "dashboard", &T::replay_tour, &T::replay_tour_subtitle},
        {AppSection::reports, "reports", &T::replay_tour_reports, &T::replay_tour_reports_subtitle},
        {AppSection::categories, "categories", &T::replay_tour_categories,
         &T::replay_tour_categories_subtitle},
        {AppSection::calendar, "calendar", &T::replay_tour_calendar, &T::replay_tour_calendar_subtitle},
        {AppSection::integrations, "integrations", &T::replay_tour_integrations,
         &T::replay_tour_integrations_subtitle},
        {AppSection::preferences, "preferences", &T::replay_tour_preferences,
         &T::replay_tour_preferences_subtitle},
    };
    const auto texts = t();
    const QColor accent = palette().color(QPalette::Highlight);
    auto* card = new SettingsCard(isDark(), m_platform);
    card->setObjectName(QStringLiteral("settings-tutorial-card"));
    const QPointer<SettingsController> controller(m_controller);
    const auto makeRow = [this, texts, accent, controller](const Replay& replay) {
        auto* row = linkRow((texts->settings.*replay.title)(), (texts->settings.*replay.subtitle)(),
                            QStringLiteral("replay"), accent,
                            QStringLiteral("settings-replay-") + QLatin1String(replay.key));
        // Copied because the click handler outlives the `replay` parameter. An empty value leads
        // to the dashboard tour, any other to the tour of that section.
        const std::optional<AppSection> section = replay.section;
        connect(row, &SettingsRow::clicked, this, [controller, section] {
            if (!controller)
                return;
            if (section)
                controller->replaySectionTour(*section);
            else
                controller->replayDashboardTour();
        });
        return row;
    };
    // The first row is added at once, so the card is never shown empty.
    card->addRow(makeRow(replays[0]));
    // The other rows follow on later turns of a first visit (at once on a later drawing).
    const QPointer<SettingsCard> later(card);
    // On a first drawing these rows join the end of the queue and are added after the about block,
    // though they stand higher on the page; `orderTabsAsShown` then puts the keyboard order right.
    // On a later drawing each runs inside this loop, before the card is returned.
    for (std::size_t i = 1; i < std::size(replays); ++i)
        addBlockLater(0, [later, makeRow, i]() -> QWidget* {
            // The card may have been deleted by a redraw before this turn comes.
            if (later)
                later->addRow(makeRow(replays[i]));
            // Null tells `place` that there is nothing to put in the column: the row already sits
            // in the card.
            return nullptr;
        });
    return card;
}

void SettingsView::openFeedback() {
    auto* panel = new FeedbackPanel(m_container, this);
    // No pointer to the panel is kept here; it deletes itself when closed, and each click makes a
    // new one.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->open();
}

void SettingsView::confirmReset() {
    // One reset dialog at a time: while one is open, a further click does nothing.
    if (m_resetDialog)
        return;
    const auto texts = t();
    auto* dialog =
        new ConfirmDialog({texts->settings.dialog_reset_title(), m_controller->resetDialogContent(),
                           texts->settings.dialog_reset_cancel(), texts->settings.dialog_reset_confirm()},
                          true, this);
    dialog->setObjectName(QStringLiteral("reset-confirm-dialog"));
    // Confirming does not close the dialog: it stays up, busy, while the data is cleared, and the
    // task closes it with `accept`.
    dialog->setKeepsOpenOnConfirm(true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_resetDialog = dialog;
    const QPointer<SettingsController> controller(m_controller);
    const QPointer<ConfirmDialog> guard(dialog);
    connect(dialog, &ConfirmDialog::confirmed, this, [controller, guard] {
        if (!controller || !guard)
            return;
        // Set before the task starts, so the dialog is already busy when the clearing begins.
        guard->setBusy(true);
        fireAndForget(
            [controller, guard]() -> QCoro::Task<void> {
                co_await controller->clearLocalData();
                // Checked again after the wait: leaving the section rejects the page's open
                // dialogs, and this one is deleted on close, so it may be gone by the time the
                // clearing ends.
                if (guard) {
                    guard->setBusy(false);
                    guard->accept();
                }
            },
            SettingsController::kTag, QStringLiteral("Clearing the local data failed"));
    });
    dialog->open();
}
