#pragma once

#include "platform/providers/provider_container.h"
#include "services/auth/account_change_handler.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QStackedLayout;
class TranslationProvider;

// The root of the window: owns the provider graph, keeps the long-lived services alive, follows the
// cloud account (the account listener) and shows the screen that fits it: a spinner while the account
// state loads, the error screen when it failed, sign-in when signed out, else onboarding or the
// dashboard by the onboarding flag.
class RootView : public QWidget {
  public:
    enum class Screen { loading, error, auth, onboarding, dashboard };

    // How the screens and the account listener are built; production wiring and tests differ here.
    struct Wiring {
        // Starts the long-lived services by listening to their providers; the subscriptions live with the view.
        std::function<std::vector<ProviderSubscription>(ProviderContainer&)> keepAlive;
        // The account listener's services; without it account changes only switch screens.
        std::function<AccountChangeHandler::Dependencies(ProviderContainer&)> accountDependencies;
        std::function<QWidget*(ProviderContainer&)> auth;
        std::function<QWidget*(ProviderContainer&)> onboarding;
        std::function<QWidget*(ProviderContainer&)> dashboard;
        // A theme or language change: brings a living screen up to date; false asks for a new screen.
        std::function<bool(ProviderContainer&, QWidget* screen, Screen kind)> updateScreen;
        // Applies the look of the theme state (also called once at start). `themeChanged` is the root
        // view's own theme update, for a look that changes later with no change of state (the
        // system's light or dark answer arriving); it does nothing once the view is gone.
        std::function<void(ProviderContainer&, std::function<void()> themeChanged)> applyTheme;
    };

    RootView(std::unique_ptr<ProviderContainer> container, Wiring wiring, QWidget* parent = nullptr);
    ~RootView() override;

    ProviderContainer& container() { return *m_container; }
    // Follows the translations the screens read: each update of the provider, also the late arrival
    // of a language's texts after the switch, brings the shown screen up to date, and the toolkit's
    // own locale (dates, numbers, its dialogs) follows the language.
    void followTranslations(TranslationProvider* provider);
    Screen screen() const { return m_screen; }
    QWidget* currentScreen() const { return m_current; }

  private:
    void chooseScreen(bool rebuild);
    void applyTheme();
    // A new look: fades from the old one, applies the new one and restyles the shown screen.
    void updateTheme();
    // Asks for updateTheme on the next turn; asks made before then become one.
    void scheduleThemeUpdate();
    void showScreen(Screen kind, QWidget* widget);
    QWidget* errorScreen(const QString& text);
    QWidget* loadingScreen();

    std::unique_ptr<ProviderContainer> m_container;
    Wiring m_wiring;
    std::unique_ptr<AccountChangeHandler> m_accountHandler;
    std::vector<ProviderSubscription> m_subscriptions;
    std::vector<ProviderSubscription> m_keepAlive;
    QStackedLayout* m_stack = nullptr;
    QPointer<QWidget> m_current;
    Screen m_screen = Screen::loading;
    bool m_watchingOnboarding = false;
    bool m_themeUpdatePending = false;
};
