#pragma once
// A child program started with its arguments as a list, never through a
// shell: no argument is read as a command, a redirection or a pattern, on
// either system. Its standard output and error are read while it runs (so a
// child that writes much never blocks on a full pipe) and kept whole; its
// standard input reads nothing. Used where one of our programs runs another
// (the LAN tests run one console program per machine).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

class ChildProcess {
public:
    // Starts `program` (a path to the executable; no search of PATH) with
    // `arguments`, each reaching the child's argv exactly as given (UTF-8).
    // Throws std::runtime_error naming the program when it cannot start.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    // A child still running is killed and waited for.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits at most `timeout` for the child to end; true once it has ended
    // (and its output is complete).
    bool wait_for(std::chrono::milliseconds timeout);
    // Ends the child at once and waits for it; nothing when it has ended.
    void kill();

    // Once it has ended: whether it ended through an exit code (not a signal
    // or `kill`), that code (all 32 bits on Windows, the low 8 on POSIX) and
    // everything it wrote to each stream.
    bool exited() const;
    std::uint32_t exit_code() const;
    const std::string& output() const;
    const std::string& errors() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    // What the child left; its streams are filled by the platform's readers
    // while it runs and complete once it has ended.
    bool ended_ = false;
    bool exited_ = false;
    std::uint32_t code_ = 0;
    std::string output_;
    std::string errors_;
};

// Starts a child with `attempt` (true once it started) and tries again while
// the system refused it for a passing reason (`passing`, asked right after a
// failed attempt: a system short of a resource for a moment, as a loaded
// Windows machine's process creation can be), `pause` apart and `tries`
// attempts in all. True once started; a refusal for good is not tried again.
bool start_with_retries(const std::function<bool()>& attempt, const std::function<bool()>& passing,
                        int tries, std::chrono::milliseconds pause);

// A child's text output with its line ends as "\n": a Windows program's
// text streams end each line with "\r\n".
std::string child_text_lines(std::string_view text);

}  // namespace tovik
