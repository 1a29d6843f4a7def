// The HOG header readers over an archive the fuzzer writes whole.

#include "hog_archive.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>

// Runs the member lookup with a short and a longer name, then both index parsers, on the same
// bytes. Each call has its own try, so one refusal with a std::exception doesn't keep the later
// readers from running.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> archive(data, size);
    for (const char* name : {"A", "MALE.SKAS"}) {
        try {
            (void)tovik::find_hog_member(archive, size, name);
        } catch (const std::exception&) {
        }
    }
    try {
        (void)tovik::parse_hog_index(archive, size);
    } catch (const std::exception&) {
    }
    try {
        (void)tovik::parse_hog_entries(archive, size);
    } catch (const std::exception&) {
    }
    return 0;
}
