#pragma once

#include "plot/DisplayState.h"

#include <cstdint>

namespace tarvell::app {

// Command ids of the ribbon, the application menu and the accelerators.
constexpr std::int32_t ID_FILE_NEW = 57600;
constexpr std::int32_t ID_FILE_OPEN = 57601;
constexpr std::int32_t ID_FILE_SAVE = 57603;
constexpr std::int32_t ID_FILE_PRINT_SETUP = 57606;
constexpr std::int32_t ID_FILE_PRINT = 57607;
constexpr std::int32_t ID_FILE_PRINT_PREVIEW = 57609;
constexpr std::int32_t ID_FILE_MRU_FILE1 = 57616; // recent entries: 57616 + index
constexpr std::int32_t ID_EDIT_COPY = 57634;
constexpr std::int32_t ID_EDIT_CUT = 57635;
constexpr std::int32_t ID_EDIT_PASTE = 57637;
constexpr std::int32_t ID_EDIT_UNDO = 57643;
constexpr std::int32_t ID_EDIT_REDO = 57644;
constexpr std::int32_t ID_APP_ABOUT = 57664;
constexpr std::int32_t ID_APP_EXIT = 57665;
constexpr std::int32_t ID_NEXT_PANE = 57680;
constexpr std::int32_t ID_PREV_PANE = 57681;

using plot::ID_MENU_DRAW; // 32780
using plot::ID_MENU_LIST; // 32781
constexpr std::int32_t ID_MENU_COMPRESS = 32782;
constexpr std::int32_t ID_MENU_EXPAND = 32783;
constexpr std::int32_t ID_MENU_FILLTOP = 32784;
constexpr std::int32_t ID_MENU_FILLDOWN = 32785;
constexpr std::int32_t ID_CONTACT = 32787;
constexpr std::int32_t ID_MENU_ONEPIC = 32811;
constexpr std::int32_t ID_MENU_BATCHPIC = 32812;
constexpr std::int32_t ID_MENU_EXCEL = 32813;
constexpr std::int32_t ID_MENU_WORD = 32814;
constexpr std::int32_t ID_MENU_EXPAMPLIFY = 32822; // exponential amplification of the trace
constexpr std::int32_t ID_MENU_PREVFILE = 32820;   // the file before the open one in the list
constexpr std::int32_t ID_MENU_NEXTFILE = 32821;
constexpr std::int32_t ID_MENU_SAVENEXT = 32823; // the analysis into the file, then the next one

constexpr int kRecentFileCount = 5;
constexpr int kLastZoomStep = 4;

} // namespace tarvell::app
