#include "services/auth/email_auth_form.h"

#include "platform/cloud/cloud_errors.h"
#include "platform/log/app_logger.h"
#include "services/repository/supabase_service.h"

#include <QPointer>
#include <QRegularExpression>

EmailAuthForm::EmailAuthForm(std::shared_ptr<SupabaseService> supabase, Config config, QObject* parent)
    : QObject(parent), m_supabase(std::move(supabase)), m_config(std::move(config)) {}

bool EmailAuthForm::isValidEmail(const QString& email) {
    // The usual form of an address: a local part, "@", and a domain of at least two labels.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+$)"));
    return pattern.match(email.trimmed()).hasMatch();
}

std::optional<QString> EmailAuthForm::passwordProblem() const {
    if (!m_config.validatePassword)
        return std::nullopt;
    // The rules judge the text that would be sent.
    return m_config.validatePassword(passwordToSend());
}

std::optional<QString> EmailAuthForm::emailError() const {
    if (!m_emailTouched || isValidEmail(m_email))
        return std::nullopt;
    return Texts::emailInvalid;
}

std::optional<QString> EmailAuthForm::passwordError() const {
    if (!m_passwordTouched || m_mode == Mode::recover)
        return std::nullopt;
    return passwordProblem();
}

void EmailAuthForm::setEmail(const QString& email) {
    if (email == m_email && m_emailTouched)
        return;
    m_email = email;
    m_emailTouched = true;
    emit changed();
}

void EmailAuthForm::setPassword(const QString& password) {
    if (password == m_password && m_passwordTouched)
        return;
    m_password = password;
    m_passwordTouched = true;
    emit changed();
}

void EmailAuthForm::setMode(Mode mode) {
    m_mode = mode;
    m_notice.reset();
    emit changed();
}

void EmailAuthForm::setLoading(bool loading) {
    m_loading = loading;
    emit changed();
}

void EmailAuthForm::fail(const QString& message) {
    m_notice = Notice{message, true};
    m_loading = false;
    emit changed();
    emit emailFocusRequested();
}

void EmailAuthForm::toggleSignInMode() {
    if (m_mode == Mode::recover)
        return;
    setMode(m_mode == Mode::signIn ? Mode::signUp : Mode::signIn);
    if (m_config.onModeSwitched)
        m_config.onModeSwitched(m_mode == Mode::signIn);
}

void EmailAuthForm::showPasswordRecovery() {
    if (m_mode == Mode::signIn)
        setMode(Mode::recover);
}

void EmailAuthForm::backToSignIn() {
    if (m_mode == Mode::recover)
        setMode(Mode::signIn);
}

void EmailAuthForm::dismissNotice() {
    if (!m_notice)
        return;
    m_notice.reset();
    emit changed();
}

QCoro::Task<void> EmailAuthForm::submit() {
    if (m_loading || m_mode == Mode::recover)
        co_return;
    m_emailTouched = true;
    m_passwordTouched = true;
    if (!isValidEmail(m_email) || passwordProblem()) {
        emit changed();
        emit fieldErrorsRaised(!isValidEmail(m_email));
        co_return;
    }
    // Everything needed after the wait: the screen may be replaced meanwhile (a new user
    // signed in), and the registration's completion must still run then.
    const bool registering = m_mode == Mode::signUp;
    const auto supabase = m_supabase;
    const QString email = emailToSend();
    const QString password = passwordToSend();
    const QString redirectTo = m_config.redirectTo;
    const auto onSignUpComplete = m_config.onSignUpComplete;
    const QString unexpected = Texts::unexpectedError + QStringLiteral(": ");
    QPointer<EmailAuthForm> self(this);
    m_notice.reset();
    setLoading(true);

    std::optional<QString> failure;
    std::optional<SignUpResult> registered;
    try {
        if (registering)
            registered = co_await supabase->signUp(email, password, redirectTo);
        else
            co_await supabase->signInWithPassword(email, password);
    } catch (const CloudAuthError& e) {
        failure = QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        failure = unexpected + ErrorInfo::fromException(e).userMessage;
    }
    if (registered && onSignUpComplete)
        onSignUpComplete(*registered);
    if (!self)
        co_return;
    if (failure)
        self->fail(*failure);
    else
        self->setLoading(false);
}

QCoro::Task<void> EmailAuthForm::sendPasswordReset() {
    if (m_loading || m_mode != Mode::recover)
        co_return;
    m_emailTouched = true;
    if (!isValidEmail(m_email)) {
        emit changed();
        co_return;
    }
    const auto supabase = m_supabase;
    const QString email = emailToSend();
    const QString redirectTo = m_config.redirectTo;
    QPointer<EmailAuthForm> self(this);
    m_notice.reset();
    setLoading(true);

    bool sent = false;
    try {
        co_await supabase->resetPasswordForEmail(email, redirectTo);
        sent = true;
    } catch (const std::exception& e) {
        // The form shows nothing for a refused reset request.
        AppLogger::warning(QStringLiteral("AuthView"), QStringLiteral("Password reset request failed"),
                           ErrorInfo::fromException(e));
    }
    if (!self)
        co_return;
    self->m_loading = false;
    if (sent) {
        self->setMode(Mode::signIn);
        self->m_notice = Notice{Texts::resetSent, false};
    }
    emit self->changed();
}
