#pragma once

#include "controllers/settings_controller.h"
#include "services/theme/desktop_theme_platform.h"
#include "widgets/confirm_dialog.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;
class SettingsRow;

// The settings section: the account with sign-out, the tour replays, the update check, feedback,
// clearing the local database and the two links. A thin view over SettingsController.
class SettingsView : public QWidget {
    Q_OBJECT
  public:
    SettingsView(ProviderContainer& container, bool isDark, QWidget* parent = nullptr);

    SettingsController* controller() const { return m_controller; }
    // The clear-local-data question while it is open.
    ConfirmDialog* resetDialog() const { return m_resetDialog; }
    void rebuildNow();

    // Opens the clear-local-data question; its red button runs the steps with the dialog open.
    void confirmReset();
    void openFeedback();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void scheduleRebuild();
    QWidget* buildContent();
    QWidget* buildAccountCard();
    QWidget* buildTutorialCard();
    SettingsRow* linkRow(const QString& title, const QString& subtitle, const QString& icon,
                         const QColor& color, const QString& name);

    ProviderContainer& m_container;
    SettingsController* m_controller;
    QScrollArea* m_scroll;
    QPointer<ConfirmDialog> m_resetDialog;
    bool m_isDark;
    DesktopThemePlatform m_platform;
    bool m_rebuildQueued = false;
};
