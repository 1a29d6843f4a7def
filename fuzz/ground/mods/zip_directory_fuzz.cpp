// The ZIP directory reader and member reads over an archive the fuzzer
// writes whole: every refusal is a "Mod archive ..." message, and every
// member name of an accepted archive is a safe relative path. The archive
// is written to memory-backed /dev/shm where it exists: on a disk each write
// and truncation costs more than the whole read, so the target ran a tenth as
// fast.

#include "zip_archive.h"

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

bool archive_message(const std::runtime_error& e) {
    return std::string_view(e.what()).substr(0, 12) == "Mod archive ";
}

std::filesystem::path scratch_folder() {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path path =
        scratch_folder() / ("tovik_zip_fuzz_" + std::to_string(::getpid()) + ".zip");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::shared_ptr<tovik::mods::ZipArchive> archive;
    try {
        archive = tovik::mods::read_zip_directory(path);
    } catch (const std::runtime_error& e) {
        if (!archive_message(e)) {
            __builtin_trap();
        }
        return 0;
    }
    for (const auto& member : archive->members) {
        std::string error;
        tovik::mods::check_zip_member_name(member.name, error);
        if (!error.empty() || member.name.back() == '/') {
            __builtin_trap();
        }
        try {
            const auto bytes = tovik::mods::read_member_bytes(*archive, member);
            if (bytes.size() != member.size) {
                __builtin_trap();
            }
        } catch (const std::runtime_error& e) {
            if (!archive_message(e)) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
