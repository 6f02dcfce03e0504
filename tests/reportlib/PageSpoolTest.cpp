#include "reportlib/PageSpool.h"

#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace tarvell::reportlib {
namespace {

std::vector<std::uint8_t> Bytes(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

// TMPDIR as given for as long as it lives (unset for nullopt), then as it was.
class TempFolderSetting {
public:
    explicit TempFolderSetting(const std::optional<std::string>& value) {
        if (const char* old = std::getenv("TMPDIR"))
            saved_ = old;
        if (value)
            ::setenv("TMPDIR", value->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    ~TempFolderSetting() {
        if (saved_)
            ::setenv("TMPDIR", saved_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    TempFolderSetting(const TempFolderSetting&) = delete;
    TempFolderSetting& operator=(const TempFolderSetting&) = delete;

private:
    std::optional<std::string> saved_;
};

// Three pages appended and read back whole, whatever the temp folder is.
void AppendAndReadBack(PageSpool& spool) {
    const std::vector<std::vector<std::uint8_t>> pages = {Bytes(3000, 1), Bytes(3000, 2),
                                                          Bytes(5000, 3)};
    std::vector<std::uint64_t> offsets;
    for (const auto& page : pages) {
        const auto offset = spool.Append(page);
        ASSERT_TRUE(offset.ok()) << offset.error().detail;
        offsets.push_back(*offset);
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        std::vector<std::uint8_t> back(pages[i].size());
        const auto read = spool.Read(offsets[i], back);
        ASSERT_TRUE(read.ok()) << read.error().detail;
        EXPECT_EQ(back, pages[i]) << "page " << i + 1;
    }
}

TEST(PageSpool, ATempFolderThatIsNotThereOrNoFolderStillKeepsEveryPage) {
    for (const std::optional<std::string>& tmpdir :
         {std::optional<std::string>("/nonexistent/tarvell"), std::optional<std::string>(""),
          std::optional<std::string>("/dev/null"), std::optional<std::string>()}) {
        SCOPED_TRACE(tmpdir.value_or("(unset)"));
        const TempFolderSetting setting(tmpdir);
        PageSpool spool;
        AppendAndReadBack(spool);
    }
}

// The second page no longer fits the spool file: it and the pages after it go to memory, and
// the first page comes along.
TEST(PageSpool, AFullTempFolderSendsThePagesToMemory) {
    PageSpool spool;
    const test::FileSizeLimit limit(4096); // a full temp folder
    AppendAndReadBack(spool);
}

} // namespace
} // namespace tarvell::reportlib
