#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvell::fuzz {

// Runs one input through the .pt reader and the metadata save; aborts when an invariant breaks.
void RunPtInput(const std::uint8_t* data, std::size_t size);

} // namespace tarvell::fuzz
