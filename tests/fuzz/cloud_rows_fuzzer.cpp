// The records' readers of cloud rows on any JSON: a row either reads or is refused with a
// RecordError; no other failure and no crash.
#include "models/record_error.h"
#include "storage/adapters.h"

#include <cstddef>
#include <cstdint>

namespace {

template <typename T> void read(const nlohmann::ordered_json& row) {
    try {
        adapterFor<T>().fromSupabase(row);
    } catch (const RecordError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const nlohmann::ordered_json row =
        nlohmann::ordered_json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (row.is_discarded())
        return 0;
    read<AppSession>(row);
    read<CategorizationRequest>(row);
    read<Category>(row);
    read<DailySummary>(row);
    read<FeedbackEntry>(row);
    read<HourlyAppAggregate>(row);
    read<HourlyCategoryAggregate>(row);
    read<Task>(row);
    read<TrackingRule>(row);
    read<UserCategorySetting>(row);
    return 0;
}
