/*
 * Hands libFuzzer's input unchanged to RunPtInput, and reports it as handled.
 */
#include "PtFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvell::fuzz::RunPtInput(data, size);
    return 0;
}
