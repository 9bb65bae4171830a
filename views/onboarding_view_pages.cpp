// The five pages of the onboarding wizard.
#include "views/onboarding_view.h"

#include "i18n/locale_settings.h"
#include "i18n/native_language_name.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "ui/theme_applier.h"
#include "widgets/accessible_control.h"
#include "widgets/choice_card.h"
#include "widgets/circular_spinner.h"
#include "widgets/day_toggle.h"
#include "widgets/info_tile.h"
#include "widgets/roving_focus.h"
#include "widgets/screen_icon.h"
#include "widgets/time_tile.h"
#include "widgets/toggle_switch.h"
#include "widgets/transparent_scroll_area.h"

#include <QLocale>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A vertical list that scrolls inside its page; its items go into the returned layout.
TransparentScrollArea* scrollingList(QVBoxLayout*& items) {
    // The layout reaches the caller through the reference, so whatever pointer it held before is
    // overwritten; the builders pass a null one and add their widgets only after this call. Since
    // the layout is installed on the scrolled body, a widget added to it becomes a child of that
    // body at once, which makeCardGroup relies on.
    auto* scroll = new TransparentScrollArea;
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    items = new QVBoxLayout(body);
    items->setContentsMargins(0, 2, 6, 2);
    items->setSpacing(10);
    scroll->setContent(body);
    return scroll;
}

// A small bold caption over a group of controls; it belongs to no parent until the caller puts it
// into a layout.
QLabel* heading(const QString& text) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 700;"));
    return label;
}

QLabel* secondary(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    // The label is only tagged with its role here, and the style sheet below sets the size alone,
    // so no colour is fixed in this function.
    label->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    label->setStyleSheet(QStringLiteral("font-size: 13px;"));
    return label;
}

// One row of the role table. The texts are pointers to member functions, not strings, so the
// static table can be filled once and still give the right words after a change of language: each
// build calls them on the translations of that moment.
struct RoleCard {
    const char* id;
    ScreenIcon::Kind icon;
    QString (TranslationsOnboarding::*title)() const;
    QString (TranslationsOnboarding::*text)() const;
};

// As RoleCard, but its texts come from the preferences translations, and the key is the whole
// object name of the card, not a suffix.
struct StorageCard {
    DataStoragePreference mode;
    const char* key;
    ScreenIcon::Kind icon;
    QString (TranslationsPreferences::*title)() const;
    QString (TranslationsPreferences::*text)() const;
};

// The cards of one choice are one Tab stop, the chosen card first; the arrows move among them.
template <typename Value>
void makeCardGroup(const std::vector<std::pair<Value, ChoiceCard*>>& cards, const Value& chosen) {
    // Collects the cards in the order of the vector, which is the order the arrow keys follow. If
    // no value equals the chosen one, for example before a choice was made, the stop stays null
    // and is passed on as null.
    QList<QWidget*> items;
    QWidget* stop = nullptr;
    for (const auto& [value, card] : cards) {
        items << card;
        if (value == chosen)
            stop = card;
    }
    // An empty group has no front card to ask for its parent, so it is skipped. The cards must
    // already sit in a layout of a widget when this runs, because the group is attached to the
    // parent of the first one; that is why the builders call this after their loop.
    if (!items.isEmpty())
        RovingFocus::attach(items.front()->parentWidget(), items, stop);
}

} // namespace

// Prepares a title label for one page and records it in m_titles, replacing the label of an
// earlier build. The index is not checked against the size of the array, so it has to be a valid
// page number.
void OnboardingView::markPageTitle(int index, QLabel* title, const QString& subtitle) {
    title->setObjectName(QStringLiteral("onboarding.title.%1").arg(index));
    // A page reached by Continue or Back takes the focus on its title, which a screen reader then reads
    // with the subtitle; Tab goes on from there into the page.
    AccessibleRoles::setRole(title, QAccessible::Heading);
    title->setAccessibleDescription(subtitle);
    // ClickFocus leaves the title out of the Tab order, while code can still give it the focus
    // when its page comes up.
    title->setFocusPolicy(Qt::ClickFocus);
    title->setProperty(FocusRing::property, true); // seen where the keyboard is, not only heard
    m_titles[std::size_t(index)] = title;
}

