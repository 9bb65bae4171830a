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

// The reason phrase of a status line ("Not Found" for 404).
QByteArray httpReasonPhrase(int status);

// Takes HTTP/1.1 requests out of the bytes of one connection, one at a time: bodies with
// Content-Length or in chunks. Bytes are looked at once each, however they are split across
// reads. Head, body and the bytes held at any time are bounded: past a bound the stream is
// refused as too large.
class HttpRequestReader {
  public:
    enum class Status { incomplete, complete, malformed, tooLarge };
    struct Result {
        Status status = Status::incomplete;
        HttpServerRequest request; // when complete
    };

    static constexpr qsizetype maxHeaderBytes = 64 * 1024;
    static constexpr qsizetype maxBodyBytes = 8 * 1024 * 1024;
    // The most a connection may have sent and not yet been read, framing included.
    static constexpr qsizetype maxBufferedBytes = 2 * maxHeaderBytes + maxBodyBytes;

    // Keeps the bytes; past maxBufferedBytes nothing more is kept and, once the requests already
    // whole are taken, next() answers tooLarge.
    void feed(const QByteArray& bytes);
    // The next request when all of it has arrived; the bytes it took are consumed.
    Result next();
    // True once, when the head of a request that waits for "100 Continue" has been read.
    bool takeContinueRequest();
    // Bytes received and not yet taken by a whole request.
    qsizetype pendingBytes() const { return m_buffer.size() - m_pos + m_body.size(); }
    // Whether the whole head of the request under way has been read (its body may still be due).
    bool hasHead() const { return m_head.has_value(); }

  private:
    enum class BodyKind { none, length, chunked };
    enum class ChunkStep { size, data, dataEnd, trailers };
    struct Head {
        HttpServerRequest request;
        BodyKind kind = BodyKind::none;
        qsizetype length = 0;
    };
    Status readHead();
    Status readChunked();
    // The end of the line that starts at m_pos ("\r\n" not included); -1 while it is incomplete.
    qsizetype lineEnd();
    void consume(qsizetype count);

    QByteArray m_buffer;
    qsizetype m_pos = 0;     // bytes before this are consumed
    qsizetype m_scanned = 0; // bytes from m_pos that a search for the end of a head or line has seen
    bool m_overflow = false;
    std::optional<Head> m_head;
    bool m_continuePending = false;
    ChunkStep m_chunkStep = ChunkStep::size;
    qsizetype m_chunkLeft = 0;
    qsizetype m_trailerBytes = 0;
    QByteArray m_body;
};
