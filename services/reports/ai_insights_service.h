#pragma once

#include "platform/cloud/cloud_client.h"
#include "platform/cloud/http_sender.h"

#include <QCoroTask>
#include <QString>

#include <memory>

// The two writes behind the AI daily summary: removing a day's "ai_insights" row and asking the
// "generate-ai-insights" function to write it again. Both go straight to the backend, never through
// the offline queue: a delete replayed later would remove the row generated meanwhile. A failure
// reaches the caller and is not retried.
class AiInsightsService {
  public:
    // `direct` sends without queueing (by default: the network, with the session's current token).
    explicit AiInsightsService(std::shared_ptr<CloudClient> client, std::shared_ptr<HttpSender> direct = {});

    // DELETE of the rows whose "user_id" and "date" (YYYY-MM-DD) are the given ones.
    QCoro::Task<void> deleteDay(QString userId, QString dateKey);
    // POST {"date": dateKey} to the function; a status outside 200 to 299 fails.
    QCoro::Task<void> generate(QString dateKey);

  private:
    static QCoro::Task<void> send(std::shared_ptr<HttpSender> sender, HttpRequest request);

    std::shared_ptr<CloudClient> m_client;
    std::shared_ptr<HttpSender> m_direct;
};