// Wraps the content of a page in the common frame: title, subtitle, then the content. The page is
// returned without a parent, so the caller has to put it somewhere that owns it; all that is added
// to the layout here belongs to the page. Index 2, for example, gives the name "onboarding.page.2"
// and the title "onboarding.title.2".
QWidget* OnboardingView::pageFrame(int index, const QString& title, const QString& subtitle,
                                   QWidget* content) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("onboarding.page.%1").arg(index));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(32, 16, 32, 12);
    layout->setSpacing(6);
    auto* titleLabel = new QLabel(title);
    titleLabel->setWordWrap(true);
    markPageTitle(index, titleLabel, subtitle);
    titleLabel->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700;"));
    layout->addWidget(titleLabel);
    layout->addWidget(secondary(subtitle));
    layout->addSpacing(12);
    // With the only stretch factor in the layout, the content takes the height that is left over,
    // so a long list scrolls under a title that stays in place.
    layout->addWidget(content, 1);
    return page;
}

// Fills page 0 with a card for each supported language, named in that language itself, so a reader
// finds it whatever language is shown. The pairs are appended to m_languageCards and not reset
// here, so the vector has to be empty before a rebuild; otherwise the focus group would take in
// cards of the former pages.
QWidget* OnboardingView::buildLanguageStep() {
    const auto texts = t();
    QVBoxLayout* items = nullptr;
    TransparentScrollArea* list = scrollingList(items);
    items->setSpacing(8);
    for (AppLocale locale : AppLocale::values()) {
        auto* card = new ChoiceCard;
        card->setObjectName(QStringLiteral("onboarding.language.") + locale.languageCode());
        card->setTexts(nativeLanguageName(locale));
        // The click only reports the choice. No card is marked as selected in this builder; the
        // value stored beside each card is what lets its look be matched with the controller's
        // state.
        connect(card, &ChoiceCard::clicked, m_controller,
                [this, locale] { m_controller->chooseLocale(locale); });
        items->addWidget(card);
        m_languageCards.emplace_back(locale, card);
    }
    items->addStretch();
    makeCardGroup(m_languageCards, m_controller->currentLocale());
    return pageFrame(0, texts->onboarding.title_language(), texts->onboarding.subtitle_language(), list);
}

QWidget* OnboardingView::buildWelcomeStep() {
    using T = TranslationsOnboarding;
    // The id is both what the controller is told and the end of the object name: "designer"
    // becomes "onboarding.role_designer". Changing one therefore changes the stored answer as well
    // as the name by which the card is found.
    static const RoleCard roles[] = {
        {"developer", ScreenIcon::Kind::codeBrackets, &T::role_developer, &T::role_developer_desc},
        {"designer", ScreenIcon::Kind::palette, &T::role_designer, &T::role_designer_desc},
        {"product_manager", ScreenIcon::Kind::dashboard, &T::role_product_manager,
         &T::role_product_manager_desc},
        {"writer", ScreenIcon::Kind::notePen, &T::role_writer, &T::role_writer_desc},
        {"other", ScreenIcon::Kind::bubbleChart, &T::role_other, &T::role_other_desc},
    };
    const auto texts = t();
    QVBoxLayout* items = nullptr;
    TransparentScrollArea* list = scrollingList(items);
    for (const RoleCard& role : roles) {
        // Made a QString once, because the slot keeps its own copy and m_roleCards needs the same
        // type to compare with the controller's role.
        const QString id = QString::fromLatin1(role.id);
        auto* card = new ChoiceCard(role.icon);
        card->setObjectName(QStringLiteral("onboarding.role_") + id);
        // Calls the table's member functions on the current translations, which is where the
        // language of the card is decided.
        card->setTexts((texts->onboarding.*role.title)(), (texts->onboarding.*role.text)());
        connect(card, &ChoiceCard::clicked, m_controller, [this, id] { m_controller->selectRole(id); });
        items->addWidget(card);
        m_roleCards.emplace_back(id, card);
    }
    items->addStretch();
    makeCardGroup(m_roleCards, m_controller->role());
    return pageFrame(1, texts->onboarding.title_welcome(), texts->onboarding.subtitle_welcome(), list);
}

