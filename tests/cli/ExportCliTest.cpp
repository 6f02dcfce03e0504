/*
 * Drives the tool's excel command in-process through RunTool and judges it by exit code, both
 * output streams and the workbook read back from disk. Inputs are built from AnalysedFile,
 * adjusted field by field and written into a scratch folder; a builder change reaches the command
 * only after another WriteTo. Rows are compared as whole cells against Header() plus the expected
 * data, once the reader's problem string is known to be empty.
 */
#include "cli/Commands.h"

#include "CliTestSupport.h"
#include "data/SystemReason.h"
#include "support/Encoded.h"
#include "support/OfficeReaders.h"
#include "support/PtBuilder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tarvell::cli {
namespace {

using test::CliRun;
using test::Encoded;
using test::PtBuilder;
using test::ReadCell;
using test::RunTool;
using test::ScratchFolder;

// Channel 1 is selected and its neighbours hold 9.0, so a summary that took the wrong channel
// would show 9 in the length columns. Exposed length is fixed at 0.5 and depth is the rest: a
// total of 2.5 gives 2.0. The totals used here are exact in binary, so no float rounding reaches
// the expected cells.
PtBuilder AnalysedFile(float total) {
    PtBuilder b;
    b.analysedFlag = 1;
    b.selectedChannel = 1;
    b.totalLength = {9.0f, total, 9.0f};
    b.exposedLength = {9.0f, 0.5f, 9.0f};
    b.embeddedDepth = {9.0f, total - 0.5f, 9.0f};
    return b;
}

std::vector<ReadCell> Header() {
    return {ReadCell::Text("项目"), ReadCell::Text("编号"), ReadCell::Text("总长(m)"),
            ReadCell::Text("外露(m)"), ReadCell::Text("埋深(m)")};
}

TEST(Excel, AnalysedFilesInOrderAndTheUnreadableReported) {
    // The upper-case name checks that the extension is accepted whatever its case, besides
    // covering the second format.
    for (const std::string name : {"summary.xls", "SUMMARY.XLSX"}) {
        SCOPED_TRACE(name);
        ScratchFolder folder;
        PtBuilder withMetadata = AnalysedFile(2.5f);
        withMetadata.hasReportInfo = 1;
        // Entries 1 and 2 must surface as the first two columns. No --code-page is passed, so
        // GB18030 has to be the default decoding.
        withMetadata.reportStrings = {
            "", Encoded("O'Brien 沈海高速", "GB18030"), Encoded("左幅-17", "GB18030"), "", "", ""};
        withMetadata.WriteTo(folder / "a.pt");
        PtBuilder notAnalysed = AnalysedFile(3.0f);
        notAnalysed.analysedFlag = 0;
        notAnalysed.WriteTo(folder / "b.pt");
        // Without report strings set, the first two columns are expected from projectText and
        // fileText.
        PtBuilder plain = AnalysedFile(1.25f);
        plain.projectText = "G15";
        plain.fileText = "P0417";
        plain.WriteTo(folder / "c.pt");

        const std::string out = folder / name;
        // The arguments are deliberately not alphabetical: c.pt's row must come before a.pt's. The
        // unanalysed b.pt yields neither a row nor a message.
        const CliRun run = RunTool({"excel", "-o", out, folder / "c.pt", folder / "missing.pt",
                                    folder / "b.pt", folder / "a.pt"});
        // One unreadable input fails the run, yet the workbook is still written and announced.
        EXPECT_EQ(run.code, kExitFailed);
        EXPECT_EQ(run.out, "Excel已保存至" + out + "\n");
        EXPECT_EQ(run.err, "tarvell-cli: " + folder / "missing.pt" +
                               ": 无法读取文件: " + tarvell::data::SystemReason(ENOENT) + "\n");

        // ends_with is case-sensitive, so SUMMARY.XLSX takes the openpyxl branch; an upper-case
        // .XLS name added to the loop would too.
        const test::ReadBook book =
            name.ends_with(".xls") ? test::ReadXlsWithXlrd(out) : test::ReadXlsxWithOpenpyxl(out);
        ASSERT_EQ(book.problem, "");
        EXPECT_EQ(book.sheets, std::vector<std::string>{"结果汇总表"});
        EXPECT_EQ(book.rows,
                  (std::vector<std::vector<ReadCell>>{
                      Header(),
                      {ReadCell::Text("G15"), ReadCell::Text("P0417"), ReadCell::Number(1.25),
                       ReadCell::Number(0.5), ReadCell::Number(0.75)},
                      {ReadCell::Text("O'Brien 沈海高速"), ReadCell::Text("左幅-17"),
                       ReadCell::Number(2.5), ReadCell::Number(0.5), ReadCell::Number(2.0)},
                  }));
    }
}

// Having nothing to list is a success, unlike an unreadable input.
TEST(Excel, NoAnalysedFileGivesTheHeaderAloneInTheCodePageGiven) {
    ScratchFolder folder;
    PtBuilder big5 = AnalysedFile(2.0f);
    big5.analysedFlag = 0;
    big5.WriteTo(folder / "a.pt");
    const std::string out = folder / "summary.xls";
    const CliRun run = RunTool({"excel", "--code-page", "BIG5", "-o", out, folder / "a.pt"});
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(run.out, "Excel已保存至" + out + "\n");
    const test::ReadBook header = test::ReadXlsWithXlrd(out);
    ASSERT_EQ(header.problem, "");
    EXPECT_EQ(header.rows, std::vector<std::vector<ReadCell>>{Header()});

    // The same file analysed, its metadata in Big5.
    big5.analysedFlag = 1;
    big5.hasReportInfo = 1;
    big5.reportStrings = {"", Encoded("臺北", "BIG5"), Encoded("樁號", "BIG5"), "", "", ""};
    big5.WriteTo(folder / "a.pt");
    // Uses the --code-page=BIG5 spelling, where the first run passed the value separately, and
    // writes over the earlier workbook.
    ASSERT_EQ(RunTool({"excel", "--code-page=BIG5", "-o", out, folder / "a.pt"}).code, kExitOk);
    const test::ReadBook book = test::ReadXlsWithXlrd(out);
    ASSERT_EQ(book.problem, "");
    // Must stop the test here, since the checks below index row 1.
    ASSERT_EQ(book.rows.size(), 2u);
    EXPECT_EQ(book.rows[1][0], ReadCell::Text("臺北"));
    EXPECT_EQ(book.rows[1][1], ReadCell::Text("樁號"));
}

TEST(Excel, CommandLineMistakesWriteNothing) {
    ScratchFolder folder;
    AnalysedFile(2.0f).WriteTo(folder / "a.pt");
    // Taken before the runs because two cases name this input as their output.
    const auto original = test::FileBytes(folder / "a.pt");
    struct Case {
        std::vector<std::string> args;
        std::string complaint;
    };
    // The last two cases expect the clash with an input to be reported even though .pt is also a
    // wrong extension. In the final one ./a.pt differs from a.pt as text, so comparing the path
    // strings alone would miss it.
    for (const Case& c : {
             Case{{"excel", folder / "a.pt"}, "需要 -o OUT.xls 或 -o OUT.xlsx"},
             Case{{"excel", "-o", folder / "out.csv", folder / "a.pt"}, "须以 .xls 或 .xlsx 结尾"},
             Case{{"excel", "-o", folder / "out.xls"}, "没有给出文件"},
             Case{{"excel", "-o", folder / "a.xls", "--sheet", "x", folder / "a.pt"},
                  "未知选项 --sheet"},
             Case{{"excel", "-o", folder / "a.pt", folder / "a.pt"}, "也是输入文件"},
             Case{{"excel", "--output", folder / "./a.pt", folder / "a.pt"}, "也是输入文件"},
         }) {
        SCOPED_TRACE(c.args.back());
        const CliRun run = RunTool(c.args);
        EXPECT_EQ(run.code, kExitUsage);
        EXPECT_NE(run.err.find(c.complaint), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(test::FileBytes(folder / "a.pt"), original);
    EXPECT_FALSE(std::filesystem::exists(folder / "out.xls"));
    EXPECT_FALSE(std::filesystem::exists(folder / "out.csv"));
}

TEST(Excel, AWorkbookThatCannotBeWrittenIsReported) {
    ScratchFolder folder;
    AnalysedFile(2.0f).WriteTo(folder / "a.pt");
    // The parent folder doesn't exist, so creating the file fails with ENOENT while the input
    // itself is good; the saved message must then stay off the output.
    const std::string out = folder / "no such folder/summary.xls";
    const CliRun run = RunTool({"excel", "-o", out, folder / "a.pt"});
    EXPECT_EQ(run.code, kExitFailed);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tarvell-cli: " + out +
                           ": 无法创建文件: " + tarvell::data::SystemReason(ENOENT) + "\n");
}

} // namespace
} // namespace tarvell::cli
