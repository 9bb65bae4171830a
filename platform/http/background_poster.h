#pragma once

#include "platform/http/http_client.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Posts queued items in the background on the event loop, one batch per request, so that a
// telemetry client never waits for the network and never throws to its caller. A failed post
// is logged at debug level and dropped, or put back in front of the queue when the keep rule
// says so; the round then ends and the items wait for the next one.
class BackgroundPoster : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString tag;         // of the log lines and the background work
        QString failureText; // starts the log line of a failed post
        int batchSize = 1;   // items per request
        int maxQueued = 1;   // beyond this the oldest items are dropped
        // URL, headers and body of the request for a batch; it is sent as a POST with a 15 s timeout.
        std::function<HttpRequest(const std::vector<QByteArray>& batch)> buildRequest;
        // Whether a batch that was not delivered is kept for a later round, by its answer's
        // status (none: no answer at all). Unset: never.
        std::function<bool(std::optional<int> status)> keepForRetry;
        // Runs when a round ends, before idle().
        std::function<void()> onRoundEnd;
    };

    BackgroundPoster(Options options, std::shared_ptr<HttpClient> http);

    // Queues an item for the next round; `delivered` runs once a post of it was answered 2xx.
    void enqueue(QByteArray item, std::function<void()> delivered = {});
    // Starts a round unless one is running or nothing is queued.
    void start();
    // Starts a round and completes when it ends (every batch delivered, dropped or kept).
    QCoro::Task<void> flush();
    // Items waiting, without those on the wire.
    int queuedCount() const { return static_cast<int>(m_queue.size()); }

signals:
    void idle();

private:
    QCoro::Task<void> drain();

    struct Item {
        QByteArray bytes;
        std::function<void()> delivered;
    };

    Options m_options;
    std::shared_ptr<HttpClient> m_http;
    std::deque<Item> m_queue;
    bool m_sending = false;
};
