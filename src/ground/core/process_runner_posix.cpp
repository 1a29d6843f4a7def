#include "process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tovik {

namespace {

// Reads `fd` into `out` until its end, or until the child has ended and the
// pipe holds nothing more, then closes it. A program the child started may
// hold the pipe open long after the child is gone (it inherited the child's
// streams), and the child's end must be seen when it comes: everything the
// child wrote is in the pipe once it has ended.
void read_child_stream(int fd, std::string& out, const std::atomic<bool>& child_ended) {
    char buffer[16384];
    for (;;) {
        // Read before the poll: an empty poll after the child's end means
        // nothing of the child's is still to come.
        const bool ended = child_ended.load();
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, ended ? 0 : 50);
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0) break;
        if (polled == 0) {
            if (ended) break;
            continue;
        }
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            out.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fd);
}

void close_pipe(int (&fds)[2]) {
    for (int& fd : fds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

}  // namespace

struct ChildProcess::Impl {
    pid_t pid = -1;
    std::atomic<bool> ended{false};
    std::thread out_reader;
    std::thread err_reader;

    // The child has been reaped: its readers take what is left in its pipes.
    void finish(ChildProcess& child, int status) {
        child.ended_ = true;
        child.exited_ = WIFEXITED(status);
        child.code_ = child.exited_ ? static_cast<std::uint32_t>(WEXITSTATUS(status)) : 0;
        ended.store(true);
        if (out_reader.joinable()) out_reader.join();
        if (err_reader.joinable()) err_reader.join();
    }
};

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments)
    : impl_(std::make_unique<Impl>()) {
    const std::string path = program.string();
    // Close-on-exec: a child started at the same time from another thread
    // keeps no end of these pipes open.
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        const int error = errno;
        close_pipe(out);
        close_pipe(err);
        throw std::runtime_error("Could not start " + path + ": no pipe for its output (" +
                                 std::strerror(error) + ").");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int spawned =
        ::posix_spawn(&impl_->pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        throw std::runtime_error("Could not start " + path + ": " + std::strerror(spawned) + ".");
    }
    impl_->out_reader =
        std::thread(read_child_stream, out[0], std::ref(output_), std::cref(impl_->ended));
    impl_->err_reader =
        std::thread(read_child_stream, err[0], std::ref(errors_), std::cref(impl_->ended));
}

ChildProcess::~ChildProcess() {
    kill();
}

bool ChildProcess::wait_for(std::chrono::milliseconds timeout) {
    if (ended_) return true;
    const auto give_up = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t reaped = ::waitpid(impl_->pid, &status, WNOHANG);
        if (reaped == impl_->pid) {
            impl_->finish(*this, status);
            return true;
        }
        if (reaped < 0 && errno != EINTR) {
            // Not our child any more (reaped elsewhere): nothing to wait for.
            impl_->finish(*this, SIGKILL);
            return true;
        }
        if (std::chrono::steady_clock::now() >= give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void ChildProcess::kill() {
    if (ended_) return;
    ::kill(impl_->pid, SIGKILL);
    int status = 0;
    while (::waitpid(impl_->pid, &status, 0) < 0 && errno == EINTR) {
    }
    impl_->finish(*this, status);
}

}  // namespace tovik
