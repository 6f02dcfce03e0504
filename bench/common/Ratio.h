#pragma once

#include <string>

namespace tarvell::bench {

// Reports the benchmark `subject` as a multiple of `reference` (full benchmark names, as
// printed), next to the target it should stay under (0 for "report only").
void CompareTo(const std::string& subject, const std::string& reference, double target = 0.0);

// Runs the registered benchmarks, prints the usual table, then one line per comparison.
// Returns 3 when a comparison missed its target.
int RunBenchmarks(int argc, char** argv);

} // namespace tarvell::bench
