/*
 * Writes one set of report metadata into many measurement files. RunMeta parses the options once,
 * builds a single ReportInfo and a code page from them, and hands both to one of two loops,
 * SaveEach or, with --batch, SaveBatch. Either loop goes through the files in the order given and
 * does not stop at a failure; the exit code tells whether some file failed.
 */
#include "cli/CliSupport.h"
#include "cli/Commands.h"

#include "data/PtWriters.h"

#include <array>
#include <ostream>
#include <span>

namespace tarvell::cli {

namespace {

constexpr std::string_view kHelp =
    R"(Usage: tarvell-cli meta [--batch] [--title T] [--project P] [--post-no N]
                        [--test-time T] [--unit U] [--inspector I] [--code-page CP] FILE...

Writes the six lines of report metadata into each file (values as UTF-8, stored in the
legacy code page). A value left out is written empty. Nothing else in a file changes, and a
file that cannot be written keeps its old contents.

  --title T       工程名称, the page title      --project P     项目
  --post-no N     立柱编号                      --test-time T   时间
  --unit U        检测单位                      --inspector I   检测人
  --batch         each file gets its own post name (from the instrument) as its post
                  number where it has one, else N
  --code-page CP  legacy code page of the text in the files (default GB18030)
A file that fails is reported and the others are still saved.
)";

constexpr std::array<OptionDef, 8> kOptions{{
    {"--batch", false},
    {"--title", true},
    {"--project", true},
    {"--post-no", true},
    {"--test-time", true},
    {"--unit", true},
    {"--inspector", true},
    kCodePageOption,
}};

// Gives every file the same info, post number included. An empty path list would return kExitOk
// with no output; RunMeta refuses that case beforehand.
int SaveEach(const std::vector<std::string>& paths, const data::ReportInfo& info,
             const std::string& codePage, std::ostream& out, std::ostream& err) {
    // Once set to kExitFailed this is never reset, so a later success cannot hide an earlier
    // failure.
    int code = kExitOk;
    for (const auto& path : paths) {
        if (const auto status = data::SaveReportInfo(path, info, codePage); !status) {
            ReportFailure(err, path, status.error(), false);
            code = kExitFailed;
            continue;
        }
        out << TerminalText(path) << ": 已保存！\n";
    }
    return code;
}

// The batch save file by file, so that a file that fails does not stop the others.
int SaveBatch(const std::vector<std::string>& paths, const data::ReportInfo& info,
              const std::string& codePage, std::ostream& out, std::ostream& err) {
    std::size_t saved = 0;
    for (const auto& path : paths) {
        // A span of one path makes each call a batch of its own, so a failure it reports belongs
        // to this path alone.
        const auto outcome = data::SaveReportInfoBatch(std::span(&path, 1), info, codePage);
        if (outcome.failure) {
            ReportFailure(err, path, *outcome.failure, false);
            continue;
        }
        out << TerminalText(path) << '\n';
        ++saved;
    }
    // Success needs every path counted: with three files of which one fails, saved is 2, the
    // summary goes to err as 3 and 2, and kExitFailed is returned.
    if (saved == paths.size()) {
        out << "已保存！\n";
        return kExitOk;
    }
    err << "tarvell-cli meta: " << paths.size() << " 个文件中已保存 " << saved << " 个\n";
    return kExitFailed;
}

} // namespace

int RunMeta(Args args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    if (const auto problem = ParseArgs(args, kOptions, parsed)) {
        return UsageError(err, "meta", *problem);
    }
    // Help is answered before the operand check, so --help works without a file.
    if (parsed.help) {
        out << kHelp;
        return kExitOk;
    }
    if (parsed.operands.empty()) {
        return UsageError(err, "meta", "没有给出文件");
    }
    data::ReportInfo info;
    info.title = parsed.Value("--title");
    info.project = parsed.Value("--project");
    info.postNo = parsed.Value("--post-no");
    info.testTime = parsed.Value("--test-time");
    info.unit = parsed.Value("--unit");
    info.inspector = parsed.Value("--inspector");
    std::string codePage;
    // The last check before saving starts: a bad code page is a usage error while all files are
    // still untouched.
    if (const auto problem = CodePageOf(parsed, codePage)) {
        return UsageError(err, "meta", *problem);
    }
    return parsed.Has("--batch") ? SaveBatch(parsed.operands, info, codePage, out, err)
                                 : SaveEach(parsed.operands, info, codePage, out, err);
}

} // namespace tarvell::cli
