#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// The usual table, with each benchmark's time kept for the ratios a bench prints after it: with
// repetitions its median, steadier on a shared machine than any one run.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            if ((run.run_type == Run::RT_Iteration && run.repetitions <= 1)
                || (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")) {
                times[run.run_name.str()] = run.GetAdjustedRealTime();
                for (const auto &[counterName, value] : run.counters)
                    counters[run.run_name.str()][counterName] = value.value;
            }
        }
    }

protected:
    // The time of `name` run with `argument` as its first argument, or with none, if it ran.
    std::optional<double> find(const std::string &name, const std::string &argument = {}) const
    {
        const std::string prefix = runPrefix(name, argument);
        for (const auto &[key, time] : times)
            if (key.rfind(prefix, 0) == 0)
                return time;
        return std::nullopt;
    }

    // The counter `counterName` of `name` run with `argument`, as `find` finds its time.
    std::optional<double> counter(const std::string &name, const std::string &argument,
                                  const std::string &counterName) const
    {
        const std::string prefix = runPrefix(name, argument);
        for (const auto &[key, values] : counters) {
            if (key.rfind(prefix, 0) != 0)
                continue;
            const auto value = values.find(counterName);
            if (value != values.end())
                return value->second;
        }
        return std::nullopt;
    }

    // By run name, such as "BM_Engine/2/real_time".
    std::map<std::string, double> times;
    std::map<std::string, std::map<std::string, double>> counters;

private:
    // How the names of `name`'s runs with `argument` (or with any) begin.
    static std::string runPrefix(const std::string &name, const std::string &argument)
    {
        return name + "/" + (argument.empty() ? "" : argument + "/");
    }
};
