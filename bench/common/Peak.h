#pragma once

namespace tarvell::bench {

// The largest resident size of this process since it started or since the last ResetPeak, in
// kB (VmHWM); -1 when unknown.
long PeakKilobytes();

// Sets the peak back to the present resident size (/proc/self/clear_refs), so that the next
// measurement's peak is its own; false when it cannot.
bool ResetPeak();

// Keeps the peak in kB of the run over `count` items, for ComparePeaks.
void RecordPeak(int count, long kb);

// Prints the peaks recorded for both counts and how much the long run's exceeds the short one's,
// against a target in MB; false when the target was missed.
bool ComparePeaks(const char* unit, int shortCount, int longCount, double targetMb);

} // namespace tarvell::bench
