/*
 * Switches between a waiting page and the real content as the remote configuration reports
 * changes. Both pages sit in one stack, and follow picks the current one from isReady.
 */
#include "ui/remote_config_wrapper.h"

#include "widgets/circular_spinner.h"

#include <QStackedLayout>
#include <QVBoxLayout>

RemoteConfigWrapper::RemoteConfigWrapper(QWidget* child, RemoteConfigService& remoteConfig, QWidget* parent)
    : QWidget(parent), m_remoteConfig(remoteConfig), m_child(child), m_waiting(new QWidget),
      m_stack(new QStackedLayout(this)) {
    m_waiting->setObjectName(QStringLiteral("remoteConfigWaiting"));
    m_waiting->setAttribute(Qt::WA_StyledBackground);
    // Selected by object name, so the spinner inside does not take the background.
    m_waiting->setStyleSheet(QStringLiteral("#remoteConfigWaiting { background-color: #121212; }"));
    auto* center = new QVBoxLayout(m_waiting);
    center->addWidget(new CircularSpinner, 0, Qt::AlignCenter);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_waiting);
    m_stack->addWidget(m_child);
    connect(&m_remoteConfig, &RemoteConfigService::changed, this, &RemoteConfigWrapper::follow);
    // Sets the first page from the present state, without waiting for a change.
    follow();
}

bool RemoteConfigWrapper::isShowingChild() const { return m_stack->currentWidget() == m_child; }

// Works both ways: a change that finds the configuration not ready brings the spinner back.
void RemoteConfigWrapper::follow() { m_stack->setCurrentWidget(m_remoteConfig.isReady() ? m_child : m_waiting); }
