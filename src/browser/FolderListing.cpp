#include "browser/FolderListing.h"

#include "data/FileNames.h"
#include "data/PtLayout.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvell::browser {
namespace {

constexpr bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
constexpr unsigned char FoldCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Regular files and links to them; the entry's own type avoids a stat where the file system
// reports it.
bool IsRegularFile(int dirFd, const dirent& entry) {
    if (entry.d_type == DT_REG)
        return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    struct stat st {};
    return ::fstatat(dirFd, entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// Reads the analysed word of one file with a single open/pread/close. Returns false when the
// file cannot be opened or read.
bool ReadMarked(int dirFd, const char* name, bool& marked) {
    // O_NONBLOCK: a fifo named *.pt must not hang the listing.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    std::int32_t word = 0;
    const ssize_t got = ::pread(fd, &word, sizeof word, data::pt::kAnalysedFlag);
    ::close(fd);
    if (got < 0)
        return false;
    marked = got == static_cast<ssize_t>(sizeof word) && word != 0;
    return true;
}

} // namespace

int NaturalCompare(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (IsDigit(ca) && IsDigit(cb)) {
            // Compare the runs by value: skip leading zeros, then the longer run is larger.
            std::size_t si = i;
            while (si < a.size() && a[si] == '0')
                ++si;
            std::size_t ei = si;
            while (ei < a.size() && IsDigit(static_cast<unsigned char>(a[ei])))
                ++ei;
            std::size_t sj = j;
            while (sj < b.size() && b[sj] == '0')
                ++sj;
            std::size_t ej = sj;
            while (ej < b.size() && IsDigit(static_cast<unsigned char>(b[ej])))
                ++ej;
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            if (const int c = a.substr(si, ei - si).compare(b.substr(sj, ej - sj)); c != 0)
                return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const unsigned char fa = FoldCase(ca);
        const unsigned char fb = FoldCase(cb);
        if (fa != fb)
            return fa < fb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::vector<ListedFile> ListPtFiles(const std::string& folder) {
    std::vector<ListedFile> found;
    // Files are opened relative to the open folder: no path walk per file, and the listing stays
    // on one folder even if it is renamed meanwhile.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return found;
    const int dirFd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (!data::HasPtExtension(name) || !IsRegularFile(dirFd, *entry))
            continue;
        bool marked = false;
        if (ReadMarked(dirFd, entry->d_name, marked))
            found.push_back({std::string(name), marked});
    }

    // Sort positions rather than the records themselves: fewer string moves.
    std::vector<std::uint32_t> order(found.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
        return NaturalLess(found[x].name, found[y].name);
    });
    std::vector<ListedFile> files;
    files.reserve(found.size());
    for (const std::uint32_t i : order)
        files.push_back(std::move(found[i]));
    return files;
}

} // namespace tarvell::browser
