#pragma once

#include "platform/http/http_client.h"

#include <QByteArray>

#include <optional>

// One HTTP/1.1 request as a loopback server received it.
struct HttpServerRequest {
    QByteArray method;
    QByteArray target;   // as sent, path and query
    QByteArray path;     // without the query
    QByteArray version;  // "HTTP/1.1"
    HttpHeaders headers; // in the order sent
    QByteArray body;

    // The first header of that name, compared case-insensitively.
    std::optional<QByteArray> header(const QByteArray& name) const;
    // Whether the client lets the connection stay open after the answer.
    bool keepAlive() const;
};

// Takes HTTP/1.1 requests out of the bytes of one connection, one at a time: bodies with
// Content-Length or in chunks, header and body sizes bounded.
class HttpRequestReader {
  public:
    enum class Status { incomplete, complete, malformed, tooLarge };
    struct Result {
        Status status = Status::incomplete;
        HttpServerRequest request; // when complete
    };

    static constexpr qsizetype maxHeaderBytes = 64 * 1024;
    static constexpr qsizetype maxBodyBytes = 8 * 1024 * 1024;

    void feed(const QByteArray& bytes) { m_buffer += bytes; }
    // The next request when all of it has arrived; the bytes it took are consumed.
    Result next();
    // True once, when the head of a request that waits for "100 Continue" has been read.
    bool takeContinueRequest();

  private:
    enum class BodyKind { none, length, chunked };
    struct Head {
        HttpServerRequest request;
        BodyKind kind = BodyKind::none;
        qsizetype length = 0;
    };
    Status readHead();
    // Decodes a chunked body from the buffer; incomplete until the last chunk and trailers are in.
    Status readChunked(QByteArray& body, qsizetype& consumed) const;

    QByteArray m_buffer;
    std::optional<Head> m_head;
    bool m_continuePending = false;
};
