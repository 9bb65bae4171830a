#pragma once

#include "services/toast/toast_sink.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

class SupabaseService;

// Takes a "login-callback" deep link (from the command line of this start or handed over by a later
// start) and signs the user in with what it carries, exactly as an e-mail sign-in does: the cloud
// account announces the new user and the root view moves on, and a toast names the account, so that
// a link never signs in unnoticed. A session in the fragment is taken only for an e-mail asked for
// on this computer (see CloudAuthClient::signInWithLinkTokens); a code needs this computer's verifier.
// A link with an error, or one that cannot be used, shows a toast on the sign-in screen. Any other
// link is refused; a log line names only its scheme, host and path, never a code or token.
class LoginCallbackHandler {
  public:
    static inline const QString kTag = QStringLiteral("DeepLink");

    enum class Outcome { refused, signedIn, failed, alreadySignedIn };

    LoginCallbackHandler(std::shared_ptr<SupabaseService> supabase, ToastSink toast);

    QCoro::Task<Outcome> handle(QString link);

    // The arguments of a command line that are links (desktops pass the link as an argument).
    static QStringList linksIn(const QStringList& arguments);

  private:
    std::shared_ptr<SupabaseService> m_supabase;
    ToastSink m_toast;
};
