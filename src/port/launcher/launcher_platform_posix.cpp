#include "launcher_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace tovik::launcher::platform {

// Without a desktop toolkit the portable build shows no box: the launcher
// has already written the text to standard error, and a question is answered
// as a player who cannot see it, with Cancel.
bool message_box(BoxKind, const std::string&, const std::string&) {
    return false;
}

std::optional<std::filesystem::path> open_disc_image_dialog(const std::string&) {
    return std::nullopt;
}

std::vector<std::filesystem::path> known_user_folders() {
    std::vector<std::filesystem::path> folders;
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        return folders;
    }
    for (const char* name : {"Downloads", "Documents", "Desktop"}) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::path(home) / name;
        if (std::filesystem::is_directory(folder, error)) {
            folders.push_back(folder);
        }
    }
    return folders;
}

bool shift_key_down() {
    return false;
}

bool standard_output_missing() {
    struct stat status {};
    return ::fstat(STDOUT_FILENO, &status) != 0;
}

bool redirect_output_to(const std::filesystem::path& log_file) {
    if (std::freopen(log_file.c_str(), "w", stdout) == nullptr) {
        return false;
    }
    if (::dup2(::fileno(stdout), STDERR_FILENO) >= 0) {
        std::setvbuf(stderr, nullptr, _IONBF, 0);
    }
    std::ios::sync_with_stdio(true);
    std::cout.clear();
    std::cerr.clear();
    return true;
}

}  // namespace tovik::launcher::platform
