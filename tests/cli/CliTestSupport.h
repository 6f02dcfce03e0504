#pragma once

#include "cli/Commands.h"
#include "support/PtBuilder.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace tarvell::test {

// What one run of the tool printed and returned.
struct CliRun {
    int code = -1;
    std::string out;
    std::string err;
};

inline CliRun RunTool(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = cli::RunCli(args, out, err);
    return {code, out.str(), err.str()};
}

using ScratchFolder = TempFolder;

// An analysed file: channel 0 chosen, its markers placed, a post 2.5 m long and 1.25 m deep,
// the instrument's post name "K<post>".
inline PtBuilder AnalysedPost(int post) {
    PtBuilder b;
    b.analysedFlag = 1;
    b.waveSpeed = 5100;
    b.selectedChannel = 0;
    b.topIndex[0] = 20;
    b.exposedIndex[0] = 80;
    b.bottomIndex[0] = 300;
    b.totalLength[0] = 2.5f;
    b.exposedLength[0] = 1.25f;
    b.embeddedDepth[0] = 1.25f;
    b.fileText = "K" + std::to_string(post);
    return b;
}

inline std::vector<char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace tarvell::test
