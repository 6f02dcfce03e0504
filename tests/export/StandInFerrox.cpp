// A report library that writes nothing and keeps a line per call, for checking what the program
// asks of the real one. Built without one entry point when STAND_IN_WITHOUT is defined.
#include "reportlib/Ferrox.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_calls;

std::string Utf8(const FerroxChar* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        const unsigned c = *text;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

extern "C" {

FERROX_API void OpenWord_Tarvell(const FerroxChar* title) {
    g_calls.clear();
    g_calls.push_back("open " + Utf8(title));
}

FERROX_API void WirteInfo_Tarvell(const WordRow* row) {
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, " %.3f %.3f %.3f %.0f",
                  static_cast<double>(row->totalLength), static_cast<double>(row->embeddedDepth),
                  static_cast<double>(row->exposedLength), static_cast<double>(row->waveSpeed));
    g_calls.push_back("row " + Utf8(row->postNo) + numbers);
}

#ifndef STAND_IN_WITHOUT_BOOKMARKS
FERROX_API void BookMarks_Tarvell(void) {
    g_calls.push_back("bookmarks");
}
#endif

FERROX_API void MG_DrawBMP(const FerroxPage* page) {
    g_calls.push_back("page " + std::to_string(page->width) + "x" + std::to_string(page->height));
}

FERROX_API void ColseWord(const FerroxChar* path) {
    g_calls.push_back("close " + Utf8(path));
}

// The calls since the last OpenWord_Tarvell, one per line.
FERROX_API const char* StandIn_Calls(void) {
    static std::string joined;
    joined.clear();
    for (const std::string& call : g_calls)
        joined += call + "\n";
    return joined.c_str();
}
}
