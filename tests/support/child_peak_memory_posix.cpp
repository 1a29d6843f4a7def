/*
 * Forks a child that takes its own peak resident size before and after the work and sends the
 * difference through a pipe as eight raw bytes; the work's result travels separately, as the exit
 * status. The parent reads the pipe, then reaps the child, and accepts the figure only after a
 * normal exit and a full read.
 */
#include "child_peak_memory.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <exception>

namespace tovik::test {

namespace {

std::uint64_t peak_resident_bytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // Linux counts KiB
}

}  // namespace

ChildPeak run_in_child_measuring_peak(const std::function<int()>& work) {
    ChildPeak result;
    int fds[2];
    if (::pipe(fds) != 0) {
        result.error = std::string("pipe failed: ") + std::strerror(errno);
        return result;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        result.error = std::string("fork failed: ") + std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // The pages shared with the parent count as resident from the start.
        const std::uint64_t start = peak_resident_bytes();
        int code = 99;
        try {
            code = work();
        } catch (const std::exception&) {
            code = 98;
        }
        const std::uint64_t grown = peak_resident_bytes() - start;
        const ssize_t wrote = ::write(fds[1], &grown, sizeof grown);
        ::_exit(wrote == static_cast<ssize_t>(sizeof grown) ? code : 97);
    }
    ::close(fds[1]);
    std::uint64_t grown = 0;
    // The parent's own write end is already closed, so a child that dies without reporting gives
    // end of file here instead of blocking the read.
    const ssize_t got = ::read(fds[0], &grown, sizeof grown);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) {
        result.error = "the child did not exit normally";
        return result;
    }
    if (got != static_cast<ssize_t>(sizeof grown)) {
        result.error = "the child reported no peak";
        return result;
    }
    // An exit status keeps the low eight bits: 256 from the work arrives as 0.
    result.exit_code = WEXITSTATUS(status);
    result.grown_bytes = grown;
    return result;
}

}  // namespace tovik::test
