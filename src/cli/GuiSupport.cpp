#include "cli/GuiSupport.h"

#include <array>
#include <cstdlib>

namespace tarvell::cli {

std::unique_ptr<QApplication> EnsureApplication() {
    if (QCoreApplication::instance() != nullptr)
        return nullptr;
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
