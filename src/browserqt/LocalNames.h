#pragma once

#include "qtcommon/LocalPath.h"

#include <QString>

#include <string>

namespace tarvell::browser {

using qtcommon::LocalPath;

// The name after the last "/" of a path as people read it (data::LocalNameText through
// `codePage`).
QString ShownFileName(const QString& path, const std::string& codePage);

} // namespace tarvell::browser
