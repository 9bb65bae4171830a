#pragma once

#include <benchmark/benchmark.h>

#include <vector>

// Reports as the library's own reporter does (its --benchmark_format, --benchmark_color, where "auto"
// colours only on a terminal, and --benchmark_counters_tabular) and notes a benchmark that ended with an
// error (its set-up did not produce what it measures, or its work failed): the program then ends with 1,
// so a run that measured nothing fails. Made after benchmark::Initialize, which reads those flags.
class FailureNotingReporter final : public benchmark::BenchmarkReporter {
  public:
    bool failed = false;
    bool ReportContext(const Context& context) override { return m_shown->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            failed = failed || run.error_occurred;
        m_shown->ReportRuns(runs);
    }
    void Finalize() override { m_shown->Finalize(); }

  private:
    // The library's, kept by it for the process's life.
    benchmark::BenchmarkReporter* m_shown = benchmark::CreateDefaultDisplayReporter();
};
