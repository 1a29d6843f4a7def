/*
 * Checks three operations on the saved options record: decoding bytes, encoding a record back, and
 * listing changed fields as a bit mask. The first two tests run decode_options_record over byte
 * fixtures and expect either exact field values or no record, and encode_options_record must then
 * reproduce a fixture byte for byte. The last test edits default records in memory and needs no
 * fixtures, so it still builds when TOVIK_HAVE_OPTIONS_RECORDS is not defined.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "gui_options_record.h"

#ifdef TOVIK_HAVE_OPTIONS_RECORDS
namespace tovik::test {
// The extern is needed because a const at namespace scope otherwise has internal linkage, and
// these names must link to definitions in another translation unit.
extern const std::vector<std::uint8_t> kOptionsDefault, kOptionsCustom, kOptionsCustomWritten,
    kOptionsTailBytes, kOptionsEdges, kOptionsVersion2, kOptionsVersion0, kOptionsSoundMode2,
    kOptionsSoundModeMinus1, kOptionsVideoMode2, kOptionsSfxNaN, kOptionsVoiceAboveOne,
    kOptionsMusicNegative, kOptionsGammaInfinite, kOptionsGammaNaN, kOptionsShort, kOptionsLong;
}  // namespace tovik::test
#endif

namespace tovik::gui {
namespace {

// Copies the fixed-size array into a vector because the fixtures are vectors and the two container
// types have no common operator==.
std::vector<std::uint8_t> bytes_of(const std::array<std::uint8_t, kOptionsRecordSize>& a) {
    return {a.begin(), a.end()};
}

#ifdef TOVIK_HAVE_OPTIONS_RECORDS
using namespace tovik::test;

TEST(OptionsRecord, ReadsWhatPythonWroteAndWritesItBackWithoutTheVideoMode) {
    const std::optional<OptionsRecord> custom = decode_options_record(kOptionsCustom);
    // An empty optional has to end the test here, since the lines below dereference it.
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->version, 1u);
    EXPECT_EQ(custom->manual_aim, 1);
    EXPECT_EQ(custom->rumble, 0);
    EXPECT_EQ(custom->free_look_x, 0);
    EXPECT_EQ(custom->free_look_y, 1);
    // Quarters have exact binary values, but 0.4 does not, so the gamma check below holds only if
    // decoding yields the same nearest float as the literal.
    EXPECT_EQ(custom->sfx_volume, 0.25f);
    EXPECT_EQ(custom->voice_volume, 0.5f);
    EXPECT_EQ(custom->music_volume, 0.75f);
    EXPECT_EQ(custom->sound_mode, 1);
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(custom->reserved_flags, (std::array<std::uint8_t, 2>{7, 9}));
    EXPECT_EQ(custom->gamma, 0.4f);
    EXPECT_EQ(custom->video_mode, 1);
    // The reserved bytes travel; the video mode is written as 0.
    EXPECT_EQ(bytes_of(encode_options_record(*custom)), kOptionsCustomWritten);
    // Bytes 26 and 27 are neither kept nor written.
    const std::optional<OptionsRecord> tail = decode_options_record(kOptionsTailBytes);
    ASSERT_TRUE(tail);
    EXPECT_EQ(bytes_of(encode_options_record(*tail)), kOptionsCustomWritten);

    // The default record is the file the game writes first.
    EXPECT_EQ(bytes_of(encode_options_record(OptionsRecord{})), kOptionsDefault);
    const std::optional<OptionsRecord> fresh = decode_options_record(kOptionsDefault);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->changes(OptionsRecord{}), 0u);

    // The ends of the ranges are numbers the game writes.
    const std::optional<OptionsRecord> edges = decode_options_record(kOptionsEdges);
    ASSERT_TRUE(edges);
    EXPECT_EQ(edges->gamma, 1.0f);
    // -0.0 compares equal to 0.0, so signbit is what shows that the sign survived decoding.
    EXPECT_TRUE(std::signbit(edges->music_volume));
}

// One bad field is enough to refuse the whole file; nothing is clamped or replaced by a default.
// NaN has its own rows because it fails both v < 0 and v > 1, so a plain range test would let it
// through. The length has to match exactly, with one byte less or more refused.
TEST(OptionsRecord, DamagedFilesGiveNoRecord) {
    const std::vector<std::pair<std::string, const std::vector<std::uint8_t>*>> damaged = {
        {"version 2", &kOptionsVersion2},
        {"version 0", &kOptionsVersion0},
        {"sound mode 2", &kOptionsSoundMode2},
        {"sound mode -1", &kOptionsSoundModeMinus1},
        {"video mode 2", &kOptionsVideoMode2},
        {"NaN effects volume", &kOptionsSfxNaN},
        {"voice volume above 1", &kOptionsVoiceAboveOne},
        {"negative music volume", &kOptionsMusicNegative},
        {"infinite gamma", &kOptionsGammaInfinite},
        {"NaN gamma", &kOptionsGammaNaN},
        {"35 bytes", &kOptionsShort},
        {"37 bytes", &kOptionsLong},
    };
    for (const auto& [what, bytes] : damaged) EXPECT_FALSE(decode_options_record(*bytes)) << what;
}
#endif

TEST(OptionsRecord, ChangesNameTheFieldsThatDiffer) {
    struct Case {
        std::string field;
        std::function<void(OptionsRecord&)> change;
        std::uint32_t bits;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The expected bits are relative to a default record, so a row that expects a bit must set a
    // value other than the default: rumble = 0 counts as a change because the default is not 0.
    // The value 1.0e-39 lies below the smallest normal float, about 1.18e-38.
    const Case cases[] = {
        {"manual aim", [](OptionsRecord& r) { r.manual_aim = 1; }, kOptionManualAim},
        {"rumble", [](OptionsRecord& r) { r.rumble = 0; }, kOptionRumble},
        {"free look x", [](OptionsRecord& r) { r.free_look_x = 0; }, kOptionFreeLookX},
        {"free look y", [](OptionsRecord& r) { r.free_look_y = 1; }, kOptionFreeLookY},
        {"effects", [](OptionsRecord& r) { r.sfx_volume = 0.5f; }, kOptionSfxVolume},
        {"voices", [](OptionsRecord& r) { r.voice_volume = 0.5f; }, kOptionVoiceVolume},
        {"music", [](OptionsRecord& r) { r.music_volume = 0.5f; }, kOptionMusicVolume},
        {"sound mode", [](OptionsRecord& r) { r.sound_mode = 1; }, kOptionSoundMode},
        {"gamma", [](OptionsRecord& r) { r.gamma = 0.5f; }, kOptionGamma},
        {"video mode", [](OptionsRecord& r) { r.video_mode = 1; }, kOptionVideoMode},
        {"two fields",
         [](OptionsRecord& r) {
             r.rumble = 0;
             r.gamma = 1.0f;
         },
         kOptionRumble | kOptionGamma},
        // Never compared.
        {"version", [](OptionsRecord& r) { r.version = 7; }, 0},
        {"reserved",
         [](OptionsRecord& r) {
             r.reserved_flags = {0, 0};
         },
         0},
        {"zero bytes",
         [](OptionsRecord& r) {
             r.reserved_zero = {5, 5};
         },
         0},
        // A denormal gamma is the console's zero; -0 equals +0.
        {"denormal", [](OptionsRecord& r) { r.gamma = 1.0e-39f; }, 0},
        {"negative zero", [](OptionsRecord& r) { r.gamma = -0.0f; }, 0},
        // NaN is unordered, so it differs even from itself.
        {"NaN", [&](OptionsRecord& r) { r.sfx_volume = nan; }, kOptionSfxVolume},
    };
    // Comparing both ways round checks that the mask does not depend on which record is the older
    // one.
    for (const Case& c : cases) {
        OptionsRecord changed;
        c.change(changed);
        EXPECT_EQ(changed.changes(OptionsRecord{}), c.bits) << c.field;
        EXPECT_EQ(OptionsRecord{}.changes(changed), c.bits) << c.field;
    }
    OptionsRecord both;
    both.sfx_volume = nan;
    EXPECT_EQ(both.changes(both), kOptionSfxVolume);
}

}  // namespace
}  // namespace tovik::gui
