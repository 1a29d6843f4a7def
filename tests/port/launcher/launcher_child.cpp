// The launcher as a test's child process: the command line is the launcher's,
// the accepted disc is the test's own (TOVIK_TEST_DISC, an xorriso image, and
// TOVIK_TEST_BOOT, its boot executable), and the play session is a stub that
// prints what it was handed and exits with TOVIK_TEST_PLAY_EXIT.

#include "launcher_entry.h"
#include "launcher_report.h"
#include "sha256.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::string file_digest(const char* variable) {
    const char* path = std::getenv(variable);
    if (path == nullptr) {
        return {};
    }
    std::ifstream stream(path, std::ios::binary);
    return stream ? tovik::sha256_hex(stream) : std::string();
}

int stub_play_entry(int argc, wchar_t** argv) {
    std::cout << "play_entry: " << argc << " strings\n";
    for (int i = 1; i < argc; ++i) {
        std::cout << "play_entry arg: " << tovik::launcher::utf8_from_wide(argv[i]) << "\n";
    }
    std::cout << "play_entry null end: " << (argv[argc] == nullptr ? "yes" : "no") << "\n";
    const char* code = std::getenv("TOVIK_TEST_PLAY_EXIT");
    const int exit_code = code != nullptr ? std::atoi(code) : 0;
    if (exit_code != 0 && std::getenv("TOVIK_TEST_PLAY_REPORTS") != nullptr) {
        tovik::launcher::report_session_error("the stub failed", "");
    }
    return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::wstring> wide;
    for (int i = 0; i < argc; ++i) {
        const std::filesystem::path argument(argv[i]);
        wide.push_back(argument.wstring());
    }
    std::vector<wchar_t*> pointers;
    for (std::wstring& text : wide) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    tovik::launcher::SupportedDisc disc;
    disc.identity.image_digest = file_digest("TOVIK_TEST_DISC");
    disc.identity.boot_executable = "QRVM_518.30";
    disc.identity.executable_digest = file_digest("TOVIK_TEST_BOOT");
    std::error_code error;
    if (const char* boot = std::getenv("TOVIK_TEST_BOOT")) {
        disc.identity.executable_size = std::filesystem::file_size(boot, error);
    }
    if (const char* image = std::getenv("TOVIK_TEST_DISC")) {
        disc.image_size = std::filesystem::file_size(image, error);
    }
    const int code = tovik::launcher::run(argc, pointers.data(), &stub_play_entry, disc);
    std::cout.flush();
    std::fflush(stdout);
    return code;
}
