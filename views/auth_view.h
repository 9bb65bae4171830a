#pragma once

#include "controllers/auth_controller.h"

#include <QWidget>

class CardBackdrop;
class EmailAuthFormView;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

// The sign-in and sign-up screen: a card with the logo, the e-mail form, the agreement line
// while registering and the Google button, and the language menu in the top-right corner.
// Object names are the text keys of the parts ("auth.title", "auth.signup_agreement",
// "auth.or_continue", "auth.google_btn", "auth.language_tooltip" for the language menu, whose
// entries are "auth.language.<code>"), and those of EmailAuthFormView.
class AuthView : public QWidget {
    Q_OBJECT
  public:
    explicit AuthView(AuthController::Dependencies dependencies, QWidget* parent = nullptr);

    AuthController* controller() const { return m_controller; }
    // Texts and icons again, in the current language and look; what was typed and the mode stay.
    void retranslate();

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void updateMode();
    void layoutOverlay();

    AuthController* m_controller;
    CardBackdrop* m_backdrop = nullptr;
    QLabel* m_logo = nullptr;
    QLabel* m_title = nullptr;
    EmailAuthFormView* m_form = nullptr;
    QLabel* m_agreement = nullptr;
    QLabel* m_orContinue = nullptr;
    QPushButton* m_google = nullptr;
    QToolButton* m_language = nullptr;
    QMenu* m_languageMenu = nullptr;
};
