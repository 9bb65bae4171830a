// The fuzzers compile the records' code without the logging facade: its warnings go nowhere here.
#include "platform/log/app_logger.h"

void AppLogger::warning(const QString&, const QString&, const std::optional<ErrorInfo>&) {}
