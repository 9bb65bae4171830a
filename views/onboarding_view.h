#pragma once

#include "controllers/onboarding_controller.h"

#include <QLocale>
#include <QTime>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class ChoiceCard;
class CircularSpinner;
class DayToggle;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QToolButton;
class SegmentedProgressBar;
class TimeTile;
class ToggleSwitch;

// The first-run wizard: a progress bar, five pages side by side that only Continue and Back
// move (no swiping), and the action bar. Object names are the text keys of the parts: the
// buttons "onboarding.next", "onboarding.back", "onboarding.finish_btn"; the role cards
// "onboarding.role_<role>"; the storage cards "preferences.storage_offline_title",
// "preferences.storage_backup_title", "preferences.storage_cloud_title"; the time tiles
// "onboarding.start_time", "onboarding.end_time"; the consent switch
// "onboarding.analytics_consent_title"; "onboarding.accessibility_recheck" and
// "onboarding.accessibility_open_settings". Others: "onboarding.language.<code>",
// "onboarding.day.<0-6>" (0 = Sunday), "onboarding.progress", "onboarding.page.<0-4>".
class OnboardingView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kCardWidth = 600;
    static constexpr int kCardHeight = 560;
    static constexpr int kPageAnimationMs = 400;

    // Asks for a time of day in the convention of `locale` without waiting for the answer: `chosen`
    // runs once a time is picked, never when the picker is dismissed or goes with `parent`.
    using TimePicker = std::function<void(QWidget* parent, QTime initial, const QString& title,
                                          const QLocale& locale, std::function<void(QTime)> chosen)>;

    explicit OnboardingView(OnboardingController::Dependencies dependencies, TimePicker picker = {},
                            QWidget* parent = nullptr);

    OnboardingController* controller() const { return m_controller; }
    // The pages again, in the current language and look; the answers and the page stay.
    void retranslate() { rebuildPages(); }
    // Ends a running page animation at once (screenshots, tests).
    void finishAnimations();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Builders of the pages and the frame (onboarding_view_pages.cpp builds the pages).
    QWidget* buildLanguageStep();
    QWidget* buildWelcomeStep();
    QWidget* buildScheduleStep();
    QWidget* buildPrivacyStep();
    QWidget* buildSuccessStep();
    QWidget* pageFrame(int index, const QString& title, const QString& subtitle, QWidget* content);
    void markPageTitle(int index, QLabel* title, const QString& subtitle);
    QWidget* buildProgressBar();
    QWidget* buildActionBar();

    void rebuildPages();
    void retranslateActionBar();
    void syncState();
    void onPageChanged(int page, int previous);
    void placePages();
    void pickTime(bool start);
    void nameProgress();

    OnboardingController* m_controller;
    TimePicker m_picker;
    SegmentedProgressBar* m_progress = nullptr;
    QWidget* m_viewport = nullptr;
    QWidget* m_strip = nullptr;
    QPropertyAnimation* m_slide = nullptr;
    std::vector<QWidget*> m_pages;
    std::array<QLabel*, OnboardingController::kPageCount> m_titles{};

    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_finish = nullptr;
    CircularSpinner* m_finishSpinner = nullptr;

    // Widgets of the pages that follow the controller's state; rebuilt with the pages.
    std::vector<std::pair<AppLocale, ChoiceCard*>> m_languageCards;
    std::vector<std::pair<QString, ChoiceCard*>> m_roleCards;
    std::vector<std::pair<DataStoragePreference, ChoiceCard*>> m_storageCards;
    TimeTile* m_startTile = nullptr;
    TimeTile* m_endTile = nullptr;
    std::array<DayToggle*, 7> m_days{};
    CircularSpinner* m_accessibilitySpinner = nullptr;
    QLabel* m_accessibilityIcon = nullptr;
    QLabel* m_accessibilityText = nullptr;
    QPushButton* m_openSettings = nullptr;
    QToolButton* m_recheck = nullptr;
    ToggleSwitch* m_consent = nullptr;
};
