// The console output as usual, then every benchmark's time as a multiple of a floor measured in
// the same run (the benchmark whose name starts with the floor's), so that the figures do not
// depend on how fast the machine is.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace lumacoil::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // `floorName`: the floor benchmark's name; `floorIs`: what it does, for the heading.
    RatioReporter(std::string floorName, std::string floorIs)
        : floorName_(std::move(floorName)), floorIs_(std::move(floorIs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.benchmark_name();
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            times_.emplace_back(name + (run.report_label.empty() ? "" : " (" + run.report_label + ")"), seconds);
            if (name.rfind(floorName_, 0) == 0) floor_ = seconds;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        if (floor_ <= 0) return;
        std::printf("\nRatio to the copy floor (%s):\n", floorIs_.c_str());
        for (const auto& [name, time] : times_) std::printf("  %-42s %10.2fx\n", name.c_str(), time / floor_);
    }

private:
    std::string floorName_;
    std::string floorIs_;
    std::vector<std::pair<std::string, double>> times_;
    double floor_ = 0;
};

// A benchmark program's main: the benchmarks run, reported with their ratios to the floor.
inline int runWithRatios(int argc, char** argv, const char* floorName, const char* floorIs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(floorName, floorIs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace lumacoil::bench
