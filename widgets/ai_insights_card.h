#pragma once

#include "controllers/ai_insights_card_controller.h"
#include "services/theme/app_theme.h"

#include <QPointer>
#include <QWidget>

class CircularSpinner;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ReportCard;

// The reports' card with the AI-written summary and recommendations of the selected day: a spinner
// while the day's row is read, the failure, an offer to generate the row when there is none, or the
// row. Its texts are fixed English. A thin view over AiInsightsCardController.
class AiInsightsCard : public QWidget {
    Q_OBJECT
  public:
    explicit AiInsightsCard(AiInsightsCardController* controller, QWidget* parent = nullptr);

    void setTheme(const AppTheme& theme);

    QPushButton* regenerateButton() const { return m_regenerate; }
    QPushButton* generateButton() const { return m_generate; }
    // The body shown: "loading", "failed", "cta" or "row".
    QString shownBody() const;
    QLabel* failureLabel() const { return m_failure; }
    QLabel* summaryLabel() const { return m_summary; }
    // The recommendation texts shown, in order.
    QStringList shownRecommendations() const;

  private:
    void refresh();
    void restyle();
    QWidget* buildCallToAction();
    QWidget* buildRow();

    QPointer<AiInsightsCardController> m_controller;
    AppTheme m_theme;
    ReportCard* m_frame;
    QLabel* m_sparkle;
    QLabel* m_title;
    QPushButton* m_regenerate;
    CircularSpinner* m_regenerateSpinner;
    QStackedWidget* m_body;
    QWidget* m_loading;
    CircularSpinner* m_loadingSpinner;
    QLabel* m_loadingText;
    QLabel* m_failure;
    QWidget* m_cta;
    QLabel* m_ctaIcon;
    QLabel* m_ctaTitle;
    QLabel* m_ctaText;
    QPushButton* m_generate;
    CircularSpinner* m_generateSpinner;
    QWidget* m_row;
    QWidget* m_summaryBox;
    QLabel* m_summaryCaption;
    QLabel* m_summary;
    QLabel* m_recommendationsHeading;
    QVBoxLayout* m_recommendations;
};
