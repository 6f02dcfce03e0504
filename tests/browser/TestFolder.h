#pragma once

#include "support/TempFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tarvell::browser::test {

// A fresh folder removed with everything in it, and the files the listing tests put there.
class TestFolder : public ::tarvell::test::TempFolder {
public:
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
};

} // namespace tarvell::browser::test
