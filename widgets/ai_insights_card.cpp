/*
 * Shows one of four stacked pages, chosen by the kind of view the controller holds: loading,
 * failure, call to action or finished row. The constructor builds the fixed widgets once, then
 * calls restyle for colours and icons and refresh for content. Both buttons start the same
 * regeneration, and the controller's changed signal runs refresh again. The recommendation lines
 * are not fixed: refresh deletes and recreates them with their colours, which is why setTheme has
 * to call it after restyle.
 */
#include "widgets/ai_insights_card.h"

#include "platform/async/fire_and_forget.h"
#include "ui/theme_applier.h"
#include "widgets/circular_spinner.h"
#include "widgets/report_card.h"
#include "widgets/screen_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString kRegenerate = QStringLiteral("Regenerate");
const QString kGenerate = QStringLiteral("Generate Daily AI Analysis");

// Plain text keeps characters such as < or & in a summary, a recommendation or an error literal
// instead of letting QLabel detect rich text.
QLabel* wrapped(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The two builders must run before restyle and refresh, which dereference the labels, spinners and
// buttons made here without checking them. The theme is still the default one at this point, so
// colours it leaves invalid come from the fallbacks in restyle.
AiInsightsCard::AiInsightsCard(AiInsightsCardController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_frame(new ReportCard(QString(), this)) {
    setObjectName(QStringLiteral("ai-insights-card"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    m_sparkle = new QLabel(m_frame);
    m_title = new QLabel(QStringLiteral("AI Daily Insights & EOD Summary"), m_frame);
    m_regenerate = new QPushButton(kRegenerate, m_frame);
    m_regenerate->setObjectName(QStringLiteral("ai-insights-regenerate"));
    m_regenerate->setFlat(true);
    m_regenerate->setCursor(Qt::PointingHandCursor);
    m_regenerateSpinner = addButtonSpinner(m_regenerate);
    header->addWidget(m_sparkle);
    header->addWidget(m_title, 1);
    header->addWidget(m_regenerate);
    m_frame->body()->addLayout(header);

    m_body = new QStackedWidget(m_frame);
    m_loading = new QWidget(m_body);
    auto* loading = new QVBoxLayout(m_loading);
    m_loadingSpinner = new CircularSpinner(m_loading);
    m_loadingText = new QLabel(QStringLiteral("Gemini is compiling your focus patterns..."), m_loading);
    m_loadingText->setAlignment(Qt::AlignCenter);
    loading->addWidget(m_loadingSpinner, 0, Qt::AlignHCenter);
    loading->addWidget(m_loadingText);
    m_failure = wrapped(QString(), m_body);
    m_failure->setObjectName(QStringLiteral("ai-insights-failure"));
    m_failure->setAlignment(Qt::AlignCenter);
    // Both builders parent their page to m_body, so the stack has to exist by now;
    // buildCallToAction also creates m_generate, which is connected further down.
    m_cta = buildCallToAction();
    m_row = buildRow();
    // The cast gives the braced list a single element type, QWidget*, without which the loop could
    // not deduce it. QStackedWidget shows the first page added until refresh picks one.
    for (QWidget* page : {m_loading, static_cast<QWidget*>(m_failure), m_cta, m_row})
        m_body->addWidget(page);
    m_frame->body()->addWidget(m_body);

    // m_controller is a QPointer, so a click after the controller has been destroyed does nothing.
    // The result is not awaited here: what the user sees next comes through changed and refresh.
    const auto regenerate = [this] {
        if (m_controller)
            fireAndForget(m_controller->regenerate(), QStringLiteral("ReportsView"));
    };
    connect(m_regenerate, &QPushButton::clicked, this, regenerate);
    connect(m_generate, &QPushButton::clicked, this, regenerate);
    connect(controller, &AiInsightsCardController::changed, this, &AiInsightsCard::refresh);
    restyle();
    refresh();
}

QWidget* AiInsightsCard::buildCallToAction() {
    auto* page = new QWidget(m_body);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(8);
    m_ctaIcon = new QLabel(page);
    m_ctaTitle = wrapped(QStringLiteral("Ready to analyze today's focus patterns?"), page);
    m_ctaText = wrapped(
        QStringLiteral("Let Gemini Pro scan your tracked logs to build customized insights and summary."),
        page);
    m_generate = new QPushButton(kGenerate, page);
    m_generate->setObjectName(QStringLiteral("ai-insights-generate"));
    m_generate->setCursor(Qt::PointingHandCursor);
    m_generateSpinner = addButtonSpinner(m_generate);
    for (QLabel* label : {m_ctaIcon, m_ctaTitle, m_ctaText})
        label->setAlignment(Qt::AlignCenter);
    column->addWidget(m_ctaIcon, 0, Qt::AlignHCenter);
    column->addWidget(m_ctaTitle);
    column->addWidget(m_ctaText);
    column->addSpacing(6);
    column->addWidget(m_generate, 0, Qt::AlignHCenter);
    return page;
}

// Builds the finished-row page with an empty summary and an empty recommendations layout. refresh
// fills both, while the box, caption and heading stay from one row to the next.
QWidget* AiInsightsCard::buildRow() {
    auto* page = new QWidget(m_body);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_summaryBox = new QWidget(page);
    m_summaryBox->setObjectName(QStringLiteral("ai-insights-summary-box"));
    m_summaryBox->setAttribute(Qt::WA_StyledBackground);
    auto* box = new QVBoxLayout(m_summaryBox);
    box->setContentsMargins(16, 14, 16, 14);
    m_summaryCaption = new QLabel(QStringLiteral("End of Day Focus Summary"), m_summaryBox);
    m_summary = wrapped(QString(), m_summaryBox);
    m_summary->setObjectName(QStringLiteral("ai-insights-summary"));
    box->addWidget(m_summaryCaption);
    box->addWidget(m_summary);
    column->addWidget(m_summaryBox);
    m_recommendationsHeading = new QLabel(QStringLiteral("Actionable AI Recommendations"), page);
    column->addWidget(m_recommendationsHeading);
    m_recommendations = new QVBoxLayout;
    m_recommendations->setSpacing(8);
    column->addLayout(m_recommendations);
    return page;
}

void AiInsightsCard::setTheme(const AppTheme& theme) {
    m_theme = theme;
    restyle();
    refresh();
}

// Sets colours and icons from m_theme and can run again for a new theme. Invalid theme colours
// fall back to a blue primary, black text and gray muted text. refresh repeats the primary and
// text fallbacks for the recommendation lines, so a change here belongs there too.
void AiInsightsCard::restyle() {
    const QColor primary =
        m_theme.colors.primary.isValid() ? m_theme.colors.primary : QColor(0x3b, 0x82, 0xf6);
    const QColor text = m_theme.textColor.isValid() ? m_theme.textColor : QColor(Qt::black);
    const QColor muted =
        m_theme.colors.onSurfaceVariant.isValid() ? m_theme.colors.onSurfaceVariant : QColor(Qt::gray);
    const qreal ratio = devicePixelRatioF();
    m_frame->setTintedTheme(m_theme, primary);
    m_sparkle->setPixmap(ScreenIcon::pixmap(ScreenIcon::Kind::sparkle, primary, 22, ratio));
    m_title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: %1;").arg(text.name()));
    m_regenerate->setIcon(QIcon(ScreenIcon::pixmap(ScreenIcon::Kind::refresh, primary, 16, ratio)));
    // The transparent 2px border holds the room of the focus border, so the button keeps its size
    // when focus colours it. One arg call fills both %1 places.
    m_regenerate->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; font-size: "
                                               "12px; font-weight: 600; border: 2px solid transparent;"
                                               " border-radius: 6px; padding: 2px 8px; }"
                                               " QPushButton:focus { border-color: %1; }")
                                    .arg(primary.name()));
    m_regenerateSpinner->setColor(primary);
    m_loadingSpinner->setColor(primary);
    // HexArgb keeps the alpha of a translucent muted colour, which name() alone would drop.
    m_loadingText->setStyleSheet(
        QStringLiteral("font-size: 13px; color: %1;").arg(muted.name(QColor::HexArgb)));
    m_failure->setStyleSheet(QStringLiteral("font-size: 13px; color: #e53935; padding: 12px;"));
    m_ctaIcon->setPixmap(ScreenIcon::pixmap(ScreenIcon::Kind::insights, primary, 40, ratio));
    m_ctaTitle->setStyleSheet(
        QStringLiteral("font-size: 15px; font-weight: 700; color: %1;").arg(text.name()));
    m_ctaText->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;").arg(muted.name(QColor::HexArgb)));
    m_generate->setIcon(QIcon(ScreenIcon::pixmap(ScreenIcon::Kind::sparkle, Qt::white, 16, ratio)));
    m_generate->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; font-size: 13px; font-weight: 700;"
                       " border: 2px solid transparent; border-radius: 8px; padding: 8px 18px; }"
                       " QPushButton:disabled { background: %2; }"
                       " QPushButton:focus { border-color: %3; }")
            .arg(primary.name(), cssColor(withAlpha(primary, 0.5)), text.name()));
    // The box is the primary colour at 8% opacity, or 16% on a dark theme. The id selector in the
    // style keeps the background on the box itself, off the labels inside it.
    QColor tint = primary;
    tint.setAlphaF(m_theme.brightness() == Brightness::dark ? 0.16 : 0.08);
    m_summaryBox->setStyleSheet(
        QStringLiteral("#ai-insights-summary-box { background: %1; border-radius: 10px; }")
            .arg(tint.name(QColor::HexArgb)));
    m_summaryCaption->setStyleSheet(
        QStringLiteral("font-size: 12px; font-weight: 700; color: %1;").arg(primary.name()));
    m_summary->setStyleSheet(
        QStringLiteral("font-size: 14px; font-style: italic; color: %1;").arg(text.name()));
    m_recommendationsHeading->setStyleSheet(
        QStringLiteral("font-size: 14px; font-weight: 700; color: %1;").arg(text.name()));
}

