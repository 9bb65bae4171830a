/*
 * Keeps three pages in one stack and switches between them, starting on the spinner page.
 */
#include "widgets/load_state_stack.h"

#include "widgets/circular_spinner.h"

#include <QLabel>
#include <QVBoxLayout>

// Adding `content` to the stack reparents it, so it is deleted along with the stack.
LoadStateStack::LoadStateStack(QWidget* content, QWidget* parent)
    : QStackedWidget(parent), m_spinner(nullptr), m_failure(nullptr), m_content(content) {
    auto* loading = new QWidget(this);
    auto* loadingLayout = new QVBoxLayout(loading);
    m_spinner = new CircularSpinner(loading);
    loadingLayout->addWidget(m_spinner, 0, Qt::AlignCenter);

    m_failure = new QLabel(this);
    m_failure->setObjectName(QStringLiteral("load-failure"));
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    // Plain text shows a message holding markup characters such as "<" as it is written.
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The loading page has to be added first, as showLoading() selects it by index 0.
    addWidget(loading);
    addWidget(m_failure);
    addWidget(m_content);
    setCurrentWidget(loading);
}

void LoadStateStack::showLoading() {
    setCurrentIndex(0);
}

void LoadStateStack::showFailure(const QString& text) {
    m_failure->setText(text);
    setCurrentWidget(m_failure);
}

void LoadStateStack::showContent() {
    setCurrentWidget(m_content);
}

// The label keeps its last message on other pages, so the current page decides whether there is a
// failure.
QString LoadStateStack::failureText() const {
    return currentWidget() == m_failure ? m_failure->text() : QString();
}

void LoadStateStack::setSpinnerColor(const QColor& color) {
    m_spinner->setColor(color);
}
