#pragma once

#include "controllers/integrations/accounts_dialog_controller.h"
#include "controllers/integrations/sync_target_controller.h"
#include "controllers/integrations/token_connect_controller.h"

#include "ui/dismissible_dialog.h"

#include <QCoroTask>
#include <QDialog>
#include <QDialogButtonBox>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The toolkit's own localized label of a standard button ("Cancel", "Close").
QString standardButtonLabel(QDialogButtonBox::StandardButton which);

// The dialogs of the integrations screen. Each is parented to the screen, never to a tile, so that a
// tile rebuilt by a change of state does not take an open dialog with it; each opens with open().

// Connects a service with a pasted token or code: the link to where it is made, a help line, the
// fields, the red error line of a failed attempt, Cancel and Connect. Connect stays enabled while an
// attempt runs; a successful attempt closes the dialog. A click outside or Escape cancels.
class TokenConnectDialog : public DismissibleDialog {
    Q_OBJECT
  public:
    TokenConnectDialog(ProviderContainer& container, const IntegrationsHooks& hooks,
                       const TokenTileKind& kind, QWidget* parent);

    TokenConnectController* controller() const { return m_controller; }
    QLineEdit* field(int index) const { return m_fields.at(size_t(index)); }
    QLabel* errorLabel() const { return m_error; }

  private:
    void submit();
    void showError();

    TokenConnectController* m_controller;
    std::vector<QLineEdit*> m_fields;
    QLabel* m_error;
};

// Shows the GitHub device code while the sign-in waits for the user to enter it on GitHub. Closes by
// itself with the token as soon as the sign-in gives one (accepted), or with none; Cancel stops the
// sign-in first. A click outside does not close it.
class GithubDeviceCodeDialog : public QDialog {
    Q_OBJECT
  public:
    GithubDeviceCodeDialog(PendingAuthorization pending, const IntegrationsHooks& hooks, QWidget* parent);

    std::optional<QString> token() const { return m_token; }
    void reject() override;

    // Opens the dialog over `parent` and completes with the token it closed with.
    static QCoro::Task<std::optional<QString>> ask(PendingAuthorization pending, IntegrationsHooks hooks,
                                                   QPointer<QWidget> parent);

  private:
    static QCoro::Task<void> waitForToken(QPointer<GithubDeviceCodeDialog> dialog,
                                          std::shared_ptr<AsyncResult<std::optional<QString>>> token);

    PendingAuthorization m_pending;
    std::optional<QString> m_token;
};

// Chooses the Trello board or the GitHub repository of two-way sync from the candidate list as it
// stands (spinner, "Error: …", the empty line or the rows). A row's press stores the choice and
// closes; Cancel, Escape or a click outside close without a choice.
class SyncTargetDialog : public DismissibleDialog {
    Q_OBJECT
  public:
    SyncTargetDialog(ProviderContainer& container, SyncTargetController::Kind kind, QWidget* parent);

    SyncTargetController* controller() const { return m_controller; }

  private:
    void rebuildList();

    SyncTargetController* m_controller;
    QWidget* m_listArea;
};

// The accounts of Google Calendar or Gmail: one row per account with its remove button (and, for
// Google Calendar, the switch of the two-way account), Close, and the button that adds one more
// account through the browser. Close, Escape or a click outside close it; a sign-in under way goes on.
class AccountsDialog : public DismissibleDialog {
    Q_OBJECT
  public:
    AccountsDialog(ProviderContainer& container, const IntegrationsHooks& hooks,
                   AccountsDialogController::Kind kind, QWidget* parent);

    AccountsDialogController* controller() const { return m_controller; }

  private:
    void rebuild();

    AccountsDialogController* m_controller;
    QVBoxLayout* m_rows;
    QPushButton* m_add;
};
