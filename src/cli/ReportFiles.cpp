/*
 * Turns parsed arguments into what the report commands work with: tests per page, a report source,
 * and a check of the output against the inputs. The functions return a message or name when
 * something is wrong and nullopt when all is well.
 */
#include "cli/ReportFiles.h"

#include "data/FileIdentity.h"

#include <filesystem>

namespace tarvell::cli {

namespace {

namespace fs = std::filesystem;

// Works on the text of the path without resolving symbolic links. With /data as the working
// directory, a/../b/x.pt gives /data/b.
fs::path FolderOf(const std::string& file) {
    return fs::absolute(fs::path(file)).lexically_normal().parent_path();
}

} // namespace

std::optional<std::string> PerPageOf(const ParsedArgs& parsed, int& perPage) {
    perPage = 10;
    if (!parsed.Has(kPerPageOption.name))
        return std::nullopt;
    const auto n = ParseInt32(parsed.Value(kPerPageOption.name));
    // Even numbers only, as a page has two columns: 10 passes, while 9 and 18 are refused.
    if (!n || *n < 4 || *n > 16 || *n % 2 != 0)
        return "--per-page 须为 4、6、8、10、12、14 或 16";
    perPage = *n;
    return std::nullopt;
}

// On a returned message source may be partly filled and must not be used.
std::optional<std::string> ReportSourceOf(const ParsedArgs& parsed, report::ReportSource& source) {
    if (parsed.operands.empty())
        return "至少需要一个文件";
    const fs::path folder = FolderOf(parsed.operands.front());
    source.folder = folder.string();
    if (auto problem = CodePageOf(parsed, source.codePage))
        return problem;
    source.files.clear();
    for (const std::string& file : parsed.operands) {
        if (FolderOf(file) != folder)
            return "所有文件须在同一文件夹中: " + file;
        // Only the bare name is kept; it is meaningful together with source.folder.
        source.files.push_back(fs::path(file).filename().string());
    }
    return std::nullopt;
}

std::optional<std::string> InputReplacedBy(const std::string& output,
                                           std::span<const std::string> inputs) {
    if (const auto same = data::FindSameFile(output, inputs))
        return inputs[*same];
    return std::nullopt;
}

} // namespace tarvell::cli
