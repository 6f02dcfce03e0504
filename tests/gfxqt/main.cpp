#include "support/FontPackages.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

// The Qt backend's fonts and screen need an application object.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    testing::AddGlobalTestEnvironment(new tarvell::test::FontPackages);
    return RUN_ALL_TESTS();
}