// Builds page 2 from two time tiles and seven day buttons. Only captions and names are set here;
// the times and the marked days are not, so the tiles and buttons are kept in members to be filled
// from the controller's state.
QWidget* OnboardingView::buildScheduleStep() {
    const auto texts = t();
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(heading(texts->onboarding.work_hours()));
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(14);
    m_startTile = new TimeTile;
    m_startTile->setObjectName(QStringLiteral("onboarding.start_time"));
    m_startTile->setCaption(texts->onboarding.start_time());
    m_endTile = new TimeTile;
    m_endTile->setObjectName(QStringLiteral("onboarding.end_time"));
    m_endTile->setCaption(texts->onboarding.end_time());
    // The flag tells pickTime which end of the working day is meant: true for the start, false for
    // the end.
    connect(m_startTile, &TimeTile::clicked, this, [this] { pickTime(true); });
    connect(m_endTile, &TimeTile::clicked, this, [this] { pickTime(false); });
    tiles->addWidget(m_startTile);
    tiles->addWidget(m_endTile);
    layout->addLayout(tiles);
    layout->addSpacing(18);

    layout->addWidget(heading(texts->onboarding.work_days()));
    auto* days = new QHBoxLayout;
    days->setSpacing(10);
    // Fixed letters, Sunday first, the same in every language.
    static const char* letters[] = {"S", "M", "T", "W", "T", "F", "S"};
    // Made from the language of the app and not from the system's locale, so the day names match
    // the rest of the page when the two differ.
    const QLocale locale(texts->meta().locale.languageCode());
    // The same number, 0 for Sunday, serves the letter, the object name, the slot in m_days and
    // the controller. Only the name lookup needs Qt's numbering: day 0 becomes 7, while 1 (Monday)
    // to 6 (Saturday) pass unchanged.
    for (int day = 0; day < 7; ++day) {
        // Told by the day's whole name in the language shown (Qt counts Monday 1 to Sunday 7).
        auto* toggle = new DayToggle(QString::fromLatin1(letters[day]),
                                     locale.standaloneDayName(day == 0 ? 7 : day, QLocale::LongFormat));
        toggle->setObjectName(QStringLiteral("onboarding.day.%1").arg(day));
        // The controller holds the state; the button only reports the tap.
        connect(toggle, &DayToggle::clicked, m_controller, [this, day] { m_controller->toggleWorkDay(day); });
        days->addWidget(toggle);
        m_days[day] = toggle;
    }
    days->addStretch();
    layout->addLayout(days);
    layout->addStretch();
    return pageFrame(2, texts->onboarding.title_schedule(), texts->onboarding.subtitle_schedule(), content);
}

