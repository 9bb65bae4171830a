/*
 * Cuts the byte stream of one connection into whole HTTP/1.x requests, wherever the reads happen
 * to split it. feed() appends to one buffer; next() reads the head once, keeps it in m_head, then
 * takes the body by its length or through the chunk steps, resuming where the last call stopped.
 * m_pos marks what is consumed, and m_scanned, counted from m_pos, what a search has already
 * covered. After an incomplete answer the caller feeds more and calls next() again; after a
 * complete one, the next request may already be in the buffer.
 */
#include "platform/http/http_request_reader.h"

#include <algorithm>
#include <utility>

namespace {

// Checks request methods and header names. A blank fails the test, so "Host :" and a folded
// continuation line that starts with a blank are both refused by readHead().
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

// Compares whole list items, not substrings: "Keep-Alive, Upgrade" holds "keep-alive", but
// "closed" does not hold "close".
bool hasToken(const QByteArray& list, const char* token) {
    for (const QByteArray& part : list.split(','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// A status not listed, such as 429, gives "Unknown", so the phrase is never empty.
QByteArray httpReasonPhrase(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 422:
        return "Unprocessable Entity";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Unknown";
    }
}

// A header present with an empty value gives an empty array, not nullopt. readHead() relies on
// this to refuse an empty Content-Length instead of taking it for a request without a body.
std::optional<QByteArray> HttpServerRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

bool HttpServerRequest::keepAlive() const {
    const QByteArray connection = header("Connection").value_or(QByteArray());
    // The default differs by version: 1.0 closes unless asked to stay open, while later 1.x
    // versions stay open unless asked to close.
    if (version == "HTTP/1.0")
        return hasToken(connection, "keep-alive");
    return !hasToken(connection, "close");
}

// Reading the flag clears it, so the interim answer is asked for once per request at most. next()
// also clears it when the body is complete, as the client then no longer waits.
bool HttpRequestReader::takeContinueRequest() {
    const bool pending = m_continuePending;
    m_continuePending = false;
    return pending;
}

void HttpRequestReader::feed(const QByteArray& bytes) {
    if (m_overflow)
        return;
    if (pendingBytes() + bytes.size() > maxBufferedBytes) {
        // The block that would pass the bound is dropped whole, and the flag is never cleared:
        // taking later bytes would leave a gap in the stream.
        m_overflow = true;
        return;
    }
    // Consumed bytes are dropped once they are at least half of what is held.
    if (m_pos > 0 && m_pos >= m_buffer.size() / 2) {
        // Waiting for half keeps the bytes shifted down to about the number already consumed.
        // m_scanned needs no change, since it is counted from m_pos.
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    m_buffer += bytes;
}

void HttpRequestReader::consume(qsizetype count) {
    m_pos += count;
    // The scan count belonged to the old start; kept, it would make the next search skip bytes
    // nobody has looked at.
    m_scanned = 0;
}

qsizetype HttpRequestReader::lineEnd() {
    // A "\r" seen last time may be the first half of the line end.
    const qsizetype end = m_buffer.indexOf("\r\n", m_pos + std::max<qsizetype>(0, m_scanned - 1));
    // With "5\r" held, m_scanned becomes 2 and the next search starts at offset 1, so a "\n" that
    // arrives later still completes the pair.
    if (end < 0)
        m_scanned = m_buffer.size() - m_pos;
    return end;
}

HttpRequestReader::Status HttpRequestReader::readHead() {
    // Blank lines before a request line are tolerated.
    while (m_buffer.size() - m_pos >= 2 && m_buffer[m_pos] == '\r' && m_buffer[m_pos + 1] == '\n')
        consume(2);
    // The search steps back three bytes, because up to three of the four in the terminator may
    // have been the tail of the last read.
    const qsizetype end = m_buffer.indexOf("\r\n\r\n", m_pos + std::max<qsizetype>(0, m_scanned - 3));
    if (end < 0) {
        m_scanned = m_buffer.size() - m_pos;
        return m_scanned > maxHeaderBytes ? Status::tooLarge : Status::incomplete;
    }
    if (end - m_pos > maxHeaderBytes)
        return Status::tooLarge;
    // Splitting at "\n" leaves a "\r" on each line but the last, whose "\r" belongs to the
    // terminator; hence the conditional chops below.
    const QList<QByteArray> lines = m_buffer.mid(m_pos, end - m_pos).split('\n');
    consume(end + 4 - m_pos);

    Head head;
    const QList<QByteArray> requestLine =
        lines.front().chopped(lines.front().endsWith('\r') ? 1 : 0).split(' ');
    // Two blanks in a row make an empty fourth part, so the line is refused rather than guessed
    // at.
    if (requestLine.size() != 3 || !isToken(requestLine[0]) || requestLine[1].isEmpty() ||
        !requestLine[2].startsWith("HTTP/1."))
        return Status::malformed;
    head.request.method = requestLine[0];
    head.request.target = requestLine[1];
    head.request.version = requestLine[2];
    const qsizetype query = head.request.target.indexOf('?');
    head.request.path = query < 0 ? head.request.target : head.request.target.left(query);

    int lengthHeaders = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.left(colon)))
            return Status::malformed;
        // header() returns just the first match, so repeats have to be counted here. Two equal
        // lengths are refused as well.
        if (line.left(colon).compare("Content-Length", Qt::CaseInsensitive) == 0)
            ++lengthHeaders;
        head.request.headers.emplace_back(line.left(colon), line.mid(colon + 1).trimmed());
    }

    const std::optional<QByteArray> transfer = head.request.header("Transfer-Encoding");
    const std::optional<QByteArray> length = head.request.header("Content-Length");
    // Two framings, or two lengths, could be read differently by another server on the way.
    if (lengthHeaders > 1 || (transfer && length))
        return Status::malformed;
    if (transfer) {
        if (transfer->trimmed().compare("chunked", Qt::CaseInsensitive) != 0)
            return Status::malformed;
        head.kind = BodyKind::chunked;
    } else if (length) {
        // all_of is true for an empty range, so emptiness is tested on its own. The digit test
        // also keeps out signs, which toLongLong() would accept.
        if (length->isEmpty() ||
            !std::all_of(length->begin(), length->end(), [](char c) { return c >= '0' && c <= '9'; }))
            return Status::malformed;
        // Eighteen digits cannot overflow; more cannot be a size this reader takes.
        if (length->size() > 18)
            return Status::tooLarge;
        head.length = length->toLongLong();
        if (head.length > maxBodyBytes)
            return Status::tooLarge;
        // "Content-Length: 0" counts as no body, so next() completes at once and no "100 Continue"
        // is asked for.
        head.kind = head.length > 0 ? BodyKind::length : BodyKind::none;
    }
    m_continuePending =
        head.kind != BodyKind::none &&
        head.request.header("Expect").value_or(QByteArray()).compare("100-continue", Qt::CaseInsensitive) ==
            0;
    m_head = std::move(head);
    m_chunkStep = ChunkStep::size;
    m_body.clear();
    return Status::complete;
}

// Runs the chunk steps until the body is whole or the bytes run out. The step, the rest of the
// chunk and the body so far live in members, so a later call goes on in the middle of a chunk.
HttpRequestReader::Status HttpRequestReader::readChunked() {
    // A chunk-size line with its extensions; longer ones are not sent by real clients.
    constexpr qsizetype maxSizeLine = 4096;
    for (;;) {
        switch (m_chunkStep) {
        case ChunkStep::size: {
            const qsizetype end = lineEnd();
            if (end < 0)
                return m_buffer.size() - m_pos > maxSizeLine ? Status::malformed : Status::incomplete;
            if (end - m_pos > maxSizeLine)
                return Status::malformed;
            QByteArrayView digits(m_buffer.constData() + m_pos, end - m_pos);
            if (const qsizetype extension = digits.indexOf(';'); extension >= 0)
                digits = digits.first(extension);
            digits = digits.trimmed();
            if (digits.isEmpty())
                return Status::malformed;
            // Summed digit by digit and stopped past the body bound, so the size never overflows.
            qsizetype size = 0;
            for (char c : digits) {
                const int digit = c >= '0' && c <= '9'   ? c - '0'
                                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1;
                if (digit < 0)
                    return Status::malformed;
                // "1a;x=1" is cut to "1a" and gives 1, then 1 * 16 + 10 = 26 bytes.
                size = size * 16 + digit;
                if (size > maxBodyBytes)
                    return Status::tooLarge;
            }
            consume(end + 2 - m_pos);
            if (size == 0) {
                m_chunkStep = ChunkStep::trailers;
                m_trailerBytes = 0;
                break;
            }
            // The loop bounds one chunk; this bounds their sum. With 10 bytes of room left, a
            // chunk of 11 is refused before its data is awaited.
            if (size > maxBodyBytes - m_body.size())
                return Status::tooLarge;
            m_chunkLeft = size;
            m_chunkStep = ChunkStep::data;
            break;
        }
        case ChunkStep::data: {
            // Whatever part of the chunk is here moves to m_body at once, possibly nothing, so
            // m_buffer can shed it. pendingBytes() still counts it there.
            const qsizetype take = std::min(m_chunkLeft, m_buffer.size() - m_pos);
            m_body.append(m_buffer.constData() + m_pos, take);
            consume(take);
            m_chunkLeft -= take;
            if (m_chunkLeft > 0)
                return Status::incomplete;
            m_chunkStep = ChunkStep::dataEnd;
            break;
        }
        case ChunkStep::dataEnd:
            if (m_buffer.size() - m_pos < 2)
                return Status::incomplete;
            if (m_buffer[m_pos] != '\r' || m_buffer[m_pos + 1] != '\n')
                return Status::malformed;
            consume(2);
            m_chunkStep = ChunkStep::size;
            break;
        case ChunkStep::trailers: {
            // Trailers, if any, end with an empty line; they are read over, not kept.
            const qsizetype end = lineEnd();
            // The unfinished line is counted too, so a trailer that never ends cannot grow past
            // the header bound.
            if (end < 0)
                return m_trailerBytes + (m_buffer.size() - m_pos) > maxHeaderBytes ? Status::tooLarge
                                                                                   : Status::incomplete;
            const qsizetype length = end - m_pos;
            consume(length + 2);
            if (length == 0) {
                m_chunkStep = ChunkStep::size;
                return Status::complete;
            }
            m_trailerBytes += length + 2;
            if (m_trailerBytes > maxHeaderBytes)
                return Status::tooLarge;
            break;
        }
        }
    }
}

HttpRequestReader::Result HttpRequestReader::next() {
    // Requests whole before the bound was passed are still read; then the stream is refused.
    const auto stopped = [this](Status status) {
        // After an overflow no more bytes are kept, so a request still incomplete can never be
        // finished; waiting for it would hang the connection.
        return Result{status == Status::incomplete && m_overflow ? Status::tooLarge : status, {}};
    };
    if (!m_head) {
        const Status head = readHead();
        if (head != Status::complete)
            return stopped(head);
    }
    Head& head = *m_head;
    switch (head.kind) {
    case BodyKind::none:
        break;
    case BodyKind::length:
        // Nothing is consumed until the whole body is here, so each call until then just repeats
        // this size test.
        if (m_buffer.size() - m_pos < head.length)
            return stopped(Status::incomplete);
        head.request.body = m_buffer.mid(m_pos, head.length);
        consume(head.length);
        break;
    case BodyKind::chunked: {
        const Status status = readChunked();
        if (status != Status::complete)
            return stopped(status);
        head.request.body = std::exchange(m_body, QByteArray());
        break;
    }
    }
    // The request is moved out before the reset, because head refers into m_head. With m_head
    // empty, the following call starts on a new head.
    Result result{Status::complete, std::move(head.request)};
    m_head.reset();
    m_continuePending = false;
    return result;
}
