/*
 * Writes one summary workbook from a list of measurement files. RunExcel settles the command line,
 * the workbook type and whether the output can be written before it collects any rows, so a bad
 * call costs no reading. An input that cannot be read is reported and makes the exit status a
 * failure, but the workbook is still written from the rest.
 */
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/ReportFiles.h"

#include "export/SummaryRows.h"
#include "export/XlsWorkbook.h"
#include "export/XlsxWorkbook.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <ostream>

namespace tarvell::cli {

namespace {

constexpr std::string_view kHelp =
    R"(Usage: tarvell-cli excel -o OUT.xls|OUT.xlsx [--code-page CP] FILE...

Writes the summary workbook: one sheet 结果汇总表 with the header 项目, 编号, 总长(m),
外露(m), 埋深(m) and one row per analysed file, in the order given. The names come from the
report metadata where a file has it, else from the instrument's texts; the lengths are those
of the file's chosen channel, as numbers with three decimals. Files that are not analysed
are left out. The type follows the extension: .xls (Excel 97-2003) or .xlsx. An existing
workbook is replaced whole.

  -o, --output OUT  the workbook to write
  --code-page CP    legacy code page of the text in the files (default GB18030)
A file that cannot be read is reported and the workbook still written with the others; a
workbook without any row (no file analysed) is written and reported on stderr.
)";

constexpr std::array<OptionDef, 3> kOptions{{kOutputOption, kOutputLongOption, kCodePageOption}};

enum class BookType { Xls, Xlsx };

// Compares without regard to ASCII case, so "A.XLSX" is accepted. A file named just ".xls" has no
// extension for std::filesystem and gives no type.
std::optional<BookType> TypeOf(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".xls")
        return BookType::Xls;
    if (extension == ".xlsx")
        return BookType::Xlsx;
    return std::nullopt;
}

} // namespace

int RunExcel(Args args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    if (const auto problem = ParseArgs(args, kOptions, parsed)) {
        return UsageError(err, "excel", *problem);
    }
    // Comes before the checks for output and files, so --help works alone; an unknown option
    // beside it is still a usage error.
    if (parsed.help) {
        out << kHelp;
        return kExitOk;
    }
    const std::string output = OutputOf(parsed);
    if (output.empty()) {
        return UsageError(err, "excel", "需要 -o OUT.xls 或 -o OUT.xlsx");
    }
    // Saving over one of the inputs would replace that measurement with the workbook.
    if (const auto input = InputReplacedBy(output, parsed.operands)) {
        return UsageError(err, "excel", "工作簿 " + output + " 也是输入文件");
    }
    const auto type = TypeOf(output);
    if (!type) {
        return UsageError(err, "excel", "工作簿的文件名须以 .xls 或 .xlsx 结尾");
    }
    if (parsed.operands.empty()) {
        return UsageError(err, "excel", "没有给出文件");
    }
    if (!OutputUsable(err, output)) {
        // The command line is well formed here and only the target is unusable, hence status 1 and
        // not 2.
        return kExitFailed;
    }

    std::string codePage;
    if (const auto problem = CodePageOf(parsed, codePage)) {
        return UsageError(err, "excel", *problem);
    }
    const auto summary = exports::CollectSummaryRows("", parsed.operands, codePage);
    // Kept for the end: with three files of which one is unreadable, the workbook is written from
    // the others and the command still returns 1.
    const int loaded = ReportSkipped(err, summary.skipped, parsed.operands);
    const auto status = *type == BookType::Xls ? exports::WriteXlsWorkbook(output, summary.rows)
                                               : exports::WriteXlsxWorkbook(output, summary.rows);
    if (!status) {
        ReportWriteFailure(err, status.error()); // the detail already names the workbook
        return kExitFailed;
    }
    out << "Excel已保存至" << output << '\n';
    if (summary.rows.empty()) {
        // Written as asked, but a header alone is no summary: say so.
        err << "tarvell-cli: " << TerminalText(output)
            << ": 工作簿中没有数据行: 所给文件中没有可读取的已分析文件\n";
    }
    // The note about missing rows does not change the status; only skipped files do.
    return loaded;
}

} // namespace tarvell::cli
