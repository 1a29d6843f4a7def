#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "python_reference.h"
#include "temp_dir.h"
#include "tovik_test_paths.h"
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

// The text before each field of a backpack's contents, walked in stream
// order: header (slot count, armour count, armour, maximum, dropped), slot
// (class, entries, flag), entry (weapon, copies) and pair (reserve, loaded,
// and the text after it).
struct Labels {
    std::array<const char*, 5> header;
    std::array<const char*, 3> slot;
    std::array<const char*, 2> entry;
    std::array<const char*, 3> pair;
};

std::string contents_text(const WeaponBackpack& o, const Labels& l) {
    std::ostringstream text;
    const std::int32_t slots = backpack_field_i32(o, bf::kSlotCount);
    text << l.header[0] << slots << l.header[1] << backpack_field_i32(o, bf::kArmourCount)
         << l.header[2] << backpack_field_i32(o, bf::kArmour) << l.header[3]
         << backpack_field_i32(o, bf::kArmourMax) << l.header[4]
         << int{backpack_field_u8(o, bf::kDropped)};
    for (std::int32_t s = 0; s < slots; ++s) {
        const std::uint32_t base = backpack_slot_offset(static_cast<std::uint32_t>(s));
        const std::int32_t entries = backpack_field_i32(o, base + bf::kSlotEntryCount);
        text << l.slot[0] << int{backpack_field_u8(o, base)} << l.slot[1] << entries << l.slot[2]
             << int{backpack_field_u8(o, base + bf::kSlotFlag)};
        for (std::int32_t e = 0; e < entries; ++e) {
            const std::uint32_t entry =
                backpack_entry_offset(static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(e));
            const std::int32_t copies = backpack_field_i32(o, entry + bf::kEntryCopies);
            text << l.entry[0] << backpack_field_i32(o, entry + bf::kEntryWeapon) << l.entry[1]
                 << copies;
            for (std::int32_t j = 0; j < copies; ++j)
                text << l.pair[0]
                     << backpack_field_i32(o, entry + 4 * static_cast<std::uint32_t>(j))
                     << l.pair[1]
                     << backpack_field_i32(o, entry + 16 + 4 * static_cast<std::uint32_t>(j))
                     << l.pair[2];
        }
    }
    return text.str();
}

// The backpack's contents as the Python reader describes a stream.
std::string describe(const WeaponBackpack& o, std::size_t used) {
    static constexpr Labels kDescribed{{"slots ", " armour ", "/", "/", " dropped "},
                                       {" | class ", " entries ", " flag "},
                                       {" ; weapon ", " copies "},
                                       {" (", ", ", ")"}};
    return "used " + std::to_string(used) + " " + contents_text(o, kDescribed);
}

// The contents as the object stores them, full width, in stream order: the
// Python writer's input.
std::string fields_line(const WeaponBackpack& o) {
    static constexpr Labels kNumbers{
        {"", " ", " ", " ", " "}, {" ", " ", " "}, {" ", " "}, {" ", " ", ""}};
    return contents_text(o, kNumbers);
}

