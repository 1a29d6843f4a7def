/*
 * Gives the interop tests a scratch directory, shell commands with captured output, a search for a
 * Python that has PIL, and helpers for files and random bytes. Paths go through quoted before they
 * enter a command line for run_command.
 */
#include "interop_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace tovik::test {

// The process id keeps parallel test processes apart, but within one process a second object with
// the same name would wipe the first one's directory.
InteropTempDir::InteropTempDir(const std::string& name) {
    path_ = std::filesystem::temp_directory_path() /
            ("tovik_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

InteropTempDir::~InteropTempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

CommandResult run_command(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("Cannot run " + command);
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    // A command ended by a signal has no exit code and reports -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quoted(const std::filesystem::path& p) {
    std::string out = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and reopens it: a'b becomes 'a'\''b'.
    for (const char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Searches once per process and keeps the result, even an empty one; the returned path is already
// quoted for the shell.
std::string python_with_pil() {
    static const std::string found = [] {
        const char* path = std::getenv("PATH");
        std::stringstream dirs(path != nullptr ? path : "");
        std::string dir;
        while (std::getline(dirs, dir, ':')) {
            const std::filesystem::path candidate = std::filesystem::path(dir) / "python3";
            if (!std::filesystem::exists(candidate)) continue;
            if (run_command(quoted(candidate) + " -c 'import PIL' 2>/dev/null").status == 0)
                return quoted(candidate);
        }
        return std::string();
    }();
    return found;
}

Bytes read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& p, const Bytes& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes random_bytes(std::mt19937& rng, std::size_t n) {
    Bytes out(n);
    for (auto& b : out) b = std::uint8_t(rng());
    return out;
}

}  // namespace tovik::test
