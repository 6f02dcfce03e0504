#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

// The trash lives under XDG_DATA_HOME; a home of our own keeps it inside a temporary folder, on
// the same file system as the test files.
int main(int argc, char** argv) {
    std::string home = (std::filesystem::temp_directory_path() / "tarvell-home-XXXXXX").string();
    if (::mkdtemp(home.data()) == nullptr)
        return 1;
    // Others may pass through (not list): the permission tests run some steps as another user.
    ::chmod(home.c_str(), 0711);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("TMPDIR", home.c_str(), 1);
    std::filesystem::current_path(home);

    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();

    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return result;
}
