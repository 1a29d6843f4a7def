/*
 * Makes test bytes, moves whole files to and from disk, and runs shell commands for the mods
 * tests. The file helpers, zip and first_central_header report failure by throwing
 * std::runtime_error, while run_in reports it through its return value. words draws its choices
 * from pseudo_random, so the same size and seed give the same bytes on each run.
 */
#include "mods_test_support.h"

#include "tool_on_path.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tovik::mods_test {

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    // A bare file name has no parent folder to create.
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // One check covers both steps, because a stream that failed to open is still in the failed
    // state after write.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

Bytes pseudo_random(std::size_t size, std::uint32_t seed) {
    Bytes bytes(size);
    // The + 1 keeps seed 0 from giving state 0, which the xor and shift steps could not leave.
    // Seed 0 starts at 1, goes to 0x2001 and then 0x42021, so its first byte, the top one, is 0.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

Bytes words(std::size_t size, std::uint32_t seed) {
    static const char* const vocabulary[] = {"texture ", "model ", "sound ", "agent ",
                                             "mission ", "the ",   "of ",    "and ",
                                             "level ",   "\n",     "0123 ",  "mods "};
    Bytes bytes;
    bytes.reserve(size);
    const Bytes noise = pseudo_random(size, seed);
    // With size 0 the loop ends before any modulo by the empty noise. The inner test cuts the last
    // word short, so the result has exactly size bytes.
    for (std::size_t i = 0; bytes.size() < size; ++i) {
        const char* word = vocabulary[noise[i % noise.size()] % 12];
        for (const char* c = word; *c != '\0' && bytes.size() < size; ++c) {
            bytes.push_back(static_cast<std::uint8_t>(*c));
        }
        if (noise[(i * 7) % noise.size()] < 20 && bytes.size() < size) {
            bytes.push_back(noise[(i * 13) % noise.size()]);  // a little entropy
        }
    }
    return bytes;
}

bool tool_on_path(const std::string& name) {
    return test::tool_on_path(name);
}

std::string pil_python() {
    if (!tool_on_path("python3") && !tool_on_path("/usr/bin/python3")) return "";
    // A python3 on PATH may lack PIL, so each candidate has to pass the import itself.
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        if (run_in(".", std::string(python) + " -c 'import PIL' 2>/dev/null") == 0) return python;
    }
    return "";
}

// A failed cd skips the command and gives a non-zero status. The result is the wait status from
// pclose, so on Linux exit code 1 arrives as 256; compare it with 0 only.
int run_in(const std::filesystem::path& folder, const std::string& command, std::string* output) {
    const std::string full = "cd '" + folder.string() + "' && " + command + " 2>&1";
    FILE* pipe = popen(full.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    std::string text;
    char buffer[4096];
    std::size_t n = 0;
    // Reads to the end even when the caller wants no output, so the command cannot block on a full
    // pipe while pclose waits for it.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, n);
    }
    const int status = pclose(pipe);
    if (output != nullptr) {
        *output = text;
    }
    return status;
}

void ModsFolder::write(const std::string& path, const std::string& text) const {
    write_file(mods / path, bytes_of(text));
}

// Zips "." from inside source, so a file pack/a.txt with source "pack" is stored as a.txt. Unlike
// write, this creates no folders.
void ModsFolder::zip(const std::string& source, const std::string& archive) const {
    std::string output;
    if (run_in(dir.path() / source, "zip -q -r -X '" + (mods / archive).string() + "' .",
               &output) != 0) {
        throw std::runtime_error("zip failed on " + source + ": " + output);
    }
}

std::size_t first_central_header(const Bytes& archive) {
    // Adding 4 to i, not subtracting it from the size, avoids unsigned wrap-around for archives
    // shorter than four bytes.
    for (std::size_t i = 0; i + 4 <= archive.size(); ++i) {
        if (archive[i] == 'P' && archive[i + 1] == 'K' && archive[i + 2] == 1 &&
            archive[i + 3] == 2) {
            return i;
        }
    }
    throw std::runtime_error("no central directory header");
}

}  // namespace tovik::mods_test
