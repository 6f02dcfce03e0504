#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvell::browser {

// One measurement file of a folder as the tree lists it.
struct ListedFile {
    std::string name;    // file name with its extension, as stored on disk
    bool marked = false; // the analysed word at byte 76 is non-zero
};

// Natural order ignoring ASCII case: digit runs compare by value ("P2" before "P10").
// Names equal under that rule fall back to their bytes, so the order is total.
int NaturalCompare(std::string_view a, std::string_view b);
inline bool NaturalLess(std::string_view a, std::string_view b) {
    return NaturalCompare(a, b) < 0;
}

// The .pt files of `folder` (not recursive), sorted by NaturalLess. Files that cannot be opened
// or read are left out; files too short to hold the analysed word are listed unmarked. A folder
// that cannot be listed gives an empty list.
std::vector<ListedFile> ListPtFiles(const std::string& folder);

} // namespace tarvell::browser
