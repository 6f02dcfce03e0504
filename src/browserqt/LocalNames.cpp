/*
 * Turns a path into the readable name of its last component.
 */
#include "browserqt/LocalNames.h"

#include "data/TextCodec.h"

namespace tarvell::browser {

QString ShownFileName(const QString& path, const std::string& codePage) {
    // Without a "/", -1 + 1 keeps the whole string.
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    return QString::fromStdString(data::LocalNameText(name.toStdU16String(), codePage));
}

} // namespace tarvell::browser