// Runs the struct script over an input file and returns its output lines.
std::vector<std::string> run_script(const std::string& mode, const std::string& input) {
    test::TempDir scratch;
    const auto in = scratch.path() / "in.bin";
    const auto out = scratch.path() / "out.txt";
    {
        std::ofstream file(in, std::ios::binary);
        file.write(input.data(), static_cast<std::streamsize>(input.size()));
    }
    const std::string result = test::run_python_reference(
        TOVIK_BACKPACK_STREAM_SCRIPT, mode + "\"" + in.string() + "\" \"" + out.string() + "\"");
    EXPECT_EQ(result, "");
    std::ifstream file(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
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

// A backpack's contents written, and read back into a fresh backpack.
struct RoundTrip {
    std::vector<std::uint8_t> stream;
    Box back;
    std::size_t used = 0;
};

RoundTrip round_trip(const WeaponBackpack& object) {
    Box box;
    box.object = object;
    WeaponBackpackOps ops = box.ops();
    RoundTrip t;
    t.stream = write_backpack_contents(ops);
    WeaponBackpackOps read_ops = t.back.ops();
    t.used = read_backpack_contents(read_ops, t.stream.data(), t.stream.size());
    return t;
}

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

// The Python struct writer, given each backpack's full-width fields, writes
// the bytes written here, and what its reader makes of them is what this
// reader stored: each field narrowed to its stream width, so 40000 reserve
// rounds come back as -25536. A fresh backpack writes 03 and fifteen zeros.
TEST(WeaponBackpackStream, PythonStructWriterNarrowsAsThisWriterDoes) {
    std::mt19937 rng(2147);
    std::vector<WeaponBackpack> objects;
    {
        Box fresh;
        WeaponBackpackOps ops = fresh.ops();
        ops.reset(false, WeaponInventory{});
        objects.push_back(fresh.object);
    }
    {
        // One rifle copy of 40000 reserve rounds, 7 loaded.
        Box wide;
        WeaponBackpackOps ops = wide.ops();
        ops.reset(false, WeaponInventory{});
        const std::uint32_t entry = backpack_entry_offset(0, 0);
        set_backpack_field_u32(wide.object, backpack_slot_offset(0) + bf::kSlotEntryCount, 1);
        set_backpack_field_u32(wide.object, entry + bf::kEntryWeapon, 3);
        set_backpack_field_u32(wide.object, entry + bf::kEntryCopies, 1);
        set_backpack_field_u32(wide.object, entry, 40000);
        set_backpack_field_u32(wide.object, entry + 16, 7);
        objects.push_back(wide.object);
    }
    for (int i = 0; i < 60; ++i) objects.push_back(random_backpack(rng));

    std::string input;
    std::vector<std::string> expected;
    for (const WeaponBackpack& object : objects) {
        const RoundTrip t = round_trip(object);
        ASSERT_EQ(t.used, t.stream.size());
        input += fields_line(object) + "\n";
        expected.push_back(describe(t.back.object, t.used) + " => " + hex_of(t.stream));
    }
    EXPECT_EQ(expected[0], "used 16 slots 3 armour 0/0/0 dropped 0 | class 0 entries 0 flag 0 | "
                           "class 0 entries 0 flag 0 | class 0 entries 0 flag 0 => 03" +
                               std::string(30, '0'));
    EXPECT_NE(expected[1].find("copies 1 (-25536, 7) | "), std::string::npos) << expected[1];
    EXPECT_NE(expected[1].find("409c07"), std::string::npos) << expected[1];
    EXPECT_EQ(run_script("--write ", input), expected);
}

// Random backpacks written here are read by an independent struct reader,
// which describes them as the backpack read back here does and writes the
// same bytes again; its verdicts on truncated and overfull streams agree,
// and a refused stream leaves the backpack it was read into as it was.
TEST(WeaponBackpackStream, PythonStructReaderAndWriterAgree) {
    std::mt19937 rng(1147);
    std::vector<std::vector<std::uint8_t>> streams;
    std::vector<std::string> expected;
    const auto refuse_storing_nothing = [&](const std::vector<std::uint8_t>& bad) {
        Box refused;
        refused.object = random_backpack(rng);
        const WeaponBackpack before = refused.object;
        WeaponBackpackOps refused_ops = refused.ops();
        EXPECT_THROW(read_backpack_contents(refused_ops, bad.data(), bad.size()),
                     std::runtime_error);
        EXPECT_EQ(refused.object.bytes, before.bytes) << "stream " << streams.size();
        EXPECT_TRUE(refused.events.empty());
        streams.push_back(bad);
        expected.push_back("refused");
    };
    for (int i = 0; i < 60; ++i) {
        RoundTrip t = round_trip(random_backpack(rng));
        ASSERT_EQ(t.used, t.stream.size());
        const std::vector<std::uint8_t>& stream = t.stream;
        streams.push_back(stream);
        // Flags come back as 0 or 1, so both writers are compared on the read-back contents.
        WeaponBackpackOps read_ops = t.back.ops();
        expected.push_back(describe(t.back.object, t.used) + " => " +
                           hex_of(write_backpack_contents(read_ops)));
        // A stream cut by one byte is refused, by both readers.
        refuse_storing_nothing({stream.begin(), stream.end() - 1});
    }
    // A second slot announcing six entries, after a first slot that is whole.
    refuse_storing_nothing({2, 1, 9, 0, 20, 0, 0, 1, 1, 0, 5, 1, 3, 0, 2, 2, 6, 0});

    std::string input;
    for (const std::vector<std::uint8_t>& s : streams) {
        input += static_cast<char>(s.size() & 0xFF);
        input += static_cast<char>(s.size() >> 8);
        input.append(s.begin(), s.end());
    }
    EXPECT_EQ(run_script("", input), expected);
}

}  // namespace weapon_backpack_stream_test
