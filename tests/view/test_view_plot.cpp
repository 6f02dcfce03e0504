/*
 * Runs the plot command in-process on a synthetic recording and checks the PNG it writes pixel by
 * pixel, along with its exit codes and error text. The fixture writes a fresh recording into a
 * temporary folder before each test; the tests hand its path and an output path to Plot, then load
 * the picture back. Repeated runs within a test overwrite the same PNG, so each picture has to be
 * loaded before the next run.
 */
#include "cli/Commands.h"
#include "support/PtBuilder.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace tarvell;

namespace {

// Takes args by value, so putting the command name in front leaves the caller's case table
// unchanged. Normal output is dropped; error text is copied out only when errText is given.
int Plot(std::vector<std::string> args, std::string* errText = nullptr) {
    args.insert(args.begin(), "plot");
    std::ostringstream out;
    std::ostringstream err;
    const int code = cli::RunCli(args, out, err);
    if (errText != nullptr) {
        *errText = err.str();
    }
    return code;
}

class PlotCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        test::PtBuilder pt;
        pt.sampleInterval = 10;
        pt.waveSpeed = 4000;
        pt.analysedFlag = 1;
        pt.selectedChannel = 2;
        // The pixel checks rely on the top marker at 50 in all three channels; changing it moves
        // the expected marker columns.
        pt.topIndex = {50, 50, 50};
        pt.bottomIndex = {300, 300, 300};
        pt.exposedIndex = {100, 100, 100};
        for (auto& channel : pt.samples) {
            channel.assign(1024, 0);
            channel[60] = 1200;
        }
        pt.WriteTo(file);
    }

    // Must stay declared before file and png, because their initialisers take paths from it.
    QTemporaryDir folder;
    std::string file = folder.filePath("post.pt").toStdString();
    std::string png = folder.filePath("out.png").toStdString();
};

} // namespace

TEST_F(PlotCommandTest, PaintsThePaneWithTheFilesMarkers) {
    ASSERT_EQ(Plot({"--size", "700x350", "--select", "1", "--cursor", "200", "-o", png, file}), 0);
    const QImage picture =
        QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
    // Stops here if the PNG failed to load: a null image has size 0x0 and its pixels mean nothing.
    ASSERT_EQ(picture.size(), QSize(700, 350));
    // Views are (350 - 50) / 3 = 100 high at y = 10, 120, 230, inside a one-pixel border.
    EXPECT_EQ(picture.pixel(14, 14), qRgb(255, 255, 255));
    EXPECT_EQ(picture.pixel(14, 124), qRgb(204, 255, 255));
    EXPECT_EQ(picture.pixel(10, 10), qRgb(0, 0, 0));
    // The top marker in not-XOR: its own blue over white, blue and cyan mixed in view 1.
    EXPECT_EQ(picture.pixel(11 + 50, 10 + 5), qRgb(0, 0, 255));
    // Per colour channel the result is ~(pen ^ background): blue 0,0,255 over 204,255,255 gives
    // 51,0,255, and the black cursor gives 51,0,0. The column is margin 10 plus border 1 plus the
    // index.
    EXPECT_EQ(picture.pixel(11 + 50, 120 + 5), qRgb(51, 0, 255));
    EXPECT_EQ(picture.pixel(11 + 50, 230 + 5), qRgb(0, 0, 255));
    EXPECT_EQ(picture.pixel(11 + 200, 120 + 5), qRgb(51, 0, 0)); // cursor over cyan

    ASSERT_EQ(Plot({"--mode", "spectrum", "--size", "700x350", "--output", png, file}), 0);
    const QImage spectrum =
        QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(spectrum.pixel(11 + 50, 10 + 5), qRgb(255, 255, 255)); // no markers
}

TEST_F(PlotCommandTest, ZoomStepStretchesTheTimeAxis) {
    // The top marker at index 50 stands at x = 50 at zoom 1.0 (step 1) and x = 150 at 3.0.
    struct Case {
        const char* step;
        int markerX, clearX;
    };
    // Each step also checks the other step's column for white, so a marker that ignores the zoom
    // fails.
    for (const Case& c : {Case{"1", 50, 150}, Case{"3", 150, 50}}) {
        SCOPED_TRACE(c.step);
        ASSERT_EQ(Plot({"--size", "700x350", "--zoom-step", c.step, "-o", png, file}), 0);
        const QImage picture =
            QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(picture.pixel(11 + c.markerX, 10 + 5), qRgb(0, 0, 255));
        EXPECT_EQ(picture.pixel(11 + c.clearX, 10 + 5), qRgb(255, 255, 255));
    }
}

TEST_F(PlotCommandTest, RefusesBadArgumentsAndUnreadableFiles) {
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    // Rejected arguments give 2, including --cursor without --select; an unreadable input or
    // unwritable output gives 1.
    const Case cases[] = {
        {{file}, 2},
        {{"-o", png}, 2},
        {{"--mode", "bars", "-o", png, file}, 2},
        {{"--size", "700", "-o", png, file}, 2},
        {{"--size", "0x300", "-o", png, file}, 2},
        {{"--zoom-step", "5", "-o", png, file}, 2},
        {{"--select", "3", "-o", png, file}, 2},
        {{"--cursor", "10", "-o", png, file}, 2},
        {{"-o", png, folder.filePath("missing.pt").toStdString()}, 1},
        {{"-o", folder.filePath("no/such/dir.png").toStdString(), file}, 1},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(Plot(c.args, &err), c.code) << testing::PrintToString(c.args);
        EXPECT_FALSE(err.empty());
    }
    std::string err;
    Plot({"-o", png, folder.filePath("missing.pt").toStdString()}, &err);
    EXPECT_NE(err.find("无法读取文件"), std::string::npos) << err;
}
