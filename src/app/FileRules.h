#pragma once

#include "data/FileData.h"
#include "data/Result.h"

#include <QString>

#include <array>

namespace tarvell::app {

// The folder of a path: the text before its last "/" when that "/" is not the first character;
// otherwise empty (a file directly under the root, or a bare name).
QString FolderOf(const QString& path);

// The name after the last "/" under the same rule; otherwise empty.
QString FileNameOf(const QString& path);

// The check every way of opening runs first: a regular file that opens for reading and is not
// empty.
data::Status CheckReadable(const QString& path);

constexpr int kStatusFields = 7;

// The status bar's seven file panes before any file has been opened.
std::array<QString, kStatusFields> InitialStatusTexts();

// The status bar's seven file panes for an open record.
std::array<QString, kStatusFields> StatusTexts(const data::FileData& record);

} // namespace tarvell::app
