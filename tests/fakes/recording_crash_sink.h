#pragma once

#include "platform/log/crash_report_sink.h"

#include <QStringList>

// Keeps the breadcrumbs and errors that crash reporting would receive.
struct RecordingCrashSink final : CrashReportSink {
    QStringList lines;
    void addBreadcrumb(const QString& message) override { lines << message; }
    void recordError(const ErrorInfo& error, const QString& stackTrace, const QString& reason) override {
        lines << error.toString() + stackTrace + reason;
    }
};
