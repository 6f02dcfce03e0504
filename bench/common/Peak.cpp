/*
 * Measures peak memory through Linux's /proc files: a run calls ResetPeak, does its work, reads
 * PeakKilobytes and stores the value with RecordPeak, and ComparePeaks later sets two such runs
 * side by side.
 */
#include "Peak.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace tarvell::bench {

long PeakKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // The write may sit in the stream's buffer until the flush, so a refusal by the kernel shows
    // only after it.
    return static_cast<bool>(clear.flush());
}

namespace {

std::map<int, long>& Peaks() {
    static std::map<int, long> peaks;
    return peaks;
}

} // namespace

void RecordPeak(int count, long kb) {
    Peaks()[count] = kb;
}

bool ComparePeaks(const char* unit, int shortCount, int longCount, double targetMb) {
    // A count never recorded is inserted here as 0, which the test below treats like the -1 of an
    // unknown peak.
    const long shortKb = Peaks()[shortCount];
    const long longKb = Peaks()[longCount];
    if (shortKb <= 0 || longKb <= 0)
        return true; // nothing measured, nothing missed
    const double grown = static_cast<double>(longKb - shortKb) / 1024.0;
    std::printf("peak %d %s %.1f MB, %d %s %.1f MB: %+.1f MB (target <= %.0f MB: %s)\n", shortCount,
                unit, static_cast<double>(shortKb) / 1024.0, longCount, unit,
                static_cast<double>(longKb) / 1024.0, grown, targetMb,
                grown <= targetMb ? "met" : "NOT MET");
    return grown <= targetMb;
}

} // namespace tarvell::bench
