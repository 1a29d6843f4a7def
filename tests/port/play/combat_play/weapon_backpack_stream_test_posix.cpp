#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "python_reference.h"
#include "temp_dir.h"
#include "weapon_backpack.h"

namespace weapon_backpack_stream_test {

using namespace tovik;
namespace bf = backpack_field;

std::string hex_of(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// The backpack's contents as the Python reader describes a stream.
std::string describe(const WeaponBackpack& o, std::size_t used) {
    std::ostringstream text;
    const std::int32_t slots = backpack_field_i32(o, bf::kSlotCount);
    text << "used " << used << " slots " << slots << " armour "
         << backpack_field_i32(o, bf::kArmourCount) << "/" << backpack_field_i32(o, bf::kArmour)
         << "/" << backpack_field_i32(o, bf::kArmourMax) << " dropped "
         << int{backpack_field_u8(o, bf::kDropped)};
    for (std::int32_t s = 0; s < slots; ++s) {
        const std::uint32_t base = backpack_slot_offset(static_cast<std::uint32_t>(s));
        const std::int32_t entries = backpack_field_i32(o, base + bf::kSlotEntryCount);
        text << " | class " << int{backpack_field_u8(o, base)} << " entries " << entries << " flag "
             << int{backpack_field_u8(o, base + bf::kSlotFlag)};
        for (std::int32_t e = 0; e < entries; ++e) {
            const std::uint32_t entry =
                backpack_entry_offset(static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(e));
            const std::int32_t copies = backpack_field_i32(o, entry + bf::kEntryCopies);
            text << " ; weapon " << backpack_field_i32(o, entry + bf::kEntryWeapon) << " copies "
                 << copies;
            for (std::int32_t j = 0; j < copies; ++j)
                text << " (" << backpack_field_i32(o, entry + 4 * static_cast<std::uint32_t>(j))
                     << ", "
                     << backpack_field_i32(o, entry + 16 + 4 * static_cast<std::uint32_t>(j))
                     << ")";
        }
    }
    return text.str();
}

struct Box {
    WeaponDatabase database;
    WeaponBackpackHost host;
    std::vector<WeaponBackpackEvent> events;
    WeaponBackpack object;
    Box() {
        database.records.resize(1);
        host.boxes_unsimulated = true;
    }
    WeaponBackpackOps ops() { return {object, database, host, events}; }
};

// Random contents, with values wider than the stream carries.
WeaponBackpack random_backpack(std::mt19937& rng) {
    const auto pick = [&](std::int64_t low, std::int64_t high) {
        return static_cast<std::int32_t>(
            std::uniform_int_distribution<std::int64_t>(low, high)(rng));
    };
    WeaponBackpack o;
    const std::int32_t slots = pick(0, 3);
    set_backpack_field_u32(o, bf::kSlotCount, static_cast<std::uint32_t>(slots));
    set_backpack_field_u32(o, bf::kArmourCount, static_cast<std::uint32_t>(pick(0, 300)));
    set_backpack_field_u32(o, bf::kArmour, static_cast<std::uint32_t>(pick(-70000, 70000)));
    set_backpack_field_u32(o, bf::kArmourMax, static_cast<std::uint32_t>(pick(0, 70000)));
    set_backpack_field_u8(o, bf::kDropped, static_cast<std::uint8_t>(pick(0, 3)));
    for (std::uint32_t s = 0; s < 3; ++s) {
        const std::uint32_t base = backpack_slot_offset(s);
        const std::int32_t entries = pick(0, 5);
        set_backpack_field_u8(o, base, static_cast<std::uint8_t>(pick(0, 7)));
        set_backpack_field_u32(o, base + bf::kSlotEntryCount, static_cast<std::uint32_t>(entries));
        set_backpack_field_u8(o, base + bf::kSlotFlag, static_cast<std::uint8_t>(pick(0, 2)));
        for (std::uint32_t e = 0; e < static_cast<std::uint32_t>(entries); ++e) {
            const std::uint32_t entry = backpack_entry_offset(s, e);
            const std::int32_t copies = pick(0, 4);
            set_backpack_field_u32(o, entry + bf::kEntryWeapon,
                                   static_cast<std::uint32_t>(pick(0, 600)));
            set_backpack_field_u32(o, entry + bf::kEntryCopies, static_cast<std::uint32_t>(copies));
            for (std::uint32_t j = 0; j < 4; ++j) {
                set_backpack_field_u32(o, entry + 4 * j,
                                       static_cast<std::uint32_t>(pick(0, 70000)));
                set_backpack_field_u32(o, entry + 16 + 4 * j,
                                       static_cast<std::uint32_t>(pick(0, 400)));
            }
        }
    }
    return o;
}

// Random backpacks written here are read by an independent struct reader,
// which describes them as the backpack read back here does and writes the
// same bytes again; its verdicts on truncated and overfull streams agree.
TEST(WeaponBackpackStream, PythonStructReaderAndWriterAgree) {
    std::mt19937 rng(1147);
    std::vector<std::vector<std::uint8_t>> streams;
    std::vector<std::string> expected;
    for (int i = 0; i < 60; ++i) {
        Box box;
        box.object = random_backpack(rng);
        WeaponBackpackOps ops = box.ops();
        const std::vector<std::uint8_t> stream = write_backpack_contents(ops);
        Box back;
        WeaponBackpackOps read_ops = back.ops();
        const std::size_t used = read_backpack_contents(read_ops, stream.data(), stream.size());
        ASSERT_EQ(used, stream.size());
        streams.push_back(stream);
        // Flags come back as 0 or 1, so both writers are compared on the read-back contents.
        expected.push_back(describe(back.object, used) + " => " +
                           hex_of(write_backpack_contents(read_ops)));
        // A stream cut anywhere is refused, by both readers.
        std::vector<std::uint8_t> cut(stream.begin(), stream.end() - 1);
        Box refused;
        WeaponBackpackOps refused_ops = refused.ops();
        EXPECT_THROW(read_backpack_contents(refused_ops, cut.data(), cut.size()),
                     std::runtime_error);
        streams.push_back(cut);
        expected.push_back("refused");
    }
    // A second slot announcing six entries.
    streams.push_back({2, 0, 0, 0, 0, 0, 0, 1, 0, 0, 2, 6, 0});
    expected.push_back("refused");

    test::TempDir scratch;
    const auto in = scratch.path() / "streams.bin";
    const auto out = scratch.path() / "lines.txt";
    {
        std::ofstream file(in, std::ios::binary);
        for (const std::vector<std::uint8_t>& s : streams) {
            const char length[2] = {static_cast<char>(s.size() & 0xFF),
                                    static_cast<char>(s.size() >> 8)};
            file.write(length, 2);
            file.write(reinterpret_cast<const char*>(s.data()),
                       static_cast<std::streamsize>(s.size()));
        }
    }
    ASSERT_EQ(test::run_python_reference(TOVIK_BACKPACK_STREAM_SCRIPT,
                                         "\"" + in.string() + "\" \"" + out.string() + "\""),
              "");
    std::ifstream file(out);
    std::string line;
    std::size_t i = 0;
    while (std::getline(file, line)) {
        ASSERT_LT(i, expected.size());
        EXPECT_EQ(line, expected[i]) << "stream " << i;
        ++i;
    }
    EXPECT_EQ(i, expected.size());
}

}  // namespace weapon_backpack_stream_test
