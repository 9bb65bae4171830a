#pragma once

#include "services/shell/remote_config_service.h"

#include <QWidget>

class QStackedLayout;
class CircularSpinner;

// Holds the whole content of the application shell and shows it once the remote configuration is
// ready; until then a dark page with a spinner fills the window.
class RemoteConfigWrapper : public QWidget {
    Q_OBJECT

public:
    explicit RemoteConfigWrapper(QWidget* child, RemoteConfigService& remoteConfig = RemoteConfigService::instance(),
                                 QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }
    bool isShowingChild() const;

private:
    void follow();

    RemoteConfigService& m_remoteConfig;
    QWidget* m_child;
    QWidget* m_waiting;
    QStackedLayout* m_stack;
};
