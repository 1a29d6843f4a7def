#include "private_x_server_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

extern char** environ;

namespace tovik::test {

PrivateXServer::PrivateXServer(const std::string& screen) {
    std::string xvfb;
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        if (std::filesystem::exists(std::string(dir) + "/Xvfb")) {
            xvfb = std::string(dir) + "/Xvfb";
            break;
        }
    }
    if (xvfb.empty()) {
        reason_ = "Xvfb is not installed";
        return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        reason_ = "Xvfb did not start (no pipe)";
        return;
    }
    // Only the write end goes to the server; the read end stays ours.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // -noreset: without it the server resets whenever its last client leaves,
    // and a test that connects during the reset (a window opened right after
    // the previous test closed its own) finds no server.
    std::vector<std::string> args{xvfb,        "-displayfd", std::to_string(fds[1]),
                                  "-screen",   "0",          screen,
                                  "-nolisten", "tcp",        "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, xvfb.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        pid_ = 0;
        close(fds[0]);
        reason_ = "Xvfb did not start";
        return;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) break;
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number.push_back(c);
    }
    close(fds[0]);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        reason_ = "Xvfb did not report its display";
        return;
    }
    name_ = ":" + number;
}

PrivateXServer::~PrivateXServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

void XServerEnvironment::SetUp() {
    if (const char* display = std::getenv("DISPLAY"); display && *display) return;
    server_ = std::make_unique<PrivateXServer>("800x600x24");
    if (server_->name().empty()) {
        reason = server_->reason();
        return;
    }
    setenv("DISPLAY", server_->name().c_str(), 1);
}

void XServerEnvironment::TearDown() {
    server_.reset();
}

}  // namespace tovik::test
