#pragma once

#include "controllers/integrations/integration_tile.h"
#ifndef Q_MOC_RUN // moc cannot read the C++20 concepts of the provider graph
#include "platform/providers/provider_container.h"
#endif
#include "providers/connection_notifiers.h"
#include "providers/connection_state.h"
#include "services/integrations/authorization_flow.h"
#include "services/integrations/pending_authorization.h"
#include "services/theme/desktop_theme_platform.h"
#include "services/tour/tour_target.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Translations;

// How the screen reaches the world outside the provider graph. Unset members take the
// application's own: its URL launcher, its window-wide error toast, the current locale's texts.
struct IntegrationsHooks {
    std::function<bool(const QUrl&)> openUrl;
    std::function<void(const QString&)> globalToast;
    // Shows the GitHub device code and completes with the token it closed with, or none.
    std::function<QCoro::Task<std::optional<QString>>(PendingAuthorization)> askDeviceCode;
    std::function<std::shared_ptr<const Translations>()> translations;

    bool open(const QUrl& url) const;
    void toast(const QString& message) const;
    std::shared_ptr<const Translations> texts() const;
};

// What one tile shows, computed from the present state.
struct IntegrationTileModel {
    enum class Control { connect, busy, disconnect, manage };
    // Only on the Trello and GitHub tiles while connected: the two-way sync target.
    struct TargetRow {
        QString status;
        QString buttonLabel;
        QString buttonKey; // "trello-sync-target-button"
    };

    IntegrationTile tile;
    bool connected = false; // the screen's section
    QString key;            // the tile's object name: "asana-tile"
    QString title;
    QString subtitle;
    Control control = Control::connect;
    QString buttonKey; // "asana-connect", "asana-disconnect", "gmail-manage"; empty with the spinner
    QString buttonLabel;
    // Busy with a browser sign-in that the user can give up (the browser closed, the page left).
    bool cancellable = false;
    std::optional<TargetRow> target;
};

// The logic of the integrations screen: which tiles stand in which section, what each tile shows,
// and what its controls do. Every tile follows its service's connection notifier (or account list);
// the screen keeps nothing of its own but the busy flags of the Trello and GitHub sign-ins.
//
// A connect keeps running when its tile is rebuilt or the screen is left: it holds its notifier and
// the sign-in, updates the notifier when it ends, and touches the screen (busy flag, toast) only
// while this controller still exists.
class IntegrationsController : public QObject {
    Q_OBJECT
  public:
    // The tour's anchors.
    static inline const QString kHeaderKey = QStringLiteral("integrations-header");
    static inline const QString kConnectedBlockKey = QStringLiteral("integrations-connected-block");
    static inline const QString kAvailableSectionKey = QStringLiteral("integrations-available-block");
    static inline const QString kConnectExampleKey = QStringLiteral("trello-tile");

    IntegrationsController(ProviderContainer& container, IntegrationsHooks hooks, QObject* parent = nullptr);
    ~IntegrationsController() override;

    ProviderContainer& container() const { return m_container; }
    const IntegrationsHooks& hooks() const { return m_hooks; }

    // --- what the screen shows ---
    bool showsMicrosoft() const;
    // The look of the cards: the chosen platform, `system` read as Windows.
    DesktopThemePlatform cardPlatform() const;
    std::vector<IntegrationTileModel> tiles() const;
    IntegrationTileModel tile(IntegrationTile tile) const;
    IntegrationSections sections() const;
    // The single-account services' connection state (none for the account lists).
    std::optional<ConnectionState> connection(IntegrationTile tile) const;
    bool isConnected(IntegrationTile tile) const;
    bool isBusy(IntegrationTile tile) const { return m_busy.contains(int(tile)); }

    // --- the tiles' controls ---
    // Disconnect at once; a failure of the service leaves the tile as it was (and is thrown).
    QCoro::Task<void> disconnect(IntegrationTile tile);
    // The browser sign-ins. Their failures end in the window-wide error toast.
    QCoro::Task<void> connectTrello();
    QCoro::Task<void> connectGithub();
    QCoro::Task<void> connectAppleCalendar();
    // Gives up the tile's browser sign-in that is waiting for the browser: the tile shows Connect
    // again, without the failure's toast.
    void cancelSignIn(IntegrationTile tile);

    // --- tour ---
    bool isTourDue() const;
    void completeTour();
    static std::vector<TourTarget> tourTargets(bool isDark);

  signals:
    // A watched state changed: redraw.
    void changed();

  private:
    using TokenSource = std::function<QCoro::Task<std::optional<QString>>(PendingAuthorization)>;

    std::shared_ptr<const Translations> texts() const;
    void setBusy(IntegrationTile tile, bool busy);
    // A browser sign-in: busy meanwhile; the token that `obtain` gets from it connects the notifier;
    // a failure ends in the toast `failed`, shown only while this controller lives.
    QCoro::Task<void> signIn(IntegrationTile tile, std::shared_ptr<AuthorizationFlow> flow,
                             TokenSource obtain, std::shared_ptr<TokenConnectionNotifier> notifier,
                             QString failed);

    ProviderContainer& m_container;
    IntegrationsHooks m_hooks;
    std::vector<ProviderSubscription> m_subscriptions;
    QSet<int> m_busy;
    // The browser sign-ins waiting for the browser, by tile: what ends each wait.
    QHash<int, std::function<void()>> m_cancels;
    QSet<int> m_cancelled;
};

// How a connect of a token tile ended: connected, refused by the service (or failed in it), or the service
// not reached at all (no network).
enum class TokenConnectOutcome { connected, refused, unreached };
// Connects a token tile with what its dialog's fields hold (trimmed, in the dialog's order) through
// its notifier; the result is the notifier's. The notifier is held until the connect ends, whatever
// becomes of the screen.
QCoro::Task<TokenConnectOutcome> connectTokenTile(ProviderContainer& container, IntegrationTile tile,
                                                  QStringList values);

// The text of an "integrations" key, with its named arguments; the key itself when it is unknown.
QString integrationText(const Translations& texts, const QString& key, const QVariantHash& arguments = {});
