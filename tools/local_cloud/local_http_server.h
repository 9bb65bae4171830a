#pragma once

#include "tools/local_cloud/cloud_wire.h"

#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

// An HTTP/1.1 server on 127.0.0.1 that hands each request to one handler and writes its answer.
// One request per connection: the answer closes it.
class LocalHttpServer : public QObject {
  public:
    using Handler = std::function<CloudReply(const CloudRequest&)>;

    // `port` 0 picks a free port.
    LocalHttpServer(quint16 port, Handler handler, QObject* parent = nullptr);

    quint16 port() const { return m_server.serverPort(); }
    bool isListening() const { return m_server.isListening(); }
    QString errorString() const { return m_server.errorString(); }
    QString baseUrl() const;

    // Called before the answers of the requests read in one turn of the event loop go out, together:
    // what they changed is kept first (one commit for all of them). False, or a throw, answers them with
    // a failure instead. Unset, each answer goes out as soon as its request is handled. With `gather`,
    // the answers wait that long after the first of them was read, and the requests read meanwhile join
    // them: a burst of writes from a client that keeps a few on their way is kept in a few commits.
    void setBeforeAnswers(std::function<bool()> keep, std::chrono::milliseconds gather = {}) {
        m_beforeAnswers = std::move(keep);
        m_gather = gather;
    }

  private:
    void onConnection();
    void answer(QTcpSocket* socket, const CloudReply& reply);
    void answerWaiting();

    QTcpServer m_server;
    Handler m_handler;
    std::function<bool()> m_beforeAnswers;
    std::chrono::milliseconds m_gather{0};
    std::vector<std::pair<QPointer<QTcpSocket>, CloudReply>> m_waiting;
};
