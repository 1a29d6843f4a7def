// The LAN tank bodies against a writer of their layout in Python's struct:
// each body the reference writes reads back as the record it holds, and
// the play host writes the same bytes for that record.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "python_reference.h"
#include "tank_body_fixture.h"
#include "tank_create_body.h"
#include "temp_dir.h"
#include "tovik_test_paths.h"

namespace tank_bodies_reference_test {
namespace {

using namespace tovik;

std::vector<std::uint8_t> bytes_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TankBodiesReference, StructWrittenBodiesRoundTrip) {
    tovik::test::TempDir dir;
    const std::string failure =
        tovik::test::run_python_reference(TOVIK_TANK_BODIES_REFERENCE, "'" + dir.path().string() + "'");
    if (failure.rfind("no python3", 0) == 0) GTEST_SKIP() << failure;
    ASSERT_EQ(failure, "");
    for (const bool treads : {false, true}) {
        for (const bool turret : {false, true}) {
            const std::string name =
                std::string("create_") + (treads ? "1" : "0") + (turret ? "1" : "0") + ".bin";
            SCOPED_TRACE(name);
            const std::vector<std::uint8_t> body = bytes_of(dir.path() / name);
            ASSERT_EQ(body.size(), play::tank_create_body_size(treads, turret));
            const TankCreateMessage expected = tank_body_fixture::reference_tank(treads, turret);
            EXPECT_EQ(play::decode_tank_create_body(body), expected);
            EXPECT_EQ(play::encode_tank_create_body(expected), body);
        }
    }
    const std::vector<std::uint8_t> update = bytes_of(dir.path() / "update.bin");
    const play::TankUpdateBody expected{7, 0x01020304u, -2.5f};
    EXPECT_EQ(play::read_tank_update_body(update), expected);
    EXPECT_EQ(play::write_tank_update_body(expected), update);
}

}  // namespace
}  // namespace tank_bodies_reference_test
