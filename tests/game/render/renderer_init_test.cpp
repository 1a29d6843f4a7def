/*
 * Runs the renderer's set-up routines against a fresh memory image and a stub host, then checks
 * the words left in memory and the calls the host recorded. A test seeds the inputs the routine
 * reads (the object's first word, the display mode table, screen sizes or counters) before calling
 * it, because the results depend on them. The init tests cover the whole sequence, and later ones
 * call mode choice, frame reset and zero fill directly. Failures are compared by their full error
 * text. Addresses and offsets are literal, so a layout change has to be carried into the
 * expectations here.
 */
#include "renderer_init.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <vector>

#include "../../support/error_text.h"
#include "../../support/stub_host.h"
#include "level_load_memory.h"
#include "render_addresses.h"
#include "renderer_test_host.h"

namespace {

using tovik::LevelLoadMemory;
using tovik::test::error_of;
using tovik::test::rc;
using tovik::test::RecordedCall;
using tovik::test::StubHost;

constexpr std::uint32_t kObject = tovik::render::kRenderer;

using tovik::test::float_at;
using tovik::test::renderer_host;
using tovik::test::seed_movie_modes;

// Copies the matching calls in the order they were made, so tests can check order as well as
// count. An address that was not called gives an empty vector.
std::vector<RecordedCall> calls_to(const StubHost& host, std::uint32_t address) {
    std::vector<RecordedCall> found;
    for (const RecordedCall& call : host.calls)
        if (call.address == address) found.push_back(call);
    return found;
}

TEST(RendererInit, AllocatesTheRenderersBlocksInOrder) {
    LevelLoadMemory memory;
    // All ones in the first word marks the object as not live, so init skips the teardown call to
    // 0x37E320. Leaving the word unwritten has the opposite effect, as LiveRendererIsTornDownFirst
    // shows.
    memory.write(kObject, 4, 0xFFFFFFFF);
    seed_movie_modes(memory);
    StubHost host = renderer_host();
    tovik::init_renderer(memory, host, kObject, 640, 448, 32, 16, 0, 5500, -1);

    std::vector<std::pair<std::uint32_t, std::uint32_t>> allocations;
    // The second argument is the block size and the fourth a number that tells requests of equal
    // size apart; the other two are the same for all these calls.
    for (const RecordedCall& call : calls_to(host, 0x36B180)) {
        EXPECT_EQ(call.args.at(0), 0u);
        EXPECT_EQ(call.args.at(2), 0x4BC200u);
        allocations.emplace_back(call.args.at(1), call.args.at(3));
    }
    // The run 88016, 88016, 88016, 67216 appears twice with the same numbers. Comparing whole
    // vectors fixes count and order, so an extra, missing or swapped allocation fails.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
        {1172, 331},  {20, 333},    {88016, 424}, {88016, 430}, {88016, 431}, {67216, 432},
        {88016, 424}, {88016, 430}, {88016, 431}, {67216, 432}, {1400, 464}};
    EXPECT_EQ(allocations, expected);
    EXPECT_EQ(memory.read(kObject + 0x2C, 4), 0u);   // frame format
    EXPECT_EQ(memory.read(kObject + 0x30, 4), 58u);  // 16-bit depth with 32-bit colour
    // 65535 is 2^16 - 1, the largest value a 16-bit depth buffer holds.
    EXPECT_EQ(float_at(memory, kObject + 0x38), 65535.0f);
    EXPECT_EQ(memory.read(kObject + 0x1024, 4), 5500u);
    // The last argument, -1, is not stored as given: the slot count reads 350.
    EXPECT_EQ(memory.read(kObject + 0x1028, 4), 350u);
    EXPECT_EQ(calls_to(host, 0x37E320).size(), 0u);  // nothing live to tear down
}

