/*
 * Checks that SystemReason maps a handful of errno values to fixed Chinese texts, with EACCES and
 * EPERM sharing one, and that a value outside that set, here ENOTDIR, comes back as std::strerror
 * gives it.
 */
#include "data/SystemReason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace tarvell::data {
namespace {

TEST(SystemReasonTest, CommonReasonsAreChineseOthersKeepTheSystemText) {
    const struct {
        int err;
        const char* text;
    } cases[] = {{EACCES, "没有权限"},
                 {EPERM, "没有权限"},
                 {ENOSPC, "磁盘空间不足"},
                 {EROFS, "只读文件系统"},
                 {ENAMETOOLONG, "文件名过长"},
                 {ENOENT, "文件或文件夹不存在"},
                 {EWOULDBLOCK, "文件正被其他程序使用"}};
    for (const auto& c : cases)
        EXPECT_EQ(SystemReason(c.err), c.text) << c.err;
    EXPECT_EQ(SystemReason(ENOTDIR), std::strerror(ENOTDIR));
}

} // namespace
} // namespace tarvell::data
