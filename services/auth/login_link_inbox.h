#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

// The sign-in links of this start's command line and those a later start hands over. They are used
// only once the start-up has finished, so that the cloud account and the sign-in screen are there:
// until then they wait, in the order they came.
class LoginLinkInbox {
  public:
    using Handle = std::function<QCoro::Task<void>(QString link)>;

    // Each link goes to a LoginCallbackHandler whose toasts reach the window-wide messenger.
    LoginLinkInbox();
    explicit LoginLinkInbox(Handle handle);

    void receive(const QString& link);
    // The start-up has finished: the waiting links are handled, in order, and every later one at once.
    void open();

  private:
    Handle m_handle;
    QStringList m_waiting;
    bool m_open = false;
};
