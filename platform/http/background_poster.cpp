/*
 * Sends queued byte items over HTTP in batches, one request at a time, from a coroutine on the
 * event loop. enqueue only stores; start launches drain, which empties the queue batch by batch,
 * and flush waits for the idle signal that ends the round. The m_sending flag keeps two rounds
 * from overlapping.
 */
#include "platform/http/background_poster.h"

#include "platform/async/fire_and_forget.h"
#include "platform/log/app_logger.h"

#include <QCoroSignal>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <exception>

BackgroundPoster::BackgroundPoster(Options options, std::shared_ptr<HttpClient> http)
    : m_options(std::move(options)), m_http(std::move(http)) {
    // At least 1 each: a batch size of 0 would take nothing and loop forever in drain, and a limit
    // of 0 would make enqueue pop an empty queue.
    m_options.batchSize = std::max(1, m_options.batchSize);
    m_options.maxQueued = std::max(1, m_options.maxQueued);
}

void BackgroundPoster::enqueue(QByteArray item, std::function<void()> delivered) {
    while (static_cast<int>(m_queue.size()) >= m_options.maxQueued)
        m_queue.pop_front();
    m_queue.push_back(Item{std::move(item), std::move(delivered)});
}

void BackgroundPoster::start() {
    if (m_sending || m_queue.empty())
        return;
    m_sending = true;
    fireAndForget(drain(), m_options.tag);
}

QCoro::Task<void> BackgroundPoster::flush() {
    start();
    // A round that finished inside start() has already emitted idle, so waiting for it now would
    // hang.
    if (m_sending)
        co_await qCoro(this, &BackgroundPoster::idle);
}

QCoro::Task<void> BackgroundPoster::drain() {
    QPointer<BackgroundPoster> self(this);
    // Kept alive here: the poster may go away while a post is on the wire.
    const std::shared_ptr<HttpClient> http = m_http;
    bool keepForLater = false;
    while (!m_queue.empty() && !keepForLater) {
        std::vector<Item> batch;
        std::vector<QByteArray> bodies;
        while (!m_queue.empty() && static_cast<int>(batch.size()) < m_options.batchSize) {
            // Copied before the item is moved from; the batch keeps its own bytes in case it goes
            // back to the queue.
            bodies.push_back(m_queue.front().bytes);
            batch.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
        }
        HttpRequest request = m_options.buildRequest(bodies);
        request.method = "POST";
        request.timeout = std::chrono::seconds(15);
        bool delivered = false;
        std::optional<int> status; // none: no answer
        QString failure;
        try {
            const HttpResponse response = co_await http->send(std::move(request));
            status = response.status;
            delivered = response.status >= 200 && response.status < 300;
            if (!delivered)
                failure = QStringLiteral("HTTP %1").arg(response.status);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failure = QStringLiteral("unknown failure");
        }
        // Checked before any member is touched after the wait.
        if (!self)
            co_return;
        if (delivered) {
            for (const Item& item : batch)
                if (item.delivered)
                    item.delivered();
            continue;
        }
        // Debug only: a warning or error here would feed crash reporting with its own failure.
        if (!failure.isEmpty())
            AppLogger::debug(m_options.tag, m_options.failureText + Http::redactSecrets(failure));
        keepForLater = m_options.keepForRetry && m_options.keepForRetry(status);
        // Only a kept batch ends the round, or it would be resent at once; after a dropped one the
        // next batch follows.
        if (keepForLater) {
            // Backwards, so that a, b, c return to the front in that order.
            for (auto it = batch.rbegin(); it != batch.rend(); ++it)
                m_queue.push_front(std::move(*it));
            // Items may have been queued during the post: 3 put back before 4 with a limit of 5
            // loses the 2 oldest.
            while (static_cast<int>(m_queue.size()) > m_options.maxQueued)
                m_queue.pop_front();
        }
    }
    m_sending = false;
    if (m_options.onRoundEnd)
        m_options.onRoundEnd();
    emit idle();
}
