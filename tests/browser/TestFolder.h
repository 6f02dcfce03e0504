#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tarvell::browser::test {

// A fresh folder under the system temp folder, removed with everything in it.
class TestFolder {
public:
    TestFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvell-browser-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~TestFolder() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

    // A measurement file of `size` bytes whose analysed word at 76 holds `analysed` (when it fits).
    std::string AddPt(const std::string& name, std::int32_t analysed = 0,
                      std::size_t size = 7168) const {
        std::vector<char> bytes(size, 0);
        for (std::size_t i = 0; i < 4 && 76 + i < size; ++i)
            bytes[76 + i] =
                static_cast<char>((static_cast<std::uint32_t>(analysed) >> (8 * i)) & 0xFF);
        const std::string file = *this / name;
        std::ofstream(file, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(size));
        return file;
    }

    static std::string Read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    std::filesystem::path path_;
};

} // namespace tarvell::browser::test
