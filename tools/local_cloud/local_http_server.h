#pragma once

#include "tools/local_cloud/cloud_wire.h"

#include <QObject>
#include <QTcpServer>

#include <functional>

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

  private:
    void onConnection();

    QTcpServer m_server;
    Handler m_handler;
};
