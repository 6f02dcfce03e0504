/*
 * Tests and builds file paths as plain bytes, without looking at the disk.
 */
#include "data/FileNames.h"

namespace tarvell::data {

bool HasPtExtension(std::string_view name) {
    if (name.size() < 3)
        return false;
    const std::string_view ext = name.substr(name.size() - 3);
    return ext[0] == '.' && (ext[1] == 'p' || ext[1] == 'P') && (ext[2] == 't' || ext[2] == 'T');
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // Both "data" and "data/" give "data/a.pt" for the name a.pt.
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path += name;
}

} // namespace tarvell::data
