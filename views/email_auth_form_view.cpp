#include "views/email_auth_form_view.h"

#include "platform/async/fire_and_forget.h"
#include "services/auth/email_auth_form.h"
#include "ui/dialog_frame.h"
#include "ui/theme_applier.h"
#include "widgets/accessible_control.h"
#include "widgets/circular_spinner.h"
#include "widgets/screen_icon.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kEmailAuthFormViewTag = QStringLiteral("AuthView");

QLabel* errorLabel(QWidget* parent, const char* objectName, int lines) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setProperty(ThemeRole::property, QByteArray(ThemeRole::errorText));
    label->setStyleSheet(QStringLiteral("font-size: 12px; padding-left: 4px;"));
    // Its place is kept while it is empty: a complaint that appears while the user types never moves
    // the fields and the button below it.
    reserveErrorLine(label, lines);
    label->hide();
    return label;
}

void withIcon(QLineEdit* field, ScreenIcon::Kind kind) {
    const QColor colour = field->palette().color(QPalette::PlaceholderText);
    field->addAction(QIcon(ScreenIcon::pixmap(kind, colour, 18, field->devicePixelRatioF())),
                     QLineEdit::LeadingPosition);
    AccessibleRoles::nameFieldButtons(field, QString());
}

// The field's label, shown above it: the field is known by it (its buddy), as a screen reader reads it.
QLabel* fieldLabel(QWidget* parent, const char* name, const QString& text, QLineEdit* field) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 600; padding-left: 4px;"));
    label->setBuddy(field);
    return label;
}

} // namespace

EmailAuthFormView::EmailAuthFormView(EmailAuthForm* form, QWidget* parent) : QWidget(parent), m_form(form) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    m_email = new QLineEdit(this);
    m_email->setObjectName(QStringLiteral("emailField"));
    auto* emailLabel = fieldLabel(this, "emailLabel", EmailAuthForm::Texts::emailLabel, m_email);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    withIcon(m_email, ScreenIcon::Kind::envelope);
    m_emailError = errorLabel(this, "emailError", 1);

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_passwordLabel = fieldLabel(this, "passwordLabel", EmailAuthForm::Texts::passwordLabel, m_password);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    withIcon(m_password, ScreenIcon::Kind::padlock);
    m_passwordError = errorLabel(this, "passwordError", 2); // the rules of a new password are longer

    m_submit = new QPushButton(this);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_submit->setMinimumHeight(44);
    m_submitSpinner = addButtonSpinner(m_submit);
    m_sendReset = new QPushButton(this);
    m_sendReset->setObjectName(QStringLiteral("sendResetButton"));
    m_sendReset->setMinimumHeight(44);
    m_resetSpinner = addButtonSpinner(m_sendReset);

    m_forgot = linkButton("forgotPasswordButton");
    m_forgot->setText(EmailAuthForm::Texts::forgotPassword);
    m_toggle = linkButton("toggleSignInButton");
    m_back = linkButton("backToSignInButton");
    m_back->setText(EmailAuthForm::Texts::backToSignIn);

    m_notice = new QFrame(this);
    m_notice->setObjectName(QStringLiteral("authNotice"));
    auto* noticeRow = new QHBoxLayout(m_notice);
    noticeRow->setContentsMargins(12, 8, 8, 8);
    m_noticeText = new QLabel(m_notice);
    m_noticeText->setWordWrap(true);
    m_noticeOk = new QPushButton(EmailAuthForm::Texts::ok, m_notice);
    m_noticeOk->setObjectName(QStringLiteral("authNoticeOk"));
    m_noticeOk->setFlat(true);
    m_noticeOk->setCursor(Qt::PointingHandCursor);
    m_noticeOk->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: palette(highlight); "
                       "font-weight: 600; padding: 4px 10px; }"));
    noticeRow->addWidget(m_noticeText, 1);
    noticeRow->addWidget(m_noticeOk, 0, Qt::AlignVCenter);
    m_notice->hide();

    layout->addWidget(emailLabel);
    layout->addWidget(m_email);
    layout->addWidget(m_emailError);
    layout->addSpacing(6);
    layout->addWidget(m_passwordLabel);
    layout->addWidget(m_password);
    layout->addWidget(m_passwordError);
    layout->addSpacing(10);
    layout->addWidget(m_submit);
    layout->addWidget(m_sendReset);
    layout->addSpacing(4);
    layout->addWidget(m_forgot, 0, Qt::AlignHCenter);
    layout->addWidget(m_toggle, 0, Qt::AlignHCenter);
    layout->addWidget(m_back, 0, Qt::AlignHCenter);
    layout->addWidget(m_notice);

    connect(m_email, &QLineEdit::textEdited, m_form, &EmailAuthForm::setEmail);
    connect(m_password, &QLineEdit::textEdited, m_form, &EmailAuthForm::setPassword);
    connect(m_password, &QLineEdit::returnPressed, this,
            [this] { fireAndForget(m_form->submit(), kEmailAuthFormViewTag); });
    connect(m_email, &QLineEdit::returnPressed, this, [this] {
        if (m_form->mode() == EmailAuthForm::Mode::recover)
            fireAndForget(m_form->sendPasswordReset(), kEmailAuthFormViewTag);
        else
            m_password->setFocus();
    });
    connect(m_submit, &QPushButton::clicked, this,
            [this] { fireAndForget(m_form->submit(), kEmailAuthFormViewTag); });
    connect(m_sendReset, &QPushButton::clicked, this,
            [this] { fireAndForget(m_form->sendPasswordReset(), kEmailAuthFormViewTag); });
    // The link pressed goes with the mode it led from: the keyboard goes on at the e-mail field, the
    // first of the form it led to, never at whatever comes after the link.
    // (before the link hides, so that the focus never passes anywhere else on the way).
    connect(m_forgot, &QPushButton::clicked, this, [this] {
        m_email->setFocus(Qt::OtherFocusReason);
        m_form->showPasswordRecovery();
    });
    connect(m_toggle, &QPushButton::clicked, m_form, &EmailAuthForm::toggleSignInMode);
    connect(m_back, &QPushButton::clicked, this, [this] {
        m_email->setFocus(Qt::OtherFocusReason);
        m_form->backToSignIn();
    });
    connect(m_noticeOk, &QPushButton::clicked, m_form, &EmailAuthForm::dismissNotice);
    connect(m_form, &EmailAuthForm::changed, this, &EmailAuthFormView::refresh);
    connect(m_form, &EmailAuthForm::emailFocusRequested, this, [this] { m_email->setFocus(); });
    connect(m_form, &EmailAuthForm::fieldErrorsRaised, this, [this](bool emailFirst) {
        // The field in error is read with its complaint as it takes the focus; the lines are alerts too.
        (emailFirst ? m_email : m_password)->setFocus(Qt::OtherFocusReason);
        for (QLabel* line : {m_emailError, m_passwordError})
            raiseFieldError(line);
    });
    refresh();
}

