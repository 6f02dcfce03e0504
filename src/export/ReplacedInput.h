#pragma once

#include "report/ReportRenderer.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarvell::exports {

// Which output of an export names one of its inputs, by place in the two lists.
struct ReplacedInput {
    std::size_t output = 0;
    std::size_t input = 0;
};

// The first of `outputs` that is one of `inputs` by device and inode, whatever the spelling (a
// symbolic link, a hard link, "./", a bind mount); nothing when none is. Each path is looked up
// once however many outputs there are, and the inputs not at all when no output exists yet.
std::optional<ReplacedInput> FindReplacedInput(std::span<const std::string> outputs,
                                               std::span<const std::string> inputs);

// The files an export of `selection` reads, which none of its outputs may replace: each file of
// the selection in its folder, then `openFile` (the window's open file) when not empty.
std::vector<std::string> ExportInputs(const report::ReportSource& selection,
                                      const std::string& openFile = {});

// The page files of a batch of `pages` pages in `folder`: PageFileName(0), ... in order.
std::vector<std::string> BatchPagePaths(const std::string& folder, int pages);

} // namespace tarvell::exports
