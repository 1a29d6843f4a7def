#pragma once
// Executables made at build time by the mipsel assembler and linker, with
// the linker's symbol listing and `readelf -l` of each (make_fixtures.cmake).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::derived_test {

// By file name ("constructors.elf", "constructors.symbols", ...); empty when
// the tools were missing at build time.
const std::map<std::string, std::vector<std::uint8_t>>& embedded_files();

bool fixtures_built();

// The file's bytes; fails when it was not built.
const std::vector<std::uint8_t>& fixture(const std::string& name);

// The address of a global symbol of constructors.elf, or of another
// executable by its symbol listing ("graph.symbols").
std::uint32_t symbol(std::string_view name, const std::string& listing = "constructors.symbols");

struct ListedSegment {
    std::string type;  // "LOAD", "NOTE", ...
    std::uint32_t offset = 0;
    std::uint32_t virtual_address = 0;
    std::uint32_t file_size = 0;
};

// The program headers of `readelf -lW` as it listed them for a fixture.
std::vector<ListedSegment> listed_segments(const std::string& listing_name);

}  // namespace tovik::derived_test

#define TOVIK_NEED_FIXTURES()                                                                   \
    if (!::tovik::derived_test::fixtures_built())                                               \
    GTEST_SKIP() << "the mipsel assembler and linker (binutils-mipsel-linux-gnu) were missing " \
                    "when the tests were built"
