#include "bench/bench_scale.h"
#include "bench/gui_stall_probe.h"
#include "bench/offscreen_application.h"
#include "platform/http/http_client.h"

#include <QCoroTask>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <atomic>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A long answer (a year's rows pulled at a start: tens of megabytes) taken by the HTTP client on the
// window's thread from a server on this machine: the time from the request to the body in hand,
// "longest_stall_ms" the longest the window's thread could not answer meanwhile (a 5 ms timer's longest
// wait), "gui_cpu_ms" its CPU time, and what the body cost that thread: "regrowths" (times its storage
// moved while it arrived) and "largest_piece_kb" (the most taken in one read).
namespace long_answer_bench { // named apart: the test build compiles the benchmarks in batches

QByteArray rows(qsizetype bytes) {
    QByteArray body(bytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char('a' + i % 23);
    return body;
}

// Answers every connection on 127.0.0.1 with `answer` (its length announced), from a thread of its own: the
// server's work stays off the thread that is measured.
class AnsweringThread {
  public:
    explicit AnsweringThread(QByteArray answer) : m_answer(std::move(answer)) {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~AnsweringThread() {
        m_stopping = true;
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        m_thread.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/rows").arg(m_port); }

  private:
    void serve() {
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                QByteArray::number(m_answer.size()) + "\r\nConnection: close\r\n\r\n";
        while (!m_stopping) {
            const int client = ::accept(m_socket, nullptr, nullptr);
            if (client < 0)
                return;
            QByteArray request;
            char buffer[4096];
            while (!request.contains("\r\n\r\n")) {
                const ssize_t got = ::read(client, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                request.append(buffer, got);
            }
            for (const QByteArray* part : {&head, static_cast<const QByteArray*>(&m_answer)})
                for (qsizetype sent = 0; sent < part->size();) {
                    const ssize_t wrote = ::write(client, part->constData() + sent, size_t(part->size() - sent));
                    if (wrote <= 0)
                        break;
                    sent += wrote;
                }
            ::close(client);
        }
    }

    QByteArray m_answer;
    int m_socket = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

void BM_LongAnswerTaken(benchmark::State& state) {
    offscreenApplication();
    const QByteArray answer = rows(qsizetype(state.range(0)) * 1024 * 1024 / (benchSmokeRun() ? 10 : 1));
    const AnsweringThread server(answer);
    HttpClient client;
    double longest = 0;
    double cpu = 0;
    for (auto _ : state) {
        GuiStallProbe probe;
        const double cpuFrom = GuiStallProbe::threadCpuMs();
        probe.start();
        std::optional<qsizetype> size;
        QEventLoop loop;
        HttpRequest request{"GET", QUrl(server.url()), {}, {}};
        auto run = [&]() -> QCoro::Task<void> {
            // Made outside the co_await: GCC 12 destroys the temporaries of one twice.
            const HttpResponse response = co_await client.send(request);
            size = response.body.size();
            loop.quit();
        };
        auto running = run();
        if (!size)
            loop.exec();
        longest = std::max(longest, probe.stop());
        cpu += GuiStallProbe::threadCpuMs() - cpuFrom;
        if (size != answer.size())
            state.SkipWithError("the body did not arrive whole");
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["gui_cpu_ms"] = cpu / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["regrowths"] = client.bodyCounts().regrowths;
    state.counters["largest_piece_kb"] = double(client.bodyCounts().largestPiece) / 1024;
    state.SetBytesProcessed(state.iterations() * answer.size());
}
BENCHMARK(BM_LongAnswerTaken)->ArgName("mib")->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(benchIterations(5));

} // namespace long_answer_bench
