/*
 * Draws the icons for commands and for the application from SVG resources. CommandIcon maps the id
 * to a resource name and AppIcon uses a fixed one; both then go through SvgIcon, which renders
 * afresh on each call and keeps no cache.
 */
#include "app/Icons.h"

#include "app/CommandIds.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// Resources of a static library are registered by hand; outside any namespace by Qt's rule.
static void InitAppResources() {
    // The macro declares a global function, which inside a namespace would be looked up under the
    // wrong name.
    Q_INIT_RESOURCE(app);
}

namespace tarvell::app {

namespace {

const char* IconName(std::int32_t id) {
    switch (id) {
    case ID_FILE_OPEN:
        return "open";
    case ID_FILE_SAVE:
        return "save";
    case ID_MENU_SAVENEXT:
        return "save-next";
    case ID_FILE_PRINT:
        return "print";
    case ID_FILE_PRINT_PREVIEW:
        return "print-preview";
    case ID_FILE_PRINT_SETUP:
        return "print-setup";
    case ID_MENU_ONEPIC:
        return "picture-one";
    case ID_MENU_BATCHPIC:
        return "picture-batch";
    case ID_MENU_EXCEL:
        return "excel";
    case ID_MENU_WORD:
        return "word";
    case ID_MENU_DRAW:
        return "time-domain";
    case ID_MENU_LIST:
        return "spectrum";
    case ID_MENU_COMPRESS:
        return "compress";
    case ID_MENU_EXPAND:
        return "expand";
    case ID_MENU_FILLTOP:
        return "fill-upper";
    case ID_MENU_FILLDOWN:
        return "fill-lower";
    case ID_MENU_EXPAMPLIFY:
        return "exp-amplify";
    case ID_MENU_PREVFILE:
        return "prev-file";
    case ID_MENU_NEXTFILE:
        return "next-file";
    case ID_APP_ABOUT:
        return "about";
    case ID_CONTACT:
        return "contact";
    case ID_APP_EXIT:
        return "exit";
    default:
        return nullptr;
    }
}

// Rendered by hand at each size, so the icons need no image plugin at run time.
QIcon SvgIcon(const QString& name) {
    // Must come before the first use of a ":/app" path; registering again on later calls does no
    // harm.
    InitAppResources();
    QSvgRenderer renderer(QStringLiteral(":/app/icons/%1.svg").arg(name));
    // A missing or unparsable picture ends as a null icon, so the command shows its text alone.
    if (!renderer.isValid())
        return {};
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        // A new pixmap has undefined contents, so it is cleared before the picture is drawn over
        // it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        // Painting has to end before the pixmap is handed to the icon, which shares its data.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QIcon CommandIcon(std::int32_t commandId) {
    const char* name = IconName(commandId);
    // A null name marks a command without a picture and skips the resource lookup.
    return name ? SvgIcon(QString::fromLatin1(name)) : QIcon();
}

QIcon AppIcon() {
    return SvgIcon(QStringLiteral("tarvell"));
}

} // namespace tarvell::app
