#pragma once

#include "platform/cloud/cloud_auth_client.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SupabaseService;

// The e-mail and password form of the sign-in screen, without widgets: its three modes
// (sign-in, registering, password recovery), the fields and their live validation, the
// request that runs (with its spinner flag) and the notice after it. The texts are the
// form's own fixed English ones, the same in every language; only the password messages
// come from the screen's validator.
class EmailAuthForm : public QObject {
    Q_OBJECT
  public:
    enum class Mode { signIn, signUp, recover };

    // The form's fixed texts.
    struct Texts {
        static inline const QString emailLabel = QStringLiteral("Enter your email");
        static inline const QString emailInvalid = QStringLiteral("Please enter a valid email address");
        static inline const QString passwordLabel = QStringLiteral("Enter your password");
        static inline const QString signIn = QStringLiteral("Sign In");
        static inline const QString signUp = QStringLiteral("Sign Up");
        static inline const QString forgotPassword = QStringLiteral("Forgot your password?");
        static inline const QString toSignUp = QStringLiteral("Don't have an account? Sign up");
        static inline const QString toSignIn = QStringLiteral("Already have an account? Sign in");
        static inline const QString sendReset = QStringLiteral("Send password reset email");
        static inline const QString resetSent = QStringLiteral("Password reset email has been sent");
        static inline const QString backToSignIn = QStringLiteral("Back to sign in");
        static inline const QString unexpectedError = QStringLiteral("An unexpected error occurred");
        static inline const QString ok = QStringLiteral("ok");
    };

    // A notice under the form: an error (dismissed with "ok") or an information.
    struct Notice {
        QString text;
        bool isError = false;
    };

    struct Config {
        // Address the confirmation and password-reset e-mails lead back to.
        QString redirectTo;
        // The password rules: the message of the first broken rule, or none.
        std::function<std::optional<QString>(const QString&)> validatePassword;
        // Registration answered (with or without a signed-in user).
        std::function<void(const SignUpResult&)> onSignUpComplete;
        // The user switched between signing in (true) and registering (false).
        std::function<void(bool isSignIn)> onModeSwitched;
    };

    EmailAuthForm(std::shared_ptr<SupabaseService> supabase, Config config, QObject* parent = nullptr);

    Mode mode() const { return m_mode; }
    const QString& email() const { return m_email; }
    const QString& password() const { return m_password; }
    bool isLoading() const { return m_loading; }
    const std::optional<Notice>& notice() const { return m_notice; }

    // What is sent: the trimmed field texts.
    QString emailToSend() const { return m_email.trimmed(); }
    QString passwordToSend() const { return m_password.trimmed(); }
    // The field errors to show: none before the field was edited or a send was tried.
    std::optional<QString> emailError() const;
    std::optional<QString> passwordError() const;
    // The rules themselves, whether shown yet or not.
    static bool isValidEmail(const QString& email);
    std::optional<QString> passwordProblem() const;

    QString mainButtonText() const { return m_mode == Mode::signUp ? Texts::signUp : Texts::signIn; }
    QString modeSwitchText() const { return m_mode == Mode::signUp ? Texts::toSignIn : Texts::toSignUp; }

    void setEmail(const QString& email);
    void setPassword(const QString& password);

    // The main button (and Enter in the password field): signs in or registers.
    QCoro::Task<void> submit();
    // The recovery button (and Enter in the e-mail field while recovering).
    QCoro::Task<void> sendPasswordReset();
    // "Don't have an account? Sign up" / "Already have an account? Sign in".
    void toggleSignInMode();
    void showPasswordRecovery();
    void backToSignIn();
    void dismissNotice();

  signals:
    void changed();
    // After a failed request the e-mail field takes the focus again.
    void emailFocusRequested();
    // A submit refused what was typed: the complaints are shown again, and the first field in error
    // (the e-mail before the password) takes the focus.
    void fieldErrorsRaised(bool emailFirst);

  private:
    void setMode(Mode mode);
    void setLoading(bool loading);
    void fail(const QString& message);

    std::shared_ptr<SupabaseService> m_supabase;
    Config m_config;
    Mode m_mode = Mode::signIn;
    QString m_email;
    QString m_password;
    bool m_emailTouched = false;
    bool m_passwordTouched = false;
    bool m_loading = false;
    std::optional<Notice> m_notice;
};
