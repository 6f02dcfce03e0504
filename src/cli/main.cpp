// tarvell-cli: the command-line face of the measurement core.
#include "cli/Commands.h"
#include "data/SafeFile.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Ctrl+C or a kill while an output is written leaves no temporary file beside it.
    tarvell::data::RemovePendingFilesOnTermination();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int code = tarvell::cli::RunCli(args, std::cout, std::cerr);
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "tarvell-cli: 无法写入标准输出\n";
        return tarvell::cli::kExitFailed;
    }
    return code;
}
