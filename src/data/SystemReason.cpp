/*
 * Turns an errno value into a short phrase for the user, folding related codes such as EACCES and
 * EPERM into one, and leaves unlisted values to strerror.
 */
#include "SystemReason.h"

#include <cerrno>
#include <cstring>

namespace tarvell::data {

std::string SystemReason(int err) {
    switch (err) {
    case EACCES:
    case EPERM:
        return "没有权限";
    case ENOSPC:
        return "磁盘空间不足";
    case EDQUOT:
        return "超出磁盘配额";
    case EROFS:
        return "只读文件系统";
    case ENAMETOOLONG:
        return "文件名过长";
    case ENOENT:
        return "文件或文件夹不存在";
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:
        return "文件正被其他程序使用";
    default:
        return std::strerror(err);
    }
}

} // namespace tarvell::data