// The row is the answer for whatever is not one of the first three pages, so a fifth page would
// need its own case here.
QString AiInsightsCard::shownBody() const {
    QWidget* current = m_body->currentWidget();
    return current == m_loading   ? QStringLiteral("loading")
           : current == m_failure ? QStringLiteral("failed")
           : current == m_cta     ? QStringLiteral("cta")
                                  : QStringLiteral("row");
}

// Finds the labels by the object name refresh gives them. The lines are created in the order of
// the view's recommendations, and findChildren follows that order. Old lines would be counted too
// if refresh removed them with deleteLater.
QStringList AiInsightsCard::shownRecommendations() const {
    QStringList texts;
    for (QLabel* label : m_row->findChildren<QLabel*>(QStringLiteral("ai-insights-recommendation")))
        texts.push_back(label->text());
    return texts;
}

// Brings the widgets in line with the controller's current state. It runs from the constructor,
// from setTheme and on changed, so it has to give the same result when repeated with the same
// state. Once the controller is gone, the last content stays.
void AiInsightsCard::refresh() {
    if (!m_controller)
        return;
    using Kind = AiInsightsCardController::View::Kind;
    const AiInsightsCardController::View& view = m_controller->view();
    const bool busy = m_controller->isRegenerating();
    m_regenerate->setVisible(m_controller->showsRegenerate());
    setButtonBusy(m_regenerate, m_regenerateSpinner, kRegenerate, busy);
    setButtonBusy(m_generate, m_generateSpinner, kGenerate, busy);
    switch (view.kind) {
    case Kind::loading:
        m_body->setCurrentWidget(m_loading);
        break;
    case Kind::failed:
        m_failure->setText(view.errorText);
        m_body->setCurrentWidget(m_failure);
        break;
    case Kind::callToAction:
        m_body->setCurrentWidget(m_cta);
        break;
    case Kind::row: {
        m_summary->setText(view.summary);
        // The lines hold no button: they can go at once, so no stale line is counted or painted.
        while (QLayoutItem* item = m_recommendations->takeAt(0)) {
            // takeAt hands the layout item to the caller, and deleting the item does not delete
            // its widget, so both are deleted. With three lines the loop runs three times, then
            // takeAt returns null and ends it.
            delete item->widget();
            delete item;
        }
        const QColor primary =
            m_theme.colors.primary.isValid() ? m_theme.colors.primary : QColor(0x3b, 0x82, 0xf6);
        const QColor text = m_theme.textColor.isValid() ? m_theme.textColor : QColor(Qt::black);
        for (const QString& recommendation : view.recommendations) {
            auto* line = new QWidget(m_row);
            auto* row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(10);
            auto* icon = new QLabel(line);
            icon->setPixmap(
                ScreenIcon::pixmap(ScreenIcon::Kind::lightbulb, primary, 18, devicePixelRatioF()));
            auto* label = wrapped(recommendation, line);
            label->setObjectName(QStringLiteral("ai-insights-recommendation"));
            label->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;").arg(text.name()));
            // Top alignment keeps the icon beside the first line when the text wraps.
            row->addWidget(icon, 0, Qt::AlignTop);
            row->addWidget(label, 1);
            m_recommendations->addWidget(line);
        }
        m_body->setCurrentWidget(m_row);
        break;
    }
    }
    // The stack takes the height of the page shown, not of its tallest page.
    for (int i = 0; i < m_body->count(); ++i)
        m_body->widget(i)->setSizePolicy(QSizePolicy::Preferred, m_body->widget(i) == m_body->currentWidget()
                                                                     ? QSizePolicy::Preferred
                                                                     : QSizePolicy::Ignored);
    // QStackedWidget's size hint leaves out the height of pages with an Ignored policy. With a row
    // page 400 high and a loading page 80 high, the hint while loading is about 80 rather than
    // 400. adjustSize must follow the loop, as it applies the hint those policies give.
    m_body->adjustSize();
}
