// A report library that keeps a line per call, for checking what the program asks of the real
// one. It has no Ferrox_LastStatus, which the interface allows, so it cannot say whether it
// wrote; it writes nothing unless told to. Built without one entry point when
// STAND_IN_WITHOUT_BOOKMARKS is defined.
#include "reportlib/Ferrox.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_calls;
bool g_writeOnClose = false;

// The path's bytes: lone surrogates U+DC00 + b stand for bytes that are not UTF-8.
std::string PathBytes(const FerroxChar* path) {
    std::string out;
    for (; path != nullptr && *path != 0; ++path) {
        const unsigned c = *path;
        if (c >= 0xDC80 && c <= 0xDCFF)
            out += static_cast<char>(c - 0xDC00);
        else if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
            out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        else
            out +=
                {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                 static_cast<char>(0x80 | (c & 0x3F))};
    }
    return out;
}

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
    if (!g_writeOnClose)
        return;
    if (std::FILE* file = std::fopen(PathBytes(path).c_str(), "wb")) {
        std::fputs("{\\rtf1 stand-in}", file);
        std::fclose(file);
    }
}

// Whether ColseWord writes a small document at its path.
FERROX_API void StandIn_WriteOnClose(int write) {
    g_writeOnClose = write != 0;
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
