/*
 * Builds a page of plain text and buttons from a controller, then keeps it current by repainting
 * from that controller. Clicks go straight to the controller; its changed signal leads back to
 * refresh, which reads the state anew, so the view keeps no copy of it.
 */
#include "views/records_problem_view.h"

#include "controllers/records_problem_controller.h"
#include "platform/async/fire_and_forget.h"
#include "ui/theme_applier.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Plain text format keeps characters such as < in a path or error message from being read as
// markup. The text can be selected so that the user can copy it.
QLabel* textLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

RecordsProblemView::RecordsProblemView(RecordsProblemController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("recordsProblem"));
    setProperty(ThemeRole::property, QByteArray(ThemeRole::page));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(64, 48, 64, 48);
    layout->setSpacing(14);
    layout->addStretch(1);

    auto* title = textLabel(controller->title(), "recordsProblemTitle", this);
    title->setStyleSheet(QStringLiteral("font-size: 26px; font-weight: 700;"));
    layout->addWidget(title);
    layout->addWidget(textLabel(controller->explanation(), "recordsProblemExplanation", this));
    auto* details = textLabel(controller->details(), "recordsProblemDetails", this);
    details->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    layout->addWidget(details);

    // Created without text: refresh sets its label each time, as it comes from the controller's
    // current state.
    m_restore = new QPushButton(this);
    m_restore->setObjectName(QStringLiteral("recordsProblemRestore"));
    m_fresh = new QPushButton(controller->freshLabel(), this);
    m_fresh->setObjectName(QStringLiteral("recordsProblemStartFresh"));
    m_tryAgain = new QPushButton(controller->tryAgainLabel(), this);
    m_tryAgain->setObjectName(QStringLiteral("recordsProblemTryAgain"));
    m_quit = new QPushButton(controller->quitLabel(), this);
    m_quit->setObjectName(QStringLiteral("recordsProblemQuit"));
    // This order is the order on screen and, since the buttons were created in another one,
    // differs from the default tab order.
    for (QPushButton* button : {m_tryAgain, m_restore, m_fresh, m_quit}) {
        button->setMinimumHeight(36);
        layout->addWidget(button, 0, Qt::AlignLeft);
    }
    m_status = textLabel(QString(), "recordsProblemStatus", this);
    layout->addWidget(m_status);
    layout->addStretch(2);

    connect(m_restore, &QPushButton::clicked, this,
            [this] { fireAndForget(m_controller->restoreNewestBackup(), QStringLiteral("RecordsProblem")); });
    connect(m_fresh, &QPushButton::clicked, m_controller, &RecordsProblemController::startFresh);
    connect(m_tryAgain, &QPushButton::clicked, m_controller, &RecordsProblemController::tryAgain);
    connect(m_quit, &QPushButton::clicked, m_controller, &RecordsProblemController::quit);
    connect(m_controller, &RecordsProblemController::changed, this, &RecordsProblemView::refresh);
    // Without this first call the restore button would stay blank and unavailable choices would
    // show until the first changed signal.
    refresh();
}

void RecordsProblemView::refresh() {
    m_restore->setVisible(m_controller->offersRestore());
    m_fresh->setVisible(m_controller->offersStartFresh());
    m_tryAgain->setVisible(m_controller->offersTryAgain());
    m_restore->setText(m_controller->restoreLabel());
    // Quit is not in this list, so it stays clickable while the controller is busy.
    for (QPushButton* button : {m_restore, m_fresh, m_tryAgain})
        button->setEnabled(!m_controller->isBusy());
    m_status->setText(m_controller->status());
    m_status->setVisible(!m_controller->status().isEmpty());
}
