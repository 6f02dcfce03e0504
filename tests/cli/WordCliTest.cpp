/*
 * Runs the built program's `word` command through a shell and has LibreOffice read the resulting
 * document back, once as text for the table rows and once as PDF for the pictures. The input files
 * are made with PtBuilder in a temporary folder, which also takes the document and the
 * conversions. The conversions depend on the document being written first, so a failed command
 * ends the test at once.
 */
#include "CliTestSupport.h"
#include "data/TextCodec.h"
#include "support/OfficeReaders.h"
#include "support/PtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvell::test {
namespace {

// The report library the command loads sits in lib/ beside the program's folder, so the real
// executable is run here, not the commands in-process.
CommandOutput Word(const std::string& args) {
    // The offscreen platform lets Qt start without a display. The arguments go into the shell
    // command as they are, so callers must pass paths through Quoted.
    return RunCommand(std::string("QT_QPA_PLATFORM=offscreen ") + TARVELL_CLI + " word " + args);
}

TEST(WordCli, ElevenAnalysedFilesGiveARowEachAndTwoPagePictures) {
    ASSERT_EQ(RunCommand("command -v soffice").status, 0)
        << "LibreOffice reads the document back: scripts/install-deps --test installs it";
    TempFolder folder;
    std::string files;
    for (int i = 1; i <= 12; ++i) {
        PtBuilder b = AnalysedPost(i);
        b.analysedFlag = i == 12 ? 0 : 1; // the last is not analysed: no row, no block
        b.hasReportInfo = 1;
        // The builder takes the bytes as they lie in the file, so the title is encoded here and
        // must come back as readable text from the document.
        b.reportStrings = {*data::EncodeLegacy("护栏检测报告", "GB18030"),
                           "P",
                           "KX-" + std::to_string(i),
                           "",
                           "",
                           ""};
        const std::string name = "p" + std::to_string(i) + ".pt";
        b.WriteTo(folder / name);
        files += " " + Quoted(folder / name);
    }
    const std::string doc = folder / "报告.doc";
    const CommandOutput run = Word("-o " + Quoted(doc) + files);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("（11 行，2 页）"), std::string::npos) << run.output;

    // A profile of its own keeps the conversion away from the user's LibreOffice settings and from
    // an instance that is already running.
    const std::string profile = "file://" + (folder / "profile");
    // Without an output directory soffice writes into the current one, hence the cd; the result
    // takes the document's stem, 报告.txt.
    const CommandOutput text =
        RunCommand("cd " + Quoted(folder / "") + " && soffice -env:UserInstallation=" + profile +
                   " --headless --convert-to 'txt:Text (encoded):UTF8' " + Quoted(doc));
    ASSERT_EQ(text.status, 0) << text.output;
    const CommandOutput content = RunCommand("cat " + Quoted(folder / "报告.txt"));
    EXPECT_NE(content.output.find("护栏检测报告"), std::string::npos) << content.output;
    // The text export puts the table cells on lines of their own. The line break after the number
    // keeps KX-1 from being found in KX-10 or KX-11.
    for (int i = 1; i <= 11; ++i)
        EXPECT_NE(content.output.find("KX-" + std::to_string(i) + "\n2.500\n1.250\n1.250\n5100\n"),
                  std::string::npos)
            << i << content.output;
    EXPECT_EQ(content.output.find("KX-12\n"), std::string::npos);

    const CommandOutput pdf =
        RunCommand("cd " + Quoted(folder / "") + " && soffice -env:UserInstallation=" + profile +
                   " --headless --convert-to pdf " + Quoted(doc));
    ASSERT_EQ(pdf.status, 0) << pdf.output;
    // pdfimages prints two heading lines and then a line per image, so counting from the third
    // line gives the number of images.
    const CommandOutput images =
        RunCommand("pdfimages -list " + Quoted(folder / "报告.pdf") + " | tail -n +3 | wc -l");
    EXPECT_EQ(std::stoi(images.output), 2) << images.output;
}

// The same path is given as input and after -o; the exit status alone is looked at.
TEST(WordCli, RefusesAnOutputThatWouldReplaceAFile) {
    TempFolder folder;
    PtBuilder{}.WriteTo(folder / "a.pt");
    const CommandOutput run = Word("-o " + Quoted(folder / "a.pt") + " " + Quoted(folder / "a.pt"));
    EXPECT_EQ(run.status, 2) << run.output;
}

} // namespace
} // namespace tarvell::test
