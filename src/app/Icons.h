#pragma once

#include <QIcon>

#include <cstdint>

namespace tarvell::app {

// The ribbon picture of a command; a null icon for commands without one.
QIcon CommandIcon(std::int32_t commandId);

// The application's own icon (window, About box, application button).
QIcon AppIcon();

} // namespace tarvell::app
