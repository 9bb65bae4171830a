/*
 * Backs the connect dialog of a pasted credential: it composes texts and control names from the
 * tile's words, opens the page that yields the credential, and submits the typed fields. The
 * services read in the constructor serve openLink() for tiles without a fixed page. submit() trims
 * the fields, checks a Jira site, waits for connectTokenTile() and then either reports success or
 * sets the error line and emits changed().
 */
#include "controllers/integrations/token_connect_controller.h"

#include "i18n/translations.h"
#include "providers/integration_providers.h"
#include "services/integrations/outlook_calendar_service.h"

#include <QPointer>

// Strict parsing rejects malformed text instead of repairing it. An upper-case scheme passes,
// because QUrl lowers it; a bare host name fails for want of a scheme, and a scheme alone fails
// for want of a host.
bool isSecureSiteAddress(const QString& site) {
    const QUrl url(site, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

TokenConnectController::TokenConnectController(ProviderContainer& container, const IntegrationsHooks& hooks,
                                               const TokenTileKind& kind, QObject* parent)
    : QObject(parent), m_container(container), m_hooks(hooks), m_kind(kind) {
    if (kind.tile == IntegrationTile::teams)
        m_teams = container.read(teamsServiceProvider);
    // The cast gives null when the provider holds another implementation of the service;
    // openLink() then has nothing to open.
    if (kind.tile == IntegrationTile::outlookCalendar)
        m_outlook =
            std::dynamic_pointer_cast<OutlookCalendarService>(container.read(outlookCalendarServiceProvider));
}

TokenConnectController::~TokenConnectController() = default;

QString TokenConnectController::text(const QString& suffix) const {
    return integrationText(*m_hooks.texts(), tileTextWord(m_kind.tile) + suffix);
}

QString TokenConnectController::title() const {
    return text(QStringLiteral("_connect_dialog_title"));
}

QString TokenConnectController::linkLabel() const {
    return integrationText(*m_hooks.texts(), m_kind.linkTextKey());
}

QString TokenConnectController::help() const {
    return text(QStringLiteral("_connect_dialog_help"));
}

// The index must be within the tile's fields, since at() throws otherwise. For Jira, field 1 gives
// the suffix "_connect_dialog_email_hint".
QString TokenConnectController::hint(int field) const {
    return text(QStringLiteral("_connect_dialog_") + m_kind.fields.at(size_t(field)).hintWord);
}

QString TokenConnectController::fieldKey(int field) const {
    return tileControlWord(m_kind.tile) + QLatin1Char('-') + m_kind.fields.at(size_t(field)).name +
           QStringLiteral("-field");
}

QString TokenConnectController::connectKey() const {
    return tileControlWord(m_kind.tile) + QStringLiteral("-dialog-connect");
}

QString TokenConnectController::connectLabel() const {
    return m_hooks.texts()->integrations.connect_button();
}

void TokenConnectController::openLink() {
    if (m_kind.credentialPage) {
        m_hooks.open(*m_kind.credentialPage);
        return;
    }
    // Every press makes a new proof key; only the page opened last can be answered.
    if (m_teams)
        m_hooks.open(m_teams->buildAuthorizeUrl());
    else if (m_outlook)
        m_hooks.open(m_outlook->buildAuthorizeUrl());
}

QCoro::Task<bool> TokenConnectController::submit(QStringList values) {
    // The dialog may be closed and this object deleted during the wait below; the pointer then
    // reads null.
    const QPointer<TokenConnectController> self(this);
    for (QString& value : values)
        value = value.trimmed();
    const IntegrationTile tile = m_kind.tile;
    // The failure texts are fetched before the wait, so afterwards no member is needed to choose
    // between them.
    const QString failed = text(QStringLiteral("_connect_failed"));
    // Relies on the site being Jira's first field. An empty list gives an empty string here, which
    // is refused like any other bad address, before anything is sent.
    if (tile == IntegrationTile::jira && !isSecureSiteAddress(values.value(0))) {
        m_error = m_hooks.texts()->integrations.jira_connect_site_not_secure();
        emit changed();
        co_return false;
    }
    const QString unreached = m_hooks.texts()->integrations.connect_unreached();
    const TokenConnectOutcome outcome = co_await connectTokenTile(m_container, tile, values);
    const bool connected = outcome == TokenConnectOutcome::connected;
    // The caller still learns the real outcome, but the error line and the signal went with the
    // controller.
    if (!self)
        co_return connected;
    if (!connected) {
        // Without a network the token was never checked: the line says so rather than blame it.
        self->m_error = outcome == TokenConnectOutcome::unreached ? unreached : failed;
        emit self->changed();
    }
    co_return connected;
}
