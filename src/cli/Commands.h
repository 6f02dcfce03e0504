#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace tarvell::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1; // at least one file failed
constexpr int kExitUsage = 2;  // the command line itself is wrong

// Arguments after the command name.
using Args = std::span<const std::string>;
using CommandFn = int (*)(Args args, std::ostream& out, std::ostream& err);

// One subcommand of tarvell-cli. A new command is one source file and one row in the table.
struct Command {
    std::string_view name;
    std::string_view summary; // one line for the tool's --help
    CommandFn run = nullptr;
};

int RunInfo(Args args, std::ostream& out, std::ostream& err);
int RunWave(Args args, std::ostream& out, std::ostream& err);
int RunMeta(Args args, std::ostream& out, std::ostream& err);
int RunExcel(Args args, std::ostream& out, std::ostream& err);
int RunPlot(Args args, std::ostream& out, std::ostream& err);     // with the GUI parts only
int RunReport(Args args, std::ostream& out, std::ostream& err);   // with the GUI parts only
int RunPicture(Args args, std::ostream& out, std::ostream& err);  // with the GUI parts only
int RunPictures(Args args, std::ostream& out, std::ostream& err); // with the GUI parts only
int RunWord(Args args, std::ostream& out, std::ostream& err);     // with the GUI parts only

std::span<const Command> CommandTable();

// The whole tool: `args` is argv without the program name. Returns the exit code.
int RunCli(Args args, std::ostream& out, std::ostream& err);

} // namespace tarvell::cli
