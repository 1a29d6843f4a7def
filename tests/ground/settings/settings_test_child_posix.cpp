/*
 * Starts the running executable again with one extra environment variable, and later turns the
 * child's wait status into one number. The pid stored in ChildProcess is what links the two calls.
 */
#include "settings_test_support.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace tovik::settings_test {

ChildProcess start_self(const std::string& name, const std::string& value) {
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    // Pointers are taken only once the vector has stopped growing, because a reallocation can move
    // the strings and leave envp dangling.
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string argv0 = exe;
    char* argv[] = {argv0.data(), nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data());
    if (error != 0) {
        throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(error));
    }
    return ChildProcess{pid};
}

int wait_child(ChildProcess child) {
    int status = 0;
    if (waitpid(static_cast<pid_t>(child.handle), &status, 0) < 0) {
        return -1;
    }
    // A child ended by signal 9 gives 128 + 9 = 137, so a crash is not mistaken for exit code 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace tovik::settings_test
