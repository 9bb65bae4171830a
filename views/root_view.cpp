#include "views/root_view.h"

#include "i18n/translation_provider.h"
#include "platform/log/app_logger.h"
#include "providers/service_providers.h"
#include "providers/settings_providers.h"
#include "widgets/circular_spinner.h"
#include "widgets/fading_snapshot.h"
#include "widgets/focus_spot.h"

#include <QApplication>
#include <QLabel>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kRootViewTag = QStringLiteral("Main");

} // namespace

RootView::RootView(std::unique_ptr<ProviderContainer> container, Wiring wiring, QWidget* parent)
    : QWidget(parent), m_container(std::move(container)), m_wiring(std::move(wiring)) {
    setObjectName(QStringLiteral("rootView"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    // The background services first: the tray, the agent server, the coordinators, the usage report.
    if (m_wiring.keepAlive)
        m_keepAlive = m_wiring.keepAlive(*m_container);
    if (m_wiring.accountDependencies)
        m_accountHandler = std::make_unique<AccountChangeHandler>(m_wiring.accountDependencies(*m_container));

    applyTheme();
    m_subscriptions.push_back(
        m_container->listen(themeStateProvider, [this](const std::optional<DesktopThemeState>&,
                                                       const DesktopThemeState&) { scheduleThemeUpdate(); }));
    m_subscriptions.push_back(
        m_container->listen(localeStateProvider, [this](const std::optional<QString>&, const QString&) {
            applyTheme(); // the fallback faces follow the language
            chooseScreen(true);
        }));
    m_subscriptions.push_back(m_container->listen(
        authStateProvider,
        [this](const std::optional<AsyncValue<AuthState>>&, const AsyncValue<AuthState>& next) {
            // Only values with data reach the account listener; loading and failures only change the screen.
            if (m_accountHandler && !next.isLoading() && !next.hasError() && next.hasValue())
                m_accountHandler->onAuthState(*next.valueOrNull());
            chooseScreen(false);
        },
        true));
    chooseScreen(false);
}

void RootView::followTranslations(TranslationProvider* provider) {
    if (!provider)
        return;
    const auto applyLocale = [this](const QLocale& locale) {
        QLocale::setDefault(locale);
        setLocale(locale);
    };
    applyLocale(provider->toolkitLocale());
    connect(provider, &TranslationProvider::translationsChanged, this,
            [this, applyLocale, source = QPointer<TranslationProvider>(provider)] {
                if (source)
                    applyLocale(source->toolkitLocale());
                chooseScreen(true);
            });
}

void RootView::applyTheme() {
    if (!m_wiring.applyTheme)
        return;
    m_wiring.applyTheme(*m_container, [view = QPointer<RootView>(this)] {
        if (view)
            view->scheduleThemeUpdate();
    });
}

void RootView::scheduleThemeUpdate() {
    // A new look replaces the application's style sheet and restyles every widget. Done inside the
    // handler that asked for it (a choice box's key press, say), it pulls the style from under the
    // widget still handling its event; on a later turn it is safe, and quick changes become one.
    if (m_themeUpdatePending)
        return;
    m_themeUpdatePending = true;
    QTimer::singleShot(0, this, [this] {
        m_themeUpdatePending = false;
        updateTheme();
    });
}

void RootView::updateTheme() {
    const auto change = [this] {
        applyTheme();
        chooseScreen(true);
    };
    // The old look, faded out over the new one: a 200 ms theme change whose frames blend two pictures.
    if (isVisible() && width() > 0 && height() > 0)
        FadingSnapshot::fadeOver(this, change);
    else
        change();
}

RootView::~RootView() {
    // Screens and listeners reach into the container: they go first.
    m_subscriptions.clear();
    m_accountHandler.reset();
    // Every screen, also one still waiting for its deferred delete, reaches into the container.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    m_keepAlive.clear();
}

void RootView::chooseScreen(bool rebuild) {
    const AsyncValue<AuthState> auth = m_container->read(authStateProvider);
    Screen kind = Screen::loading;
    QString errorText;
    if (auth.hasError() && !auth.isLoading()) {
        kind = Screen::error;
        errorText = auth.errorText();
    } else if (!auth.hasValue()) {
        kind = auth.hasError() ? Screen::error : Screen::loading;
        errorText = auth.errorText();
    } else if (!auth.valueOrNull()->session) {
        kind = Screen::auth;
    } else {
        if (!m_watchingOnboarding) {
            m_watchingOnboarding = true;
            // Watched from the first session on: finishing the onboarding switches to the dashboard.
            m_subscriptions.push_back(m_container->listen(
                onboardingCompletedProvider,
                [this](const std::optional<bool>&, const bool&) { chooseScreen(false); }));
        }
        kind = m_container->read(onboardingCompletedProvider) ? Screen::dashboard : Screen::onboarding;
    }

    if (m_current && kind == m_screen) {
        if (!rebuild)
            return;
        if (m_wiring.updateScreen && m_wiring.updateScreen(*m_container, m_current, kind))
            return;
        if (kind == Screen::loading || kind == Screen::error)
            return;
    }

    QWidget* widget = nullptr;
    switch (kind) {
    case Screen::loading:
        widget = loadingScreen();
        break;
    case Screen::error:
        widget = errorScreen(errorText);
        break;
    case Screen::auth:
        widget = m_wiring.auth ? m_wiring.auth(*m_container) : nullptr;
        break;
    case Screen::onboarding:
        widget = m_wiring.onboarding ? m_wiring.onboarding(*m_container) : nullptr;
        break;
    case Screen::dashboard:
        widget = m_wiring.dashboard ? m_wiring.dashboard(*m_container) : nullptr;
        break;
    }
    if (!widget)
        widget = new QWidget;
    showScreen(kind, widget);
}

void RootView::showScreen(Screen kind, QWidget* widget) {
    QPointer<QWidget> old = m_current;
    // The keyboard moves on with the screens (the last onboarding page leads to the dashboard).
    QWidget* focus = QApplication::focusWidget();
    const bool focusMoves = !focus || (old && old->isAncestorOf(focus)) || focus == old;
    m_stack->addWidget(widget);
    m_stack->setCurrentWidget(widget);
    if (focusMoves && isVisible())
        focusFirstStop(widget);
    m_current = widget;
    m_screen = kind;
    if (old) {
        m_stack->removeWidget(old);
        old->hide();
        // Later: the change may come from inside the old screen's own handler.
        old->deleteLater();
    }
    AppLogger::debug(kRootViewTag, QStringLiteral("Showing screen %1").arg(static_cast<int>(kind)));
}

QWidget* RootView::loadingScreen() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("root.loading"));
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    auto* spinner = new CircularSpinner(page);
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    layout->addStretch();
    return page;
}

QWidget* RootView::errorScreen(const QString& text) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("root.error"));
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    auto* icon = new QLabel(page);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
    layout->addWidget(icon, 0, Qt::AlignCenter);
    auto* title = new QLabel(QStringLiteral("Initialization Error"), page);
    title->setObjectName(QStringLiteral("root.error.title"));
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    title->setFont(font);
    layout->addWidget(title, 0, Qt::AlignCenter);
    auto* body = new QLabel(text, page);
    body->setObjectName(QStringLiteral("root.error.text"));
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    layout->addWidget(body, 0, Qt::AlignCenter);
    layout->addStretch();
    return page;
}
