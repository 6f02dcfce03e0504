#pragma once

#include "browserqt/LocalNames.h"
#include "data/FileData.h"
#include "data/Result.h"

#include <QString>

#include <array>
#include <string>

namespace tarvell::app {

// The folder of a path: the text before its last "/" when that "/" is not the first character;
// otherwise empty (a file directly under the root, or a bare name).
QString FolderOf(const QString& path);

// The name after the last "/" under the same rule; otherwise empty.
QString FileNameOf(const QString& path);

using browser::LocalPath;

// Whether anything is at a path.
bool PathExists(const QString& path);

// The file name of a path for the window title: as people read it (data::LocalNameText through
// `codePage`), the whole path when it has no folder, and "[*]" kept as text rather than taken for
// Qt's placeholder.
QString TitleName(const QString& path, const std::string& codePage);

// The check every way of opening runs first: a regular file (data::RegularFile) that opens for
// reading and is not empty.
data::Status CheckReadable(const QString& path);

constexpr int kStatusFields = 7;

// The status bar's seven file panes before any file has been opened.
std::array<QString, kStatusFields> InitialStatusTexts();

// The status bar's seven file panes for an open record.
std::array<QString, kStatusFields> StatusTexts(const data::FileData& record);

} // namespace tarvell::app
