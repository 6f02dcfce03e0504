#pragma once

#include <QString>

#include <string>

namespace tarvell::browser {

// Paths carry the bytes of file names (data::LocalNameToUtf16): a name from a Chinese Windows
// machine that is not UTF-8 keeps its bytes. The bytes of a path.
std::string LocalPath(const QString& path);

// The name after the last "/" of a path as people read it (data::LocalNameText through
// `codePage`).
QString ShownFileName(const QString& path, const std::string& codePage);

} // namespace tarvell::browser
