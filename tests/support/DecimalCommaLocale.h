#pragma once

#include "OfficeReaders.h" // siblings, so that any test can include this file by its path
#include "TempFolder.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarvell::test {

// The process in a German locale, whose decimal mark is a comma, while this lives; the locale
// is built with localedef into a folder of its own (the sources come with Debian's locales
// package) and the previous locale comes back at the end.
class DecimalCommaLocale {
public:
    DecimalCommaLocale() : previous_(std::setlocale(LC_ALL, nullptr)) {
        const std::string locales = folder_ / "locales";
        std::filesystem::create_directory(locales);
        problem_ =
            RunCommand("localedef -i de_DE -f UTF-8 " + Quoted(locales) + "/de_DE.UTF-8").output;
        ::setenv("LOCPATH", locales.c_str(), 1);
        active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr &&
                  std::string(std::localeconv()->decimal_point) == ",";
    }
    ~DecimalCommaLocale() {
        std::setlocale(LC_ALL, previous_.c_str());
        ::unsetenv("LOCPATH");
    }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    // Whether the comma locale is in force; if not, what localedef said.
    bool Active() const { return active_; }
    const std::string& Problem() const { return problem_; }

private:
    TempFolder folder_;
    std::string previous_;
    std::string problem_;
    bool active_ = false;
};

} // namespace tarvell::test
