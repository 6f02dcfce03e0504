/*
 * Tells whether a file an export would write is already one of those it reads. ExportInputs and
 * BatchPagePaths build path lists in a fixed order, and FindReplacedInput answers with a pair of
 * indexes into the two lists it is given. The order of the lists therefore decides which match is
 * reported and what its indexes mean.
 */
#include "export/ReplacedInput.h"

#include "data/FileIdentity.h"
#include "data/FileNames.h"
#include "export/Pictures.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace tarvell::exports {

std::optional<ReplacedInput> FindReplacedInput(std::span<const std::string> outputs,
                                               std::span<const std::string> inputs) {
    // Most outputs are new files: then no input needs to be looked up.
    std::vector<std::pair<data::FileIdentity, std::size_t>> existing;
    for (std::size_t o = 0; o < outputs.size(); ++o)
        if (const auto identity = data::IdentityOf(outputs[o]))
            existing.emplace_back(*identity, o);
    if (existing.empty())
        return std::nullopt;
    // The inputs by identity, each looked up once: every output is then found in log time,
    // the first input of an identity ahead of the others.
    using Keyed = std::pair<data::FileIdentity, std::size_t>;
    // With the index as last key, a probe with index 0 comes no later than any input of the same
    // file: if inputs 2 and 5 are one file, lower_bound lands on 2.
    const auto before = [](const Keyed& a, const Keyed& b) {
        return std::tie(a.first.device, a.first.inode, a.second) <
               std::tie(b.first.device, b.first.inode, b.second);
    };
    std::vector<Keyed> identities;
    identities.reserve(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (const auto identity = data::IdentityOf(inputs[i]))
            identities.emplace_back(*identity, i);
    std::sort(identities.begin(), identities.end(), before);
    for (const auto& [identity, o] : existing) {
        const auto same =
            std::lower_bound(identities.begin(), identities.end(), Keyed{identity, 0}, before);
        // lower_bound may stop at the next larger identity, so the identity itself has to be
        // compared.
        if (same != identities.end() && same->first == identity)
            return ReplacedInput{o, same->second};
    }
    return std::nullopt;
}

std::vector<std::string> ExportInputs(const report::ReportSource& selection,
                                      const std::string& openFile) {
    std::vector<std::string> inputs;
    inputs.reserve(selection.files.size() + 1);
    for (const std::string& name : selection.files)
        inputs.push_back(data::JoinPath(selection.folder, name));
    // Comes last, so an open file that is also in the selection is reported by its place there.
    if (!openFile.empty())
        inputs.push_back(openFile);
    return inputs;
}

std::vector<std::string> BatchPagePaths(const std::string& folder, int pages) {
    std::vector<std::string> paths;
    // A negative count cast to size_t would ask for an enormous reserve.
    paths.reserve(static_cast<std::size_t>(std::max(pages, 0)));
    for (int p = 0; p < pages; ++p)
        paths.push_back(data::JoinPath(folder, PageFileName(p)));
    return paths;
}

} // namespace tarvell::exports