QPushButton* EmailAuthFormView::linkButton(const char* objectName) {
    auto* button = new QPushButton(this);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: palette(highlight); border: none; "
                       "padding: 4px 6px; font-size: 13px; font-weight: 500; }"
                       "QPushButton:hover { text-decoration: underline; }"
                       "QPushButton:focus { border: 2px solid palette(highlight); border-radius: 6px; padding: 2px 4px; }"));
    return button;
}

void EmailAuthFormView::refresh() {
    using Mode = EmailAuthForm::Mode;
    const Mode mode = m_form->mode();
    const bool recovering = mode == Mode::recover;
    const bool loading = m_form->isLoading();

    if (m_email->text() != m_form->email())
        m_email->setText(m_form->email());
    const auto& notice = m_form->notice();
    // A refusal of the sign-in ("Invalid login credentials") belongs to the fields that were refused;
    // a field's own complaint comes first.
    const QString refusal = notice && notice->isError ? notice->text : QString();
    const QString emailError = m_form->emailError().value_or(QString());
    const QString passwordError = recovering ? QString() : m_form->passwordError().value_or(QString());
    showFieldError(m_emailError, emailError, {});
    showFieldError(m_passwordError, passwordError, {});
    showFieldError(m_noticeText, notice ? notice->text : QString(), {});
    for (const auto& [field, text] : {std::pair{m_email, emailError.isEmpty() ? refusal : emailError},
                                      std::pair{m_password, passwordError.isEmpty() ? refusal : passwordError}})
        if (field->accessibleDescription() != text)
            field->setAccessibleDescription(text);
    m_password->setVisible(!recovering);
    m_passwordLabel->setVisible(!recovering);

    m_submit->setVisible(!recovering);
    setButtonBusy(m_submit, m_submitSpinner, m_form->mainButtonText(), loading && !recovering);
    m_sendReset->setVisible(recovering);
    setButtonBusy(m_sendReset, m_resetSpinner, EmailAuthForm::Texts::sendReset, loading && recovering);

    m_forgot->setVisible(mode == Mode::signIn);
    m_toggle->setText(m_form->modeSwitchText());
    m_toggle->setVisible(!recovering);
    m_back->setVisible(recovering);

    m_notice->setVisible(notice.has_value());
    if (notice) {
        m_noticeOk->setVisible(notice->isError);
        const QString sheet =
            notice->isError
                ? QStringLiteral("QFrame#authNotice { background: rgba(220, 53, 69, 0.12); border: 1px solid "
                                 "rgba(220, 53, 69, 0.45); border-radius: 10px; } QLabel { color: #d93847; }")
                : QStringLiteral(
                      "QFrame#authNotice { background: rgba(40, 167, 69, 0.12); border: 1px solid "
                      "rgba(40, 167, 69, 0.45); border-radius: 10px; } QLabel { color: #1f9d55; }");
        // Setting a style sheet restyles the whole notice, and refresh runs on every keystroke.
        if (m_notice->styleSheet() != sheet)
            m_notice->setStyleSheet(sheet);
    }
}

void EmailAuthFormView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        m_email->setFocus();
    }
}
