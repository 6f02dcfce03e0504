/*
 * Runs the tests inside one QApplication, which must exist before a widget is created.
 */
#include "support/FontPackages.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new tarvell::test::FontPackages);
    return RUN_ALL_TESTS();
}
