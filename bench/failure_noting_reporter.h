#pragma once

#include <benchmark/benchmark.h>

#include <vector>

// Reports on the console and notes a benchmark that ended with an error (its set-up did not produce
// what it measures, or its work failed): the program then ends with 1, so a run that measured nothing
// fails.
class FailureNotingReporter final : public benchmark::ConsoleReporter {
  public:
    bool failed = false;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            failed = failed || run.error_occurred;
        ConsoleReporter::ReportRuns(runs);
    }
};
