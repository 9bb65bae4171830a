#pragma once

#include "controllers/backup_card_controller.h"
#include "controllers/preferences_controller.h"
#include "views/settings_page.h"

#include <QPointer>

#include <optional>

class QComboBox;
class QVBoxLayout;

// The preferences section: data and storage (with the backup destinations card in the backup mode),
// AI features, theme and appearance, tracking, privacy and exclusions. A thin view over
// PreferencesController and BackupCardController: it draws their present state again whenever a
// watched value, the look's platform or the language changes, and forwards the user's input. A change of
// the theme mode draws nothing anew: its choice shows the new mode and keeps the keyboard.
class PreferencesView : public SettingsPage {
    Q_OBJECT
  public:
    PreferencesView(ProviderContainer& container, bool isDark, QWidget* parent = nullptr);
    ~PreferencesView() override;

    PreferencesController* controller() const { return m_controller; }
    BackupCardController* backupCard() const { return m_backupCard; }

  protected:
    bool isTourDue() const override;
    std::vector<TourTarget> tourTargets() const override;
    void completeTour() override;
    void buildContent(QVBoxLayout* column) override;
    QString title() const override;
    QString subtitle() const override;

  private:
    QWidget* buildStorageCard();
    QWidget* buildBackupDestinationsCard();
    QWidget* buildBackupDestinationRow(const BackupCardController::Destination& destination);
    QWidget* buildAiCard();
    QWidget* buildAppearanceCard();
    QWidget* buildLanguageRow();
    QWidget* buildTrackingCard();
    QWidget* buildPrivacyCard();
    void openExclusions(bool applications);
    // Starts an action of a row; the rows are drawn again when it ends (a refused change shows the
    // value held).
    void run(std::function<QCoro::Task<void>()> action, const QString& what);

    ProviderContainer& m_container;
    PreferencesController* m_controller;
    BackupCardController* m_backupCard;
    std::optional<DataStoragePreference> m_shownStorage; // the mode the storage card showed last
    QPointer<QComboBox> m_themeMode;                      // the theme mode's choice, while drawn
};
