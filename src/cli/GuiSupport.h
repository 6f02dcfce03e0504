#pragma once

#include <QApplication>

#include <memory>

namespace tarvell::cli {

// The application object that fonts, pictures and widgets need; on a machine without a
// display it paints on the offscreen platform. Null when one exists already.
std::unique_ptr<QApplication> EnsureApplication();

// Primary screen height the report fonts follow in a tool without a screen of its own.
constexpr int kHeadlessScreenHeight = 1080;

} // namespace tarvell::cli
