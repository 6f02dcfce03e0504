/*
 * Turns a Qt path into local file name bytes through its UTF-16 form.
 */
#include "qtcommon/LocalPath.h"

#include "data/TextCodec.h"

namespace tarvell::qtcommon {

std::string LocalPath(const QString& path) {
    return data::LocalNameFromUtf16(path.toStdU16String());
}

} // namespace tarvell::qtcommon
