#include "process_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tovik {

namespace {

// Reads `fd` to its end into `out`, then closes it.
void read_child_stream(int fd, std::string& out) {
    char buffer[16384];
    for (;;) {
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
    std::thread out_reader;
    std::thread err_reader;

    // The child has been reaped: its streams end once it closed them.
    void finish(ChildProcess& child, int status) {
        child.ended_ = true;
        child.exited_ = WIFEXITED(status);
        child.code_ = child.exited_ ? static_cast<std::uint32_t>(WEXITSTATUS(status)) : 0;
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
    impl_->out_reader = std::thread(read_child_stream, out[0], std::ref(output_));
    impl_->err_reader = std::thread(read_child_stream, err[0], std::ref(errors_));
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
