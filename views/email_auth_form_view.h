#pragma once

#include <QWidget>

class CircularSpinner;
class EmailAuthForm;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The widgets of the e-mail and password form, drawn from an EmailAuthForm. Object names:
// "emailLabel", "emailField", "emailError", "passwordLabel", "passwordField", "passwordError", "submitButton",
// "forgotPasswordButton", "toggleSignInButton", "sendResetButton", "backToSignInButton",
// "authNotice" with its "authNoticeOk".
class EmailAuthFormView : public QWidget {
    Q_OBJECT
  public:
    explicit EmailAuthFormView(EmailAuthForm* form, QWidget* parent = nullptr);

    // Draws the form's state again (after a change of it or of the language).
    void refresh();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QPushButton* linkButton(const char* objectName);

    EmailAuthForm* m_form;
    QLineEdit* m_email = nullptr;
    QLabel* m_emailError = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QLabel* m_passwordError = nullptr;
    QPushButton* m_submit = nullptr;
    CircularSpinner* m_submitSpinner = nullptr;
    QPushButton* m_forgot = nullptr;
    QPushButton* m_toggle = nullptr;
    QPushButton* m_sendReset = nullptr;
    CircularSpinner* m_resetSpinner = nullptr;
    QPushButton* m_back = nullptr;
    QFrame* m_notice = nullptr;
    QLabel* m_noticeText = nullptr;
    QPushButton* m_noticeOk = nullptr;
    bool m_focusedOnce = false;
};