// Stacks four things in one scrolling list: the accessibility state, the privacy guarantee, the
// analytics consent and the storage choice. Parts that change while the page is open are kept in
// members; the tiles and headings are plain locals that a rebuild replaces.
QWidget* OnboardingView::buildPrivacyStep() {
    using P = TranslationsPreferences;
    static const StorageCard modes[] = {
        {DataStoragePreference::offlineOnly, "preferences.storage_offline_title", ScreenIcon::Kind::laptop,
         &P::storage_offline_title, &P::storage_offline_desc},
        {DataStoragePreference::offlineWithBackup, "preferences.storage_backup_title",
         ScreenIcon::Kind::backup, &P::storage_backup_title, &P::storage_backup_desc},
        {DataStoragePreference::cloudSync, "preferences.storage_cloud_title", ScreenIcon::Kind::cloudCheck,
         &P::storage_cloud_title, &P::storage_cloud_desc},
    };
    const auto texts = t();
    QVBoxLayout* items = nullptr;
    TransparentScrollArea* list = scrollingList(items);

    auto* accessibility = new InfoTile(ScreenIcon::Kind::accessibility, QColor("#2f7df6"));
    accessibility->setObjectName(QStringLiteral("onboarding.permission_accessibility"));
    accessibility->setTexts(texts->onboarding.permission_accessibility(),
                            texts->onboarding.permission_accessibility_desc());
    items->addWidget(accessibility);

    // The row holds the spinner, icon, text and settings button side by side from the start. Which
    // of them is visible, and what the text says, is not decided here.
    auto* status = new QWidget;
    status->setObjectName(QStringLiteral("onboarding.accessibility_status"));
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(4, 0, 0, 0);
    statusRow->setSpacing(8);
    m_accessibilitySpinner = new CircularSpinner;
    m_accessibilitySpinner->setFixedSize(18, 18);
    m_accessibilitySpinner->setStrokeWidth(2);
    m_accessibilitySpinner->setColor(palette().color(QPalette::Highlight));
    m_accessibilityIcon = new QLabel;
    m_accessibilityText = new QLabel;
    m_accessibilityText->setStyleSheet(QStringLiteral("font-size: 13px;"));
    m_openSettings = new QPushButton(texts->onboarding.accessibility_open_settings());
    m_openSettings->setObjectName(QStringLiteral("onboarding.accessibility_open_settings"));
    m_openSettings->setFlat(true);
    m_openSettings->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: palette(highlight); "
                       "padding: 2px 6px; font-size: 13px; }"));
    // Reading the foreground window needs no permission here, so there is no settings page to open.
    m_recheck = new QToolButton;
    m_recheck->setObjectName(QStringLiteral("onboarding.accessibility_recheck"));
    m_recheck->setToolTip(texts->onboarding.accessibility_recheck());
    // The button shows an icon and no text, so a screen reader needs the name set explicitly.
    m_recheck->setAccessibleName(texts->onboarding.accessibility_recheck());
    m_recheck->setAutoRaise(true);
    m_recheck->setCursor(Qt::PointingHandCursor);
    // The pixmap is painted in the highlight colour and for the pixel ratio of this moment. It
    // does not follow a later change of look by itself; the pages have to be built again.
    m_recheck->setIcon(QIcon(ScreenIcon::pixmap(
        ScreenIcon::Kind::refresh, palette().color(QPalette::Highlight), 18, devicePixelRatioF())));
    connect(m_recheck, &QToolButton::clicked, m_controller, [this] {
        // The check is asynchronous and a click handler cannot wait for it, so it is started and
        // left to run on its own.
        fireAndForget(m_controller->checkAccessibilityPermission(), OnboardingController::kTag);
    });
    statusRow->addWidget(m_accessibilitySpinner);
    statusRow->addWidget(m_accessibilityIcon);
    statusRow->addWidget(m_accessibilityText);
    statusRow->addWidget(m_openSettings);
    statusRow->addStretch();
    statusRow->addWidget(m_recheck);
    items->addWidget(status);

    auto* guarantee = new InfoTile(ScreenIcon::Kind::shield, QColor("#22a55a"));
    guarantee->setObjectName(QStringLiteral("onboarding.privacy_guarantee"));
    guarantee->setTexts(texts->onboarding.privacy_guarantee(), texts->onboarding.privacy_guarantee_desc());
    items->addWidget(guarantee);

    auto* consentRow = new QWidget;
    auto* consentLayout = new QHBoxLayout(consentRow);
    consentLayout->setContentsMargins(14, 6, 4, 6);
    consentLayout->setSpacing(12);
    auto* insights = new QLabel;
    insights->setPixmap(ScreenIcon::pixmap(ScreenIcon::Kind::insights, palette().color(QPalette::Highlight),
                                           22, devicePixelRatioF()));
    auto* consentTexts = new QVBoxLayout;
    consentTexts->setSpacing(3);
    auto* consentTitle = new QLabel(texts->onboarding.analytics_consent_title());
    consentTitle->setStyleSheet(QStringLiteral("font-weight: 600;"));
    consentTexts->addWidget(consentTitle);
    consentTexts->addWidget(secondary(texts->onboarding.analytics_consent_desc()));
    m_consent = new ToggleSwitch;
    m_consent->setObjectName(QStringLiteral("onboarding.analytics_consent_title"));
    // The visible title and description are separate labels beside the switch, so these two
    // properties are what ties the words to the control itself.
    m_consent->setAccessibleName(texts->onboarding.analytics_consent_title());
    m_consent->setAccessibleDescription(texts->onboarding.analytics_consent_desc());
    connect(m_consent, &ToggleSwitch::toggled, m_controller,
            [this](bool on) { m_controller->setAnalyticsConsent(on); });
    consentLayout->addWidget(insights, 0, Qt::AlignTop);
    // The texts take the spare width, which keeps the switch at the right edge and leaves the
    // description room to wrap.
    consentLayout->addLayout(consentTexts, 1);
    consentLayout->addWidget(m_consent, 0, Qt::AlignVCenter);
    items->addWidget(consentRow);

    items->addSpacing(8);
    auto* storageTitle = new QLabel(texts->onboarding.title_data_prefs());
    storageTitle->setWordWrap(true);
    storageTitle->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700;"));
    items->addWidget(storageTitle);
    items->addWidget(secondary(texts->onboarding.subtitle_data_prefs()));
    for (const StorageCard& mode : modes) {
        auto* card = new ChoiceCard(mode.icon);
        card->setObjectName(QString::fromLatin1(mode.key));
        card->setTexts((texts->preferences.*mode.title)(), (texts->preferences.*mode.text)());
        // A copy, so that the slot carries the value itself and not a reference to the loop's
        // table row.
        const DataStoragePreference value = mode.mode;
        connect(card, &ChoiceCard::clicked, m_controller,
                [this, value] { m_controller->selectStorageMode(value); });
        items->addWidget(card);
        m_storageCards.emplace_back(value, card);
    }
    items->addStretch();
    // The list body is the parent of the other rows too, but only the storage cards are passed as
    // items, so the recheck button and the consent switch stay outside the arrow-key group.
    makeCardGroup(m_storageCards, m_controller->storageMode());
    return pageFrame(3, texts->onboarding.title_privacy(), texts->onboarding.subtitle_privacy(), list);
}

// Builds the closing page without pageFrame, because everything is centred and nothing scrolls. It
// therefore has to set the page name and register the title by itself. The 4 in the name and
// kLastPage below must stand for the same page.
QWidget* OnboardingView::buildSuccessStep() {
    const auto texts = t();
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("onboarding.page.4"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(48, 24, 48, 24);
    layout->setSpacing(14);
    // This stretch and the one at the end share the spare height equally, which centres the block
    // vertically.
    layout->addStretch();
    auto* check = new QLabel;
    check->setPixmap(
        ScreenIcon::pixmap(ScreenIcon::Kind::checkCircleFilled, QColor("#22a55a"), 96, devicePixelRatioF()));
    check->setAlignment(Qt::AlignCenter);
    layout->addWidget(check);
    auto* title = new QLabel(texts->onboarding.title_done());
    markPageTitle(OnboardingController::kLastPage, title, texts->onboarding.subtitle_done());
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: 700;"));
    layout->addWidget(title);
    auto* subtitle = secondary(texts->onboarding.subtitle_done());
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(subtitle);
    layout->addStretch();
    return page;
}
