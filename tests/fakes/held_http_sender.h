#pragma once

#include "platform/cloud/async_result.h"
#include "platform/cloud/http_sender.h"

#include <functional>
#include <memory>
#include <vector>

// An HTTP client that holds every request until the test answers it; or, with `autoStatus` set,
// answers at once with that status. An answer echoes the request body, as the backend's upsert with
// "return=representation" gives the written row back.
class HeldHttpSender final : public HttpSender {
  public:
    struct Held {
        HttpRequest request;
        std::shared_ptr<AsyncResult<HttpResponse>> answer;
    };
    std::vector<Held> held;
    std::function<int(const HttpRequest&)> autoStatus;

    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        if (autoStatus)
            co_return echo(request, autoStatus(request));
        auto answer = std::make_shared<AsyncResult<HttpResponse>>();
        held.push_back({request, answer});
        co_return co_await *answer;
    }
    void answer(std::size_t index, int status) {
        held.at(index).answer->setValue(echo(held.at(index).request, status));
    }
    void answerWith(std::size_t index, int status, QByteArray body) {
        held.at(index).answer->setValue(HttpResponse{status, {}, std::move(body)});
    }
    // Answers every request still held, also those that come in meanwhile.
    void answerAll(int status) {
        for (std::size_t i = 0; i < held.size(); ++i)
            if (!held[i].answer->isDone())
                answer(i, status);
    }
    std::size_t pending() const {
        std::size_t n = 0;
        for (const Held& h : held)
            n += h.answer->isDone() ? 0 : 1;
        return n;
    }

  private:
    static HttpResponse echo(const HttpRequest& request, int status) {
        QByteArray body = request.body;
        if (body.startsWith('{'))
            body = '[' + body + ']';
        return HttpResponse{status, {}, body};
    }
};
