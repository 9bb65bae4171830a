#include "platform/http/http_request_reader.h"

#include <algorithm>

namespace {

bool isToken(const QByteArray& text) {
    if (text.isEmpty())
        return false;
    for (char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
        if (!ok)
            return false;
    }
    return true;
}

bool hasToken(const QByteArray& list, const char* token) {
    for (const QByteArray& part : list.split(','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

std::optional<QByteArray> HttpServerRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

bool HttpServerRequest::keepAlive() const {
    const QByteArray connection = header("Connection").value_or(QByteArray());
    if (version == "HTTP/1.0")
        return hasToken(connection, "keep-alive");
    return !hasToken(connection, "close");
}

bool HttpRequestReader::takeContinueRequest() {
    const bool pending = m_continuePending;
    m_continuePending = false;
    return pending;
}

HttpRequestReader::Status HttpRequestReader::readHead() {
    // Blank lines before a request line are tolerated.
    while (m_buffer.startsWith("\r\n"))
        m_buffer.remove(0, 2);
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return m_buffer.size() > maxHeaderBytes ? Status::tooLarge : Status::incomplete;
    if (end > maxHeaderBytes)
        return Status::tooLarge;
    const QList<QByteArray> lines = m_buffer.left(end).split('\n');
    m_buffer.remove(0, end + 4);

    Head head;
    const QList<QByteArray> requestLine =
        lines.front().chopped(lines.front().endsWith('\r') ? 1 : 0).split(' ');
    if (requestLine.size() != 3 || !isToken(requestLine[0]) || requestLine[1].isEmpty() ||
        !requestLine[2].startsWith("HTTP/1."))
        return Status::malformed;
    head.request.method = requestLine[0];
    head.request.target = requestLine[1];
    head.request.version = requestLine[2];
    const qsizetype query = head.request.target.indexOf('?');
    head.request.path = query < 0 ? head.request.target : head.request.target.left(query);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.left(colon)))
            return Status::malformed;
        head.request.headers.emplace_back(line.left(colon), line.mid(colon + 1).trimmed());
    }

    const std::optional<QByteArray> transfer = head.request.header("Transfer-Encoding");
    const std::optional<QByteArray> length = head.request.header("Content-Length");
    if (transfer) {
        if (transfer->trimmed().compare("chunked", Qt::CaseInsensitive) != 0)
            return Status::malformed;
        head.kind = BodyKind::chunked;
    } else if (length) {
        bool ok = false;
        head.length = length->toLongLong(&ok);
        if (!ok || head.length < 0 ||
            !std::all_of(length->begin(), length->end(), [](char c) { return c >= '0' && c <= '9'; }))
            return Status::malformed;
        if (head.length > maxBodyBytes)
            return Status::tooLarge;
        head.kind = head.length > 0 ? BodyKind::length : BodyKind::none;
    }
    m_continuePending =
        head.kind != BodyKind::none &&
        head.request.header("Expect").value_or(QByteArray()).compare("100-continue", Qt::CaseInsensitive) ==
            0;
    m_head = std::move(head);
    return Status::complete;
}

HttpRequestReader::Status HttpRequestReader::readChunked(QByteArray& body, qsizetype& consumed) const {
    qsizetype pos = 0;
    for (;;) {
        const qsizetype lineEnd = m_buffer.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return Status::incomplete;
        QByteArray sizeText = m_buffer.mid(pos, lineEnd - pos);
        if (const qsizetype ext = sizeText.indexOf(';'); ext >= 0)
            sizeText.truncate(ext);
        bool ok = false;
        const qsizetype size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            return Status::malformed;
        pos = lineEnd + 2;
        if (size == 0) {
            // Trailers, if any, end with an empty line.
            const qsizetype trailerEnd = m_buffer.indexOf("\r\n", pos);
            if (trailerEnd < 0)
                return Status::incomplete;
            if (trailerEnd == pos) {
                consumed = pos + 2;
                return Status::complete;
            }
            const qsizetype blank = m_buffer.indexOf("\r\n\r\n", pos);
            if (blank < 0)
                return Status::incomplete;
            consumed = blank + 4;
            return Status::complete;
        }
        if (body.size() + size > maxBodyBytes)
            return Status::tooLarge;
        if (m_buffer.size() < pos + size + 2)
            return Status::incomplete;
        if (m_buffer.mid(pos + size, 2) != "\r\n")
            return Status::malformed;
        body += m_buffer.mid(pos, size);
        pos += size + 2;
    }
}

HttpRequestReader::Result HttpRequestReader::next() {
    if (!m_head) {
        const Status head = readHead();
        if (head != Status::complete)
            return {head, {}};
    }
    Head& head = *m_head;
    switch (head.kind) {
    case BodyKind::none:
        break;
    case BodyKind::length:
        if (m_buffer.size() < head.length)
            return {Status::incomplete, {}};
        head.request.body = m_buffer.left(head.length);
        m_buffer.remove(0, head.length);
        break;
    case BodyKind::chunked: {
        QByteArray body;
        qsizetype consumed = 0;
        const Status status = readChunked(body, consumed);
        if (status == Status::incomplete && m_buffer.size() > maxBodyBytes + maxHeaderBytes)
            return {Status::tooLarge, {}};
        if (status != Status::complete)
            return {status, {}};
        head.request.body = std::move(body);
        m_buffer.remove(0, consumed);
        break;
    }
    }
    Result result{Status::complete, std::move(head.request)};
    m_head.reset();
    m_continuePending = false;
    return result;
}
