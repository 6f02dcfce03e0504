/*
 * Holds the table of subcommands and sends a command line to the right one. RunCli answers help
 * and version requests itself, otherwise finds the row whose name equals the first argument and
 * returns that function's result as the exit code. The general help is printed from the same
 * table, so a new row becomes callable and listed at once.
 */
#include "cli/Commands.h"

#include "cli/CliSupport.h"

#include <array>
#include <iomanip>
#include <ostream>

namespace tarvell::cli {

namespace {

// The array size is deduced from the rows, so it follows TARVELL_CLI_PLOT; without that macro the
// later names are unknown commands.
constexpr std::array kCommands{
    Command{"info", "show every field of measurement files, as text or JSON", &RunInfo},
    Command{"wave", "one channel as CSV: raw, filtered and display spectrum", &RunWave},
    Command{"meta", "write report metadata into measurement files", &RunMeta},
    Command{"excel", "the summary workbook (.xls or .xlsx) of analysed files", &RunExcel},
#ifdef TARVELL_CLI_PLOT
    Command{"plot", "a PNG of the three channel views as the program paints them", &RunPlot},
    Command{"report", "the report pages of files as an A4 PDF, as the program prints them",
            &RunReport},
    Command{"picture", "the one picture of a file as a BMP, as the program saves it", &RunPicture},
    Command{"pictures", "batch pictures: report pages of files as numbered BMPs", &RunPictures},
    Command{"word", "the Word report of files through the report library", &RunWord},
#endif
};

void PrintToolHelp(std::ostream& out) {
    out << "Usage: tarvell-cli COMMAND [OPTIONS] FILE...\n\n"
           "Reads and writes the .pt files of the post embedded-depth tester.\n\n"
           "Commands:\n";
    for (const auto& command : kCommands) {
        // setw holds for the next item only, so it is set in every pass. "pictures" fills all
        // eight columns, and the separate blank keeps it off its summary.
        out << "  " << std::left << std::setw(8) << command.name << ' ' << command.summary << '\n';
    }
    out << "\n'tarvell-cli COMMAND --help' describes a command; 'tarvell-cli --version' prints\n"
           "the version.\n"
           "Exit status: 0 when everything succeeded, 1 when a file failed, 2 on a usage error.\n";
}

} // namespace

std::span<const Command> CommandTable() {
    return kCommands;
}

int RunCli(Args args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        // Help nobody asked for goes to err with the usage status; requested help goes to out with
        // success.
        PrintToolHelp(err);
        return kExitUsage;
    }
    const std::string& name = args.front();
    if (name == "--help" || name == "-h" || name == "help") {
        PrintToolHelp(out);
        return kExitOk;
    }
    if (name == "--version" || name == "-V") {
        out << "tarvell-cli " << TARVELL_VERSION << '\n';
        return kExitOk;
    }
    for (const auto& command : kCommands) {
        if (command.name == name) {
            // Drops the command name. The span only views the caller's strings, so they must
            // outlive the call.
            return command.run(args.subspan(1), out, err);
        }
    }
    err << "tarvell-cli: 未知命令 '" << TerminalText(name) << "'（用法见 tarvell-cli --help）\n";
    return kExitUsage;
}

} // namespace tarvell::cli