TEST(RendererInit, LeavesTheFieldsTheViewRoutinesRead) {
    LevelLoadMemory memory;
    memory.write(kObject, 4, 0xFFFFFFFF);
    // Mode choice during init reads this table, so it has to be seeded first; with zeros the
    // scales checked below would saturate.
    seed_movie_modes(memory);
    StubHost host = renderer_host();
    tovik::init_renderer(memory, host, kObject, 640, 448, 32, 16, 0, 4000, 500);
    const std::uint32_t r = kObject;
    EXPECT_EQ(memory.read(r, 4), 0u);
    EXPECT_EQ(memory.read(r + 2672, 4), 0u);  // viewport
    EXPECT_EQ(memory.read(r + 2676, 4), 0u);  // stack depth
    EXPECT_EQ(memory.read(r + 4196, 4), 0xFFFFFFFFu);
    EXPECT_EQ(float_at(memory, r + 52), 0.0f);
    struct Field {
        std::uint32_t offset;
        float value;
    };
    // The 640x448 screen gets the 640x480 mode, so the vertical scale at offset 80 is 448 / 480,
    // about 0.933, while the horizontal one at 76 stays 1.
    const Field fields[] = {{60, 0.0f},
                            {64, 0.0f},
                            {68, 1.0f},
                            {72, 1.0f},
                            {76, 1.0f},
                            {80, 448.0f / 480.0f},
                            {84, 0.0f},
                            {88, 0.0f},
                            {92, 1.0f},
                            {96, 1.0f},
                            {104, 6.3984375f},
                            {120, 9.140625f},
                            {3976, 640.0f},
                            {3980, 480.0f},
                            {3984, 640.0f / 480.0f},
                            {3988, 640.0f / 480.0f},
                            {0x17C, 256.0f},
                            {0xCC, 1.0f}};
    // EXPECT_EQ compares floats exactly, which is why the expected ratios are written as float
    // divisions and not as rounded decimals.
    for (const Field& f : fields) EXPECT_EQ(float_at(memory, r + f.offset), f.value) << f.offset;
    // Three 4x4 identity matrices: k % 5 == 0 picks elements 0, 5, 10 and 15, the diagonal.
    for (std::uint32_t matrix : {2688u, 3776u, 3904u}) {
        for (std::uint32_t k = 0; k < 16; ++k)
            EXPECT_EQ(float_at(memory, r + matrix + 4 * k), k % 5 == 0 ? 1.0f : 0.0f) << matrix;
    }
    // The axis matrix swaps rows 1 and 2.
    for (std::uint32_t k = 0; k < 16; ++k) {
        // Element 6 is row 1, column 2 and element 9 is row 2, column 1.
        const bool one = k == 0 || k == 6 || k == 9 || k == 15;
        EXPECT_EQ(float_at(memory, r + 0xE80 + 4 * k), one ? 1.0f : 0.0f) << k;
    }
    // Buffer layout: 10 pages across, 14 rows of 32-bit colour, 7 of 16-bit depth.
    EXPECT_EQ(memory.read(r + 0x130, 4), 140u);
    // Two colour buffers of 10 * 14 = 140 pages put depth at page 280. Its 10 * 7 = 70 pages bring
    // the end to 350, which the next word stores times 32.
    EXPECT_EQ(memory.read(r + 0x134, 4), 280u);
    EXPECT_EQ(memory.read(r + 0x13C, 4), 350u * 32);
    EXPECT_EQ(memory.read(r + 0x090, 4), 640u << 10);
    EXPECT_EQ(memory.read(r + 0x09C, 4), 0x00FFFFFFu);
    // The draw buffer is set up before the layout: its depth page is still 0.
    EXPECT_EQ(memory.read(r + 0x0A0, 4), 58u << 24);
    // Offsets count sixteenths, so half the 640 width is 320 * 16 = 5120 and the word is 32768 -
    // 5120 = 27648. The next one does the same with half of 448.
    EXPECT_EQ(memory.read(r + 0x0A8, 4), 0x8000u - 320 * 16);
    EXPECT_EQ(memory.read(r + 0x0AC, 4), 0x8000u - 224 * 16);
    // Packet state and listener list.
    const std::uint32_t listeners = memory.read(r + 0x105C, 4);
    // Both links of the node at listeners + 4 point back to the node itself, which is how an empty
    // circular list looks.
    EXPECT_EQ(memory.read(listeners + 4, 4), listeners + 4);
    EXPECT_EQ(memory.read(listeners + 8, 4), listeners + 4);
    EXPECT_EQ(memory.read(listeners + 16, 4), 0x4E00A8u);
    EXPECT_NE(memory.read(r + 0x1058, 4), 0u);
    // Both halves reset: back on half 0, its cursors at its section starts.
    EXPECT_EQ(memory.read(r + 0x1020, 4), 0u);
    for (std::uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(memory.read(r + 0xFD8 + 4 * k, 4), memory.read(r + 0xFC4 + 4 * k, 4));
    EXPECT_EQ(memory.read(r + 0xFC8, 4), 0u);  // the second section is empty
    // The last template of half 1.
    const std::uint32_t last = memory.read(r + 0xFC4 + 0x38 + 16, 4) + 192 * 499;
    const std::uint32_t words[][2] = {{0x20, 3},    {0x24, 0x10000000}, {0x28, 14}, {0x38, 0x7F},
                                      {0x58, 0x7F}, {0xB4, 0x10000000}, {0xB8, 14}};
    for (const auto& w : words) EXPECT_EQ(memory.read(last + w[0], 4), w[1]) << w[0];
    EXPECT_EQ(memory.read(0x10003820, 4), 6u);
    EXPECT_EQ(memory.read(0x10003C20, 4), 6u);

    // These must be the very first calls, in this order; a teardown or an early allocation would
    // shift them and fail the comparison.
    const std::vector<RecordedCall> display = {rc(0x102A28, {0}), rc(0x102888, {0, 1, 2, 1}),
                                               rc(0x10D3E0, {0}), rc(0x103710, {0}),
                                               rc(0x1037A8, {0, 0})};
    EXPECT_EQ(std::vector<RecordedCall>(host.calls.begin(), host.calls.begin() + 5), display);
    const auto targets = calls_to(host, 0x3BB1C0);
    // ASSERT stops the test here if the count is wrong, before targets[5] is indexed.
    ASSERT_EQ(targets.size(), 6u);
    EXPECT_EQ(targets[1].args,
              (std::vector<std::uint32_t>{r + 0x107C, 0x4BC218, 128, 128, 32, 16}));
    EXPECT_EQ(targets[5].args, (std::vector<std::uint32_t>{r + 0x10CC, 0x4BC258, 256, 256, 32, 0}));
    EXPECT_EQ(host.calls.back(), rc(0x379FE0, {r, 0, 0, 0, 128}));
}

// Bit 0 halves the draw height (448 to 224) and is kept at +0x64. Bits 1 and 2 change the aspect
// factor, and bit 2 also adds a second timing call. Bit 3 leaves the display unstarted: no render
// targets, no closing 0x379FE0 call, and the register at 0x10003820 stays 0.
TEST(RendererInit, FlagsChangeTimingHeightAndDisplayStart) {
    struct Case {
        std::uint32_t flags;
        std::uint32_t draw_height;
        std::size_t timing_calls;
        float aspect_factor;
        bool display_started;
    };
    const Case cases[] = {
        {0, 448, 1, 1.0f, true},       {1, 224, 1, 1.0f, true},
        {2, 448, 1, 1.0666667f, true}, {4, 448, 2, 640.0f / 720.0f, true},
        {8, 448, 1, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        LevelLoadMemory memory;
        memory.write(kObject, 4, 0xFFFFFFFF);
        seed_movie_modes(memory);
        StubHost host = renderer_host();
        tovik::init_renderer(memory, host, kObject, 640, 448, 32, 16, c.flags, 100, 4);
        EXPECT_EQ(memory.read(kObject + 0x20, 4), c.draw_height);
        EXPECT_EQ(memory.read(kObject + 0x64, 1), c.flags & 1);
        EXPECT_EQ(calls_to(host, 0x102888).size(), c.timing_calls);
        EXPECT_EQ(float_at(memory, kObject + 0x60), c.aspect_factor);
        EXPECT_EQ(calls_to(host, 0x379FE0).size(), c.display_started ? 1u : 0u);
        EXPECT_EQ(calls_to(host, 0x3BB1C0).size(), c.display_started ? 6u : 0u);
        EXPECT_EQ(memory.read(0x10003820, 4), c.display_started ? 6u : 0u);
    }
}

TEST(RendererInit, HalfHeightFieldsStartOnTheOddLineWhenTheFieldBitIsClear) {
    for (const std::uint32_t csr : {0u, 1u << 13}) {
        LevelLoadMemory memory;
        memory.write(kObject, 4, 0xFFFFFFFF);
        // Has to be in place before init, which reads the field bit, bit 13, while setting up the
        // draw buffer.
        memory.write(tovik::render::kRqCsr, 4, csr);
        seed_movie_modes(memory);
        StubHost host = renderer_host();
        tovik::init_renderer(memory, host, kObject, 640, 448, 32, 16, 1, 100, 4);
        // Flag 1 makes the height 224, so the base is 32768 - 112 * 16 = 30976. A clear field bit
        // adds 8 sixteenths, half a line, giving 30984.
        EXPECT_EQ(memory.read(kObject + 0xAC, 4), 0x8000u - 112 * 16 + (csr == 0 ? 8 : 0));
    }
}

// The object's first word is left unwritten here, so init takes the renderer for a live one. The
// teardown must come before any other host call.
TEST(RendererInit, LiveRendererIsTornDownFirst) {
    LevelLoadMemory memory;
    seed_movie_modes(memory);
    StubHost host = renderer_host();
    tovik::init_renderer(memory, host, kObject, 640, 448, 32, 16, 8, 100, 4);
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls.front(), rc(0x37E320, {kObject}));
}

TEST(RendererInit, DisplayThatNeverAnswersReadyFails) {
    LevelLoadMemory memory;
    memory.write(kObject, 4, 0xFFFFFFFF);
    seed_movie_modes(memory);
    // A bare StubHost replaces renderer_host(), whose handler for 0x103710 answers 1 and would let
    // init go on. Init has to give up with an error here, not wait forever.
    StubHost host;
    host.quiet.push_back(0x103710);
    EXPECT_EQ(
        error_of([&] { tovik::init_renderer(memory, host, kObject, 640, 448, 32, 16, 0, 100, 4); }),
        "renderer init 0037e780: 00103710 never reports the display ready");
}

TEST(DisplayMode, PicksTheSmallestModeThatHoldsTheScreen) {
    struct Case {
        std::int32_t width, height;
        float mode_width, mode_height;
    };
    // A mode holds a screen when neither side is larger, and an exact fit counts. 640x448 skips
    // 640x360 because 448 > 360; 641 is one column too wide for the 640 modes, so 1280x720 is
    // taken; and a height of 500 rules out 480 but fits 512.
    const Case cases[] = {
        {640, 448, 640, 480},  {1280, 720, 1280, 720}, {320, 240, 320, 240},
        {641, 200, 1280, 720}, {100, 500, 640, 512},
    };
    for (const Case& c : cases) {
        LevelLoadMemory memory;
        seed_movie_modes(memory);
        // Called without init, choose_display_mode needs the screen size at +0x10 and +0x14 and
        // the drawn size at +0x1C and +0x20 written by hand. The two are equal here.
        memory.write(kObject + 0x10, 4, static_cast<std::uint32_t>(c.width));
        memory.write(kObject + 0x14, 4, static_cast<std::uint32_t>(c.height));
        memory.write(kObject + 0x1C, 4, static_cast<std::uint32_t>(c.width));
        memory.write(kObject + 0x20, 4, static_cast<std::uint32_t>(c.height));
        tovik::choose_display_mode(memory, kObject);
        EXPECT_EQ(float_at(memory, kObject + 0xF88), c.mode_width) << c.width << "x" << c.height;
        EXPECT_EQ(float_at(memory, kObject + 0xF8C), c.mode_height) << c.width << "x" << c.height;
    }
}

// An unwritten table reads as 0x0 modes, none of which holds the screen. Entry 0 is used, and
// scales such as 448 / 0 are clamped to the largest float instead of becoming infinite.
TEST(DisplayMode, UnseededTableGivesEntryZeroAndSaturatedScales) {
    LevelLoadMemory memory;
    memory.write(kObject + 0x10, 4, 640);
    memory.write(kObject + 0x14, 4, 448);
    memory.write(kObject + 0x1C, 4, 640);
    memory.write(kObject + 0x20, 4, 448);
    tovik::choose_display_mode(memory, kObject);
    EXPECT_EQ(float_at(memory, kObject + 0xF88), 0.0f);
    EXPECT_EQ(float_at(memory, kObject + 0x4C), std::numeric_limits<float>::max());
    EXPECT_EQ(float_at(memory, kObject + 0x50), std::numeric_limits<float>::max());
    EXPECT_EQ(float_at(memory, kObject + 0xF90), std::numeric_limits<float>::max());
}

TEST(DisplayMode, ScreenThatEveryModeHoldsFails) {
    LevelLoadMemory memory;
    // Six 4096x4096 entries all hold 640x448, and the choice fails when no entry is too small. The
    // seeded table ends in a 0x0 row, which is too small for any nonzero screen.
    for (std::uint32_t k = 0; k < 12; ++k)
        memory.write(tovik::render::kDisplayModes + 4 * k, 4,
                     std::bit_cast<std::uint32_t>(4096.0f));
    memory.write(kObject + 0x10, 4, 0x280);
    memory.write(kObject + 0x14, 4, 0x1C0);
    EXPECT_EQ(error_of([&] { tovik::choose_display_mode(memory, kObject); }),
              "renderer init 0037e780: 0037f740 finds no display mode for +10 = 00000280, +14 = "
              "000001c0; the original then indexes 004bc1d0 with a stale $t2");
}

TEST(RendererFrameCounters, ResetKeepsPeaksAndSwitchesHalf) {
    LevelLoadMemory memory;
    const std::uint32_t r = kObject;
    memory.write(r + 0x1028, 4, 2);       // slots
    memory.write(r + 0x103C, 4, 0x9000);  // slot words
    memory.write(0x9000, 4, 7);
    memory.write(0x9004, 4, 9);
    // The counter at 50 beats its old peak of 40, so the peak must rise to 50.
    memory.write(r + 0x102C, 4, 50);
    memory.write(r + 0x1050, 4, 40);
    // An unsigned comparison would take this for a huge count and overwrite the peak of 5.
    memory.write(r + 0x1030, 4, 0xFFFFFFFF);  // -1: below the peak when signed
    memory.write(r + 0x1054, 4, 5);
    // Section starts of half 1, 0x100 to 0x400. The half index is unwritten and reads 0, so the
    // reset switches to half 1 and should load its cursors from these.
    for (std::uint32_t k = 0; k < 4; ++k)
        memory.write(r + 0xFC4 + 0x38 + 4 * k, 4, 0x100 * (k + 1));
    tovik::reset_frame_counters(memory, r);
    EXPECT_EQ(memory.read(r + 0x1050, 4), 50u);
    EXPECT_EQ(memory.read(r + 0x1054, 4), 5u);
    EXPECT_EQ(memory.read(r + 0x1020, 4), 1u);
    for (std::uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(memory.read(r + 0xFD8 + 0x38 + 4 * k, 4), 0x100 * (k + 1));
    // The counter is cleared only after its value has gone into the peak.
    EXPECT_EQ(memory.read(r + 0x102C, 4), 0u);
    EXPECT_EQ(memory.read(0x9000, 4), 0u);
    EXPECT_EQ(memory.read(0x9004, 4), 0u);
    EXPECT_EQ(memory.read(r + 0x1060, 4), 0xFFFFFFFFu);
}

TEST(RendererZeroFill, ClearsBytesAndRefusesMoreThanTheConsoleMemory) {
    LevelLoadMemory memory;
    for (std::uint32_t k = 0; k < 8; ++k) memory.write(0x1000 + k, 1, 0xAA);
    // Covers 0x1001 to 0x1006, starting off a word boundary. The bytes on either side, 0x1000 and
    // 0x1007, keep 0xAA and would expose a fill rounded out to whole words.
    tovik::zero_fill(memory, 0x1001, 6);
    EXPECT_EQ(memory.read(0x1000, 1), 0xAAu);
    EXPECT_EQ(memory.read(0x1001, 4), 0u);
    EXPECT_EQ(memory.read(0x1005, 2), 0u);
    EXPECT_EQ(memory.read(0x1007, 1), 0xAAu);
    // 0x02000001 is one byte more than 32 MiB, so the fill is refused with an error.
    EXPECT_EQ(error_of([&] { tovik::zero_fill(memory, 0x1000, 0x02000001); }),
              "renderer init 0037e780: 001260f0 zero fill of 02000001 bytes runs past ZH RAM");
}

}  // namespace
