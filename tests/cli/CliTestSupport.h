#pragma once

#include "cli/Commands.h"
#include "support/PtBuilder.h"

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

// A fresh folder removed with its contents.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvell-cli-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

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
