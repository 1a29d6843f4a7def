/*
 * Implements the reading, writing, renaming and folder flushing of FileOperations with POSIX
 * calls, turning errno into an error code at the point of failure. Calls interrupted by a signal
 * are retried when opening, reading and writing files.
 */
#include "file_operations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

namespace tovik {

namespace fs = std::filesystem;

namespace {

std::error_code last_file_error() {
    return {errno, std::generic_category()};
}

// close() can report a write the kernel deferred; its answer counts.
std::error_code close_file(int fd, std::error_code error) {
    // The earlier error wins. Callers pass it as a finished value, so close() cannot overwrite the
    // errno it came from.
    if (::close(fd) != 0 && !error) error = last_file_error();
    return error;
}

}  // namespace

std::error_code FileOperations::read_file(const fs::path& path, std::string& bytes) {
    bytes.clear();
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return last_file_error();
    struct stat info {};
    // Opening a folder read-only succeeds, so it has to be recognised here.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return std::make_error_code(std::errc::is_a_directory);
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            const std::error_code error = last_file_error();
            ::close(fd);
            // A failed read hands back no partial contents.
            bytes.clear();
            return error;
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return {};
}

std::error_code FileOperations::write_file(const fs::path& path,
                                           std::span<const unsigned char> bytes) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return last_file_error();
    std::size_t done = 0;
    // write() may take fewer bytes than asked: if it takes 4 of 10, the next call starts at byte 4
    // with 6 left. An empty span skips the loop and leaves an empty file.
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return close_file(fd, last_file_error());
        }
        done += static_cast<std::size_t>(wrote);
    }
    // Flushed before success is reported, since replace_file_durably then renames this file over
    // the old one.
    if (::fsync(fd) != 0) return close_file(fd, last_file_error());
    return close_file(fd, {});
}

std::error_code FileOperations::rename(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return last_file_error();
    return {};
}

std::error_code FileOperations::sync_folder(const fs::path& folder) {
    // O_DIRECTORY makes the open fail for anything but a folder.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return last_file_error();
    std::error_code error;
    // Some file systems cannot sync a folder and say so; nothing is lost there.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) error = last_file_error();
    ::close(fd);
    return error;
}

}  // namespace tovik
