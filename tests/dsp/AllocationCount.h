#pragma once

#include <cstddef>

namespace tarvell::dsp::test {

// Number of global operator new calls made by this thread so far.
std::size_t AllocationsSoFar();

} // namespace tarvell::dsp::test
