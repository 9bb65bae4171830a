#pragma once

#include "models/date_time.h"
#include "platform/providers/async_value.h"
#include "platform/providers/provider_container.h"
#include "services/toast/toast_sink.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <set>

// The reports' AI daily summary card without its widgets: the "ai_insights" row of the selected date
// as the read model delivers it, and the regeneration (remove the row, have the backend write it again,
// read it anew). Texts of the card are fixed English.
class AiInsightsCardController : public QObject {
    Q_OBJECT
  public:
    using Row = std::optional<nlohmann::ordered_json>;
    using RowState = AsyncValue<Row>;

    struct Dependencies {
        // Calls `deliver` with the read model of the date now and on every change, until the
        // subscription closes.
        std::function<ProviderSubscription(DateTime date, std::function<void(const RowState&)> deliver)>
            watch;
        // Makes the read model of the date read the row again.
        std::function<void(DateTime date)> invalidate;
        // The signed-in user's id; none while signed out.
        std::function<std::optional<QString>()> currentUserId;
        std::function<QCoro::Task<void>(QString userId, QString dateKey)> deleteRow;
        std::function<QCoro::Task<void>(QString dateKey)> generate;
        ToastSink toast;
    };

    // What the card's body shows.
    struct View {
        enum class Kind { loading, failed, callToAction, row };
        Kind kind = Kind::loading;
        QString errorText;           // "Failed to load AI Insights: " and the error
        QString summary;             // the empty text when the row has none
        QStringList recommendations; // in the row's order; none when absent or empty
        friend bool operator==(const View&, const View&) = default;
    };

    explicit AiInsightsCardController(Dependencies dependencies, QObject* parent = nullptr);

    // The card concerns this date whatever the interval; a new date follows its own read model.
    void setDate(const DateTime& date);
    DateTime date() const { return m_date; }
    // "2025-03-04": the date's local year, month and day.
    static QString dateKey(const DateTime& date);

    const View& view() const { return m_view; }
    // The header's "Regenerate" shows only with a row.
    bool showsRegenerate() const { return m_view.kind == View::Kind::row; }
    // While one regeneration of the shown date runs, the buttons take no second one: the second would
    // delete the row that the first has just generated.
    bool isRegenerating() const { return m_running.contains(dateKey(m_date)); }

    // Removes the date's row, has the backend generate it again and reads it anew. A failure is logged
    // and shown as a toast; never throws. A regeneration of a date that runs already does nothing.
    QCoro::Task<void> regenerate();

    // The row as the card reads it: "eod_summary" (text) and "productivity_insights" (list of texts).
    static View viewOfRow(const nlohmann::ordered_json& row);

  signals:
    void changed();

  private:
    void deliver(const RowState& state);
    void invalidateKeepingContent(const DateTime& date);
    static QCoro::Task<void> run(QPointer<AiInsightsCardController> self, Dependencies deps, DateTime date,
                                 QString key);

    Dependencies m_deps;
    DateTime m_date;
    bool m_hasDate = false;
    ProviderSubscription m_subscription;
    View m_view;
    bool m_hasContent = false;
    // A re-read that we asked for keeps the card's content until its answer arrives.
    bool m_keepWhileReading = false;
    std::set<QString> m_running;
};
