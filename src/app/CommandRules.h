#pragma once

#include "plot/DisplayState.h"

#include <cstdint>

namespace tarvell::app {

// The state the update rules of the command table read.
struct CommandInputs {
    const plot::DisplayState& display;
    std::int32_t printReady = 0;  // the report selection is not empty
    bool canUndo = false;         // the analysis history has a step back
    bool canRedo = false;         // and one forward
    bool hasPreviousFile = false; // the open file has a neighbour in the browser's list
    bool hasNextFile = false;
};

// Whether the command `id` is enabled; commands without a rule are always enabled.
bool IsCommandEnabled(std::int32_t id, const CommandInputs& in);

// The fill toggles: the two flags are never both set.
void ToggleFillUpper(plot::DisplayState& state);
void ToggleFillLower(plot::DisplayState& state);

} // namespace tarvell::app
