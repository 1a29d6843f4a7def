#pragma once
// Fixtures of the character mesh tests: the console executable with the
// morph tables (assembled at build time), small morph, SKM and TDX members,
// a disc image made by xorriso and the host filled over it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "appearance_manifest.h"
#include "character_mesh_host.h"
#include "disc_image.h"
#include "disc_test_support.h"
#include "iso_fixture.h"

namespace tovik::mesh_test {

using Bytes = std::vector<std::uint8_t>;
using Members = std::vector<std::pair<std::string, Bytes>>;

// The executable's bytes and its `readelf -SW` rows of the three table
// sections; both empty when the mipsel tools were missing at build time.
const std::vector<std::uint8_t>& morph_executable();
const std::vector<std::string>& morph_executable_sections();

// A shape-name member: the names, then a terminator entry.
Bytes shape_names_file(const std::vector<std::string>& names);
// A face morph table of `shapes` shapes over `chunks` chunks, every shape
// sparse over the first chunk.
Bytes face_table_file(std::uint32_t shapes, std::uint32_t chunks);
// A hand morph table: `blocks` dense 48-byte blocks.
Bytes hand_table_file(std::uint32_t blocks);
// A skinned model of `chunks` one-bone chunks; `seed` moves its vertices.
Bytes skm_part_file(std::uint32_t chunks, float seed);
// A 16 x 16 true-colour texture whose texels start at `seed`.
Bytes texture_file(std::uint8_t seed);

// The morph archive members of a well-formed level: FEMALE.BIN (NEUTRAL,
// EMO_SHOT, BLINK), MALE.BIN (NEUTRAL, BLINK), the four hand tables and
// parts with their ".SKF" tables.
Members morph_members();

// A disc image made by xorriso from the files, opened.
struct MeshDisc {
    disc_test::TempDir dir;
    std::unique_ptr<disc_test::OpenImage> opened;
};
std::unique_ptr<MeshDisc> make_disc(const std::vector<disc_test::FixtureFile>& files);

// Host services over a disc image, counting each read of a member by name.
struct CountingHost {
    CharacterMeshHost host;
    std::map<std::string, int> member_reads;
    std::string printed;
};
std::unique_ptr<CountingHost> disc_host(DiscImage& image);

// A manifest of part / texture key pairs whose packing holds the same keys.
AppearanceManifest manifest_of(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace tovik::mesh_test

#define TOVIK_NEED_DISC_TOOLS()                     \
    if (!::tovik::disc_test::iso_tools_available()) \
    GTEST_SKIP() << "xorriso and isoinfo are needed to make the disc image fixtures"

#define TOVIK_NEED_EXECUTABLE_ONLY()                                                            \
    if (::tovik::mesh_test::morph_executable().empty())                                         \
    GTEST_SKIP() << "the mipsel assembler and linker (binutils-mipsel-linux-gnu) were missing " \
                    "when the tests were built"

#define TOVIK_NEED_EXECUTABLE() \
    TOVIK_NEED_DISC_TOOLS();    \
    TOVIK_NEED_EXECUTABLE_ONLY()
