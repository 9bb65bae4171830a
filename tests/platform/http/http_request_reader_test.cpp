/*
 * Feeds raw bytes to a request reader and checks which requests come out and which status ends the
 * reading. The reader is used in two steps: `feed` adds bytes, then `next` is called until it
 * gives something other than `complete`, since one feed can finish several requests. Two tests go
 * through a helper that does this for a chosen piece size; the last one calls the reader directly,
 * so that bytes pile up between the two steps.
 */
#include "platform/http/http_request_reader.h"

#include <gtest/gtest.h>

namespace http_request_reader_test {

namespace {

using Status = HttpRequestReader::Status;

// Every request in `bytes`, the bytes fed in pieces of `piece`; then the status that stopped it.
std::pair<QList<QByteArray>, Status> readAll(const QByteArray& bytes, qsizetype piece) {
    HttpRequestReader reader;
    // Method, path and body are joined by spaces, so a request without a body leaves a trailing
    // space, as in "GET /c ".
    QList<QByteArray> bodies;
    Status last = Status::incomplete;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        reader.feed(bytes.mid(at, piece));
        for (;;) {
            HttpRequestReader::Result next = reader.next();
            last = next.status;
            if (next.status != Status::complete)
                break;
            bodies << next.request.method + ' ' + next.request.path + ' ' + next.request.body;
        }
        // The inner break leaves only the draining loop; a refusal has to end the feeding too, or
        // a later piece could replace the status that is returned.
        if (last == Status::malformed || last == Status::tooLarge)
            break;
    }
    return {bodies, last};
}

TEST(HttpRequestReader, ReadsTheSameRequestsHoweverTheBytesAreSplit) {
    // Covers a blank line before the first request, a chunk extension, a hexadecimal size (0A is
    // ten bytes) and a trailer. The chunks of 3 and 10 bytes join into one body of 13.
    const QByteArray stream = "\r\nPOST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"
                              "POST /b HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                              "3;ext=1\r\nabc\r\n0A\r\n0123456789\r\n0\r\nTrailer: x\r\n\r\n"
                              "GET /c HTTP/1.1\r\nHost: h\r\n\r\n";
    const QList<QByteArray> expected = {"POST /a hello", "POST /b abc0123456789", "GET /c "};
    // Pieces of one byte split every line end and number; the whole stream at once puts three
    // requests into a single feed.
    for (qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(7), stream.size()}) {
        SCOPED_TRACE(piece);
        const auto [bodies, last] = readAll(stream, piece);
        EXPECT_EQ(bodies, expected);
        EXPECT_EQ(last, Status::incomplete);
    }
}

TEST(HttpRequestReader, RefusesFramingThatCouldOverflowOrBeReadTwoWays) {
    const QByteArray chunked = "POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    // 7fffffffffffffff is the largest signed 64-bit value, so adding it to the one byte already
    // taken would overflow. The 0x800000 case sends 8388608 bytes and then announces one more,
    // which shows only in the running total. The last head never ends, so it must be refused while
    // still unfinished.
    const struct {
        const char* name;
        QByteArray bytes;
        Status status;
    } cases[] = {
        {"chunk size at the top of the range after a first chunk", chunked + "1\r\na\r\n7fffffffffffffff\r\n", Status::tooLarge},
        {"chunk size of forty digits", chunked + QByteArray(40, 'f') + "\r\n", Status::tooLarge},
        {"signed chunk size", chunked + "-1\r\n", Status::malformed},
        {"chunk size that is no number", chunked + "zz\r\n", Status::malformed},
        {"chunk without its line end", chunked + "1\r\naXY", Status::malformed},
        {"body over the bound in chunks", chunked + "800000\r\n" + QByteArray(0x800000, 'a') + "\r\n1\r\n", Status::tooLarge},
        {"length and chunks", "POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", Status::malformed},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", Status::malformed},
        {"length of twenty digits", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", Status::tooLarge},
        {"head over the bound", "GET / HTTP/1.1\r\nX: " + QByteArray(HttpRequestReader::maxHeaderBytes, 'a'), Status::tooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readAll(c.bytes, 4096).second, c.status);
    }
}

TEST(HttpRequestReader, HoldsNoMoreThanItsBoundWhateverTheClientSends) {
    HttpRequestReader reader;
    reader.feed("POST /a HTTP/1.1\r\nContent-Length: 1\r\n\r\nx");
    const QByteArray piece(1024 * 1024, 'x');
    // 20 MiB arrive with no call to `next` in between, so `feed` itself has to keep the bound.
    for (int i = 0; i < 20; ++i)
        reader.feed(piece);
    EXPECT_LE(reader.pendingBytes(), HttpRequestReader::maxBufferedBytes);
    const HttpRequestReader::Result first = reader.next();
    EXPECT_EQ(first.status, Status::complete) << "the request whole before the bound is read";
    EXPECT_EQ(first.request.body, "x");
    EXPECT_EQ(reader.next().status, Status::tooLarge) << "then the stream is refused, not kept";
}

} // namespace

} // namespace http_request_reader_test
