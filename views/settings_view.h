#pragma once

#include "controllers/settings_controller.h"
#include "services/theme/desktop_theme_platform.h"
#include "views/settings_page.h"
#include "widgets/confirm_dialog.h"

#include <QPointer>

class SettingsRow;

// The settings section: the account with sign-out, the tour replays, the update check, feedback,
// clearing the local database and the two links. A thin view over SettingsController.
class SettingsView : public SettingsPage {
    Q_OBJECT
  public:
    SettingsView(ProviderContainer& container, bool isDark, QWidget* parent = nullptr);

    SettingsController* controller() const { return m_controller; }
    // The clear-local-data question while it is open.
    ConfirmDialog* resetDialog() const { return m_resetDialog; }

    // Opens the clear-local-data question; its red button runs the steps with the dialog open.
    void confirmReset();
    void openFeedback();

  protected:
    void buildContent(QVBoxLayout* column) override;
    QString title() const override;
    QString subtitle() const override;

  private:
    QWidget* buildAccountCard();
    QWidget* buildTutorialCard();
    // The blocks below the tutorial: updates, feedback, maintenance, about.
    QWidget* buildUpdatesBlock();
    QWidget* buildFeedbackBlock();
    QWidget* buildMaintenanceBlock();
    QWidget* buildAboutBlock();
    QWidget* singleRowBlock(const QString& caption, QWidget* row);
    SettingsRow* linkRow(const QString& title, const QString& subtitle, const QString& icon,
                         const QColor& color, const QString& name);

    ProviderContainer& m_container;
    SettingsController* m_controller;
    QPointer<ConfirmDialog> m_resetDialog;
    DesktopThemePlatform m_platform;
};
