#include "browser/FileRename.h"

#include "data/FileNames.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace tarvell::browser {
namespace {

std::error_code LastError() {
    return {errno, std::generic_category()};
}

} // namespace

NameProblem CheckNewName(std::string_view name) {
    if (name.empty())
        return NameProblem::Empty;
    if (name.front() == '.')
        return NameProblem::LeadingDot;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c == '/')
            return NameProblem::Slash;
        if (c < 0x20 || c == 0x7F)
            return NameProblem::ControlChar;
        // U+0080..U+009F are C2 80..C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < name.size()) {
            const auto next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return NameProblem::ControlChar;
        }
    }
    return NameProblem::None;
}

std::string PtFileName(std::string_view name) {
    std::string file(name);
    if (!data::HasPtExtension(name))
        file += ".pt";
    return file;
}

std::error_code RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return LastError();
    // The file system cannot refuse a replace by itself: a hard link can, as it never replaces.
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) == 0)
            return {};
        const std::error_code error = LastError();
        ::unlink(to.c_str());
        return error;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return LastError();
    // No hard links either (FAT and the like): check, then rename. Only a file created in
    // between could be replaced.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0)
        return std::make_error_code(std::errc::file_exists);
    if (::rename(from.c_str(), to.c_str()) != 0)
        return LastError();
    return {};
}

} // namespace tarvell::browser
