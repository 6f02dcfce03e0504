#include "cli/GuiSupport.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <cstdlib>

namespace tarvell::cli {

namespace {

QtMessageHandler previousHandler = nullptr;

// Where nobody is logged in to a desktop there is no runtime folder, and Qt says so on every
// start; a tool that only draws files needs none, so that one warning stays off stderr.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: ")) &&
        message.contains(QLatin1String("XDG_RUNTIME_DIR")))
        return;
    if (previousHandler != nullptr)
        previousHandler(type, context, message);
}

} // namespace

std::unique_ptr<QApplication> EnsureApplication() {
    if (QCoreApplication::instance() != nullptr)
        return nullptr;
    if (previousHandler == nullptr)
        previousHandler = qInstallMessageHandler(QuietHandler);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    static int argc = 1;
    static char name[] = "tarvell-cli";
    static std::array<char*, 2> argv{name, nullptr};
    return std::make_unique<QApplication>(argc, argv.data());
}

} // namespace tarvell::cli
