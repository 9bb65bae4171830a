#pragma once

#include "platform/channel/in_process_messenger.h"
#include "platform/channel/method_channel.h"

#include <QCborValue>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

// The host's side of the calendar channel "io.quarn/calendar", in this process: each method answers
// what the test scripted (a value, or an error envelope), and every call is recorded with its
// arguments. A method without a script is not implemented, as on a host without a system calendar.
class ScriptedCalendarChannel {
  public:
    struct Error {
        QString code;
        QString message;
    };
    struct Answer {
        QCborValue value = QCborValue(QCborValue::Null);
        std::optional<Error> error{};
    };

    ScriptedCalendarChannel() {
        MethodChannel(QStringLiteral("io.quarn/calendar"), &messenger)
            .setMethodCallHandler([this](const MethodCall& call, std::shared_ptr<MethodResult> result) {
                calls.push_back(call);
                const auto scripted = answers.find(call.method);
                if (scripted == answers.end())
                    return result->notImplemented();
                if (scripted->second.error)
                    return result->error(scripted->second.error->code, scripted->second.error->message);
                result->success(scripted->second.value);
            });
    }

    void answer(const QString& method, QCborValue value) { answers[method] = Answer{std::move(value)}; }
    void fail(const QString& method, QString code, QString message = {}) {
        answers[method] = Answer{QCborValue(QCborValue::Null), Error{std::move(code), std::move(message)}};
    }
    QStringList methods() const {
        QStringList out;
        for (const MethodCall& call : calls)
            out << call.method;
        return out;
    }

    InProcessMessenger messenger;
    std::map<QString, Answer> answers;
    std::vector<MethodCall> calls;
};
