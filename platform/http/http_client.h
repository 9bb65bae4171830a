#pragma once

#include "platform/http/arriving_body.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class QNetworkAccessManager;

using HttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    bool followRedirects = true;                    // same-or-safer scheme only
    std::chrono::milliseconds timeout{30000};        // 0: none
};

// Any answer of the server, 4xx and 5xx included.
struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
    // First header of that name, compared case-insensitively.
    std::optional<QByteArray> header(const QByteArray& name) const;
};

// No answer at all: refused, reset, timed out, DNS or TLS failure.
// Its text never carries a token or credential.
class HttpTransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HttpClient {
public:
    explicit HttpClient(QNetworkAccessManager* manager = nullptr);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    QCoro::Task<HttpResponse> send(HttpRequest request);

    // The most of an answer taken from the network in one piece.
    static constexpr qint64 kReadPiece = 512 * 1024;

    // What taking the answers' bodies has cost this client's thread (the window's), over all its answers.
    const ArrivingBody::Counts& bodyCounts() const { return *m_counts; }

private:
    QNetworkAccessManager* m_manager;
    std::shared_ptr<ArrivingBody::Counts> m_counts = std::make_shared<ArrivingBody::Counts>();
    std::unique_ptr<QNetworkAccessManager> m_owned;
};

namespace Http {

// application/x-www-form-urlencoded with "+" for blanks.
QByteArray formEncode(const std::vector<std::pair<QString, QString>>& fields);
// Percent-encodes one URL path segment or query value.
QString encodeComponent(const QString& value);
// Removes tokens, keys, passwords and bearer credentials from a text meant for logs or errors.
QString redactSecrets(const QString& text);
// The text without secrets, cut to at most `limit` characters, the last of them "…" when cut.
QString redactForLog(const QString& text, int limit);

} // namespace Http
