#pragma once

#include <QString>

#include <string>

namespace tarvell::qtcommon {

// Paths carry the bytes of file names (data::LocalNameToUtf16): a name from a Chinese Windows
// machine that is not UTF-8 keeps its bytes. The bytes of a path.
std::string LocalPath(const QString& path);

} // namespace tarvell::qtcommon
