#pragma once

#include "controllers/integrations/integrations_controller.h"
#include "views/settings_page.h"

#include <QPointer>

class QDialog;
class SettingsCard;

// The integrations section: one tile per outside service, the connected ones in their own card above
// the available ones, and the page's first-visit tour. A thin view over IntegrationsController: it
// draws the tiles again whenever a connection, an account list, the theme or the language changes,
// and opens the tiles' dialogs over itself (never over a tile, which a redraw replaces).
class IntegrationsView : public SettingsPage {
    Q_OBJECT
  public:
    IntegrationsView(ProviderContainer& container, IntegrationsHooks hooks, bool isDark,
                     QWidget* parent = nullptr);
    ~IntegrationsView() override;

    IntegrationsController* controller() const { return m_controller; }

    // The tile's dialogs; each opens with open() and deletes itself when closed.
    QDialog* openConnectDialog(IntegrationTile tile);
    QDialog* openAccountsDialog(IntegrationTile tile);
    QDialog* openSyncTargetDialog(IntegrationTile tile);

  protected:
    bool isTourDue() const override;
    std::vector<TourTarget> tourTargets() const override;
    void completeTour() override;
    void buildContent(QVBoxLayout* column) override;
    QString title() const override;
    QString subtitle() const override;
    QString headerKey() const override { return IntegrationsController::kHeaderKey; }

  private:
    SettingsCard* buildCard(const std::vector<IntegrationTile>& tiles, const QString& key);
    QWidget* buildTile(const IntegrationTileModel& model);
    QWidget* buildEmptyState();
    QWidget* buildMorePlaceholder();
    // The services not connected yet, under their title.
    QWidget* buildAvailableBlock(const std::vector<IntegrationTile>& available);
    QWidget* sectionTitle(const QString& text);
    void press(const IntegrationTileModel& model);

    IntegrationsController* m_controller;
};

// The leading icon of a tile: one of the shared icons.
QString integrationTileIcon(IntegrationTile tile);
