/*
 * Answers from the current display state and inputs whether a command can run, without changing
 * anything, and flips the two fill flags in place.
 */
#include "app/CommandRules.h"

#include "app/CommandIds.h"

namespace tarvell::app {

bool IsCommandEnabled(std::int32_t id, const CommandInputs& in) {
    const plot::DisplayState& s = in.display;
    switch (id) {
    case ID_FILE_SAVE:
    case ID_MENU_SAVENEXT:
    case ID_FILE_PRINT_SETUP:
        return s.m_bFileLoaded != 0;
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_PREVIEW:
    case ID_MENU_ONEPIC:
    case ID_MENU_BATCHPIC:
    case ID_MENU_EXCEL:
    case ID_MENU_WORD:
        return in.printReady != 0;
    case ID_MENU_DRAW:
        // The mode already on screen is the disabled one: with displayMode equal to ID_MENU_DRAW,
        // drawing is off and the list is on.
        return s.displayMode != ID_MENU_DRAW;
    case ID_MENU_LIST:
        return s.displayMode != ID_MENU_LIST;
    case ID_MENU_COMPRESS:
        return s.zoomStep != 0;
    case ID_MENU_EXPAND:
        return s.zoomStep != kLastZoomStep;
    case ID_EDIT_UNDO:
        return in.canUndo;
    case ID_EDIT_REDO:
        return in.canRedo;
    case ID_MENU_PREVFILE:
        return in.hasPreviousFile;
    case ID_MENU_NEXTFILE:
        return in.hasNextFile;
    default:
        return true;
    }
}

void ToggleFillUpper(plot::DisplayState& state) {
    state.fillUpper = state.fillUpper ? 0 : 1;
    // The other flag is cleared only on switching on, so toggling twice from 0 and 0 goes through
    // 1 and 0 back to both off.
    if (state.fillUpper)
        state.fillLower = 0;
}

void ToggleFillLower(plot::DisplayState& state) {
    state.fillLower = state.fillLower ? 0 : 1;
    if (state.fillLower)
        state.fillUpper = 0;
}

} // namespace tarvell::app
