#pragma once

#include "controllers/integrations/integrations_controller.h"
#include "controllers/integrations/token_tiles.h"

#include <QObject>

#include <memory>
#include <optional>

class OutlookCalendarService;
class TeamsService;

// One opening of a connect dialog of a pasted token or code: its texts, its link and its error line.
// The dialog checks nothing of what was typed, except that a Jira site must be an https address
// (the token would otherwise travel to it unencrypted).
class TokenConnectController : public QObject {
    Q_OBJECT
  public:
    // The dialog's Teams (Outlook) service is taken now: its link's proof key is the one the
    // exchange uses.
    TokenConnectController(ProviderContainer& container, const IntegrationsHooks& hooks,
                           const TokenTileKind& kind, QObject* parent = nullptr);
    ~TokenConnectController() override;

    const TokenTileKind& kind() const { return m_kind; }
    QString title() const;
    QString linkLabel() const;
    QString help() const;
    QString hint(int field) const;
    // "asana-token-field", "jira-site-field", "teams-code-field".
    QString fieldKey(int field) const;
    QString connectKey() const; // "asana-dialog-connect"
    QString connectLabel() const;
    std::optional<QString> errorLine() const { return m_error; }

    // Opens the page where the credential is made (or a new sign-in page); the dialog stays open.
    void openLink();
    // Connects with the fields' texts, trimmed. True: connected, close the dialog. False: the error
    // line is set (while this controller lives). The attempt runs to its end either way.
    QCoro::Task<bool> submit(QStringList values);

  signals:
    void changed();

  private:
    QString text(const QString& suffix) const;

    ProviderContainer& m_container;
    IntegrationsHooks m_hooks;
    const TokenTileKind& m_kind;
    std::shared_ptr<TeamsService> m_teams;
    std::shared_ptr<OutlookCalendarService> m_outlook;
    std::optional<QString> m_error;
};

// Whether `site` is an https address with a host: the only Jira sites a token is sent to.
bool isSecureSiteAddress(const QString& site);
