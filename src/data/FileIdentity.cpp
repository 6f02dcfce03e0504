/*
 * Tells whether two paths lead to one file by comparing what stat reports, not their text.
 */
#include "FileIdentity.h"

#include <sys/stat.h>

namespace tarvell::data {

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

std::optional<std::size_t> FindSameFile(const std::string& output,
                                        std::span<const std::string> inputs) {
    const auto target = IdentityOf(output);
    // Two empty optionals compare equal, so without this return a missing output would match an
    // input that cannot be looked up.
    if (!target)
        return std::nullopt;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (IdentityOf(inputs[i]) == target)
            return i;
    return std::nullopt;
}

} // namespace tarvell::data
