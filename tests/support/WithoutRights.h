#pragma once

#include "data/Result.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvell::test {

// The user and group "nobody".
constexpr uid_t kNobody = 65534;

// A status as one line of text, to come back from a child process: "ok", or code and reason.
inline std::string StatusText(const data::Status& status) {
    if (status.ok())
        return "ok";
    return std::to_string(static_cast<int>(status.error().code)) + ": " + status.error().detail;
}

// Runs `body` in a child process that first calls `become` (which returns false when it could
// not), and returns the text `body` returned there, or nothing when the child could not run it.
// `body` must report through its text: checks made in the child are lost.
inline std::optional<std::string> RunInChild(const std::function<bool()>& become,
                                             const std::function<std::string()>& body) {
    int pipe[2];
    if (::pipe(pipe) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::close(pipe[0]);
        if (!become())
            ::_exit(2);
        const std::string text = body();
        const bool sent =
            ::write(pipe[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(sent ? 0 : 2);
    }
    ::close(pipe[1]);
    std::string text;
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::read(pipe[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

// Runs `body` (see RunInChild) as user `uid` with primary group `gid` and the other `groups`;
// only the superuser can.
inline std::optional<std::string> RunAsUser(uid_t uid, gid_t gid, std::vector<gid_t> groups,
                                            const std::function<std::string()>& body) {
    return RunInChild(
        [&] {
            return ::setgroups(groups.size(), groups.data()) == 0 &&
                   ::setresgid(gid, gid, gid) == 0 && ::setresuid(uid, uid, uid) == 0;
        },
        body);
}

// Runs `body` as a user whom file permissions bind. Permissions do not bind the superuser, and
// tests run as root on CI, so a superuser runs `body` in a child process that first hands
// `folder` (and the files directly in it) to nobody, then becomes nobody with no other group.
// Anyone else runs it here. Returns the text `body` returned, or nothing when the child could not
// run it. `body` must report through its text: checks made in the child are lost.
inline std::optional<std::string> RunWithoutRights(const std::string& folder,
                                                   const std::function<std::string()>& body) {
    if (::geteuid() != 0)
        return body();
    return RunInChild(
        [&] {
            bool handedOver = ::chown(folder.c_str(), kNobody, kNobody) == 0;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                handedOver = handedOver && ::lchown(entry.path().c_str(), kNobody, kNobody) == 0;
            return handedOver && ::setgroups(0, nullptr) == 0 &&
                   ::setresgid(kNobody, kNobody, kNobody) == 0 &&
                   ::setresuid(kNobody, kNobody, kNobody) == 0;
        },
        body);
}

} // namespace tarvell::test
