/*
 * Forks and has the child run this same binary again with the scenario and folder in its
 * environment, while the parent polls until it ends and decodes the wait status into a
 * ChildResult. The variables are set after the fork, so the parent's own environment stays
 * unchanged.
 */
#include "child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

ChildResult run_child(const std::string& scenario, const std::filesystem::path& folder) {
    ChildResult result;
    const std::string log = (folder / "child.log").string();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        return result;
    }
    if (pid == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::setenv(kChildScenarioVariable, scenario.c_str(), 1);
        ::setenv(kChildFolderVariable, folder.c_str(), 1);
        const char* argv[] = {"tovik_crash_tests", "--gtest_filter=CrashChild.Run", nullptr};
        ::execv("/proc/self/exe", const_cast<char* const*>(argv));
        ::_exit(127);
    }
    result.started = true;
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child still runs, which lets the loop test the 600 s limit
        // between its 10 ms sleeps.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(600)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // The signal stays 0 here, so a child killed for its time is not mistaken for one that
            // crashed.
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exit_code = static_cast<std::uint32_t>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

bool child_exit_codes_are_full() {
    return false;
}
