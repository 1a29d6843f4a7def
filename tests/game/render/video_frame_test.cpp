/*
 * Runs the console's frame routine and its helpers against a memory image and a stub host.
 * live_renderer initialises the renderer and lays out the draw-list descriptors; a test then sets
 * timers, counters or registers, calls video_frame and reads memory back, while host.calls records
 * the services asked for. Nothing advances a timer or ends a transfer in this memory, so a wait
 * that could not finish comes back as an error, and several tests use that to see that the wait
 * was reached.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../../support/error_text.h"
#include "../../support/stub_host.h"
#include "level_load_memory.h"
#include "render_addresses.h"
#include "render_host_table.h"
#include "renderer_init.h"
#include "renderer_test_host.h"

namespace video_frame_test {

using tovik::LevelLoadMemory;
using tovik::test::error_of;
using tovik::test::StubHost;

constexpr std::uint32_t kR = tovik::render::kRenderer;
constexpr float kLargest = std::numeric_limits<float>::max();

using tovik::test::float_at;
using tovik::test::renderer_host;
using tovik::test::seed_movie_modes;

// A live renderer of 640 x 448 with the packet manager's list descriptors
// pointing at a buffer each, as the console sets them up at boot.
void live_renderer(LevelLoadMemory& memory, StubHost& host, std::uint32_t flags) {
    memory.write(kR, 4, 0xFFFFFFFF);
    seed_movie_modes(memory);
    tovik::init_renderer(memory, host, kR, 640, 448, 32, 16, flags, 5500, -1);
    constexpr std::uint32_t d = 0x537F80;
    memory.write(d + 0xD8, 4, 0xFFFFFFFF);
    // The order gives list 1 the buffers 0x00A00000 (+0x2C) and 0x00A10000 (+0x8C), the addresses
    // the tests below read.
    const std::uint32_t descriptors[4] = {d + 0x2C, d + 0x8C, d + 0x4C, d + 0xAC};
    for (std::uint32_t k = 0; k < 4; ++k) {
        const std::uint32_t buffer = 0x00A00000 + 0x10000 * k;
        memory.write(descriptors[k] + 0x0C, 4, buffer);
        // +0x0C and +0x10 start equal; +0x10 is the write position, which moves on as units are
        // added. +0x08 lies 0x8000 further on, within the 0x10000 between buffers.
        memory.write(descriptors[k] + 0x10, 4, buffer);
        memory.write(descriptors[k] + 0x08, 4, buffer + 0x8000);
    }
    memory.write(d + 0x04, 4, d + 0x2C);
    memory.write(d + 0x08, 4, d + 0x4C);
    memory.write(d + 0xD0, 4, d + 0x8C);
}

TEST(ConsoleDivide, ZeroDivisorsAndDenormals) {
    struct Case {
        float a, b, expected;
    };
    // A zero divisor gives the largest float, signed by both operands, so 1 / -0 is negative.
    // 1e-30 / 1e10 is 1e-40, a denormal, and becomes 0. Words are compared so that 0 and -0
    // differ.
    const Case cases[] = {
        {1.0f, 0.0f, kLargest},   {-1.0f, 0.0f, -kLargest},  {0.0f, 0.0f, kLargest},
        {1.0f, -0.0f, -kLargest}, {1.0e-30f, 1.0e10f, 0.0f}, {576000.0f, 9600.0f, 60.0f},
    };
    for (const Case& c : cases) {
        const float got = tovik::console_divide(c.a, c.b);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(c.expected))
            << c.a << " / " << c.b;
    }
    EXPECT_EQ(tovik::video_frame_rate(9600), 60.0f);
    EXPECT_EQ(tovik::video_frame_rate(0), kLargest);
}

TEST(VideoFrame, FirstFramesFlipTheBufferAndQueueTheClearPass) {
    LevelLoadMemory memory;
    StubHost host = renderer_host();
    live_renderer(memory, host, 0);
    // At 576000 ticks a second, 9600 ticks are 16666 microseconds, cut to 1666 units of 10.
    memory.write(0x10000800, 4, 9600);
    tovik::video_frame(memory, host, kR);
    EXPECT_EQ(memory.read(kR + 0x140, 4), 1u);
    EXPECT_EQ(memory.read(kR + 0x1D8, 4), 1u);
    // Below two frames shown only the timer advances: 9600 ticks are 1666
    // units of 10 microseconds, and timer 1 restarts.
    EXPECT_EQ(memory.read(0x533878, 4), 1666u);
    EXPECT_EQ(memory.read(0x10000800, 4), 0u);
    EXPECT_EQ(memory.read(0x10000810, 4), 0x82u);
    // The lists swapped: list 1 now writes into its second buffer, where the
    // clear pass sits after its count tag (8 units).
    constexpr std::uint32_t d = 0x537F80;
    EXPECT_EQ(memory.read(d + 0x04, 4), d + 0x8C);
    EXPECT_EQ(memory.read(d + 0xE0, 4), 1u);
    const std::uint32_t buffer = 0x00A10000;
    // The tag counts the 8 units of 16 bytes after itself, so the write position ends at 1 + 8 = 9
    // units, 0x00A10090. That is read through the current descriptor, which the swap has changed.
    EXPECT_EQ(memory.read(buffer, 4), 8u | 0x10000000u);
    EXPECT_EQ(memory.read(buffer + 8, 4), 0x11000000u);
    EXPECT_EQ(memory.read(buffer + 12, 4), 0x50000008u);
    EXPECT_EQ(memory.read(buffer + 16, 4), 7u | 0x8000u);
    EXPECT_EQ(memory.read(memory.read(d + 0x04, 4) + 0x10, 4), buffer + 16 * 9);
    // Nothing was written into list 1 before the first frame, so nothing was
    // sent and the channel stays idle.
    EXPECT_EQ(memory.read(0x10009000, 4), 0u);
}

TEST(VideoFrame, TheSecondSendLeavesTheChannelBusyAndTheNextFrameFails) {
    LevelLoadMemory memory;
    StubHost host = renderer_host();
    live_renderer(memory, host, 0);
    memory.write(0x10000800, 4, 9600);
    // The first call writes the clear pass into the buffer it swapped to, the second sends it, and
    // the third waits for the channel. 0x1C5 includes 0x100, the STR bit, which nothing clears
    // here.
    tovik::video_frame(memory, host, kR);
    tovik::video_frame(memory, host, kR);  // sends the first frame's clear pass
    EXPECT_EQ(memory.read(0x10009000, 4), 0x1C5u);
    EXPECT_EQ(error_of([&] { tovik::video_frame(memory, host, kR); }),
              "video frame 0037a9f0: KTI1 CHCR STR (10009000) stays busy in static memory; the "
              "original would wait forever");
}

TEST(VideoFrame, TheLimiterWaitsOnATimerThatNeverAdvances) {
    LevelLoadMemory memory;
    StubHost host = renderer_host();
    live_renderer(memory, host, 0);
    // With a count of 2 the frame is measured and limited; below that the limiter's wait would not
    // be reached.
    memory.write(kR + 0x1D8, 4, 2);
    // Timer 1 at 0 and no carried ticks: 576000 / 0 is the largest float,
    // above the limiter of 60 even after the vertical blank.
    EXPECT_EQ(error_of([&] { tovik::video_frame(memory, host, kR); }),
              "video frame 0037a9f0: frame limiter +1e4 = 0000003c waits on T1 (10000800), which "
              "static memory never advances");
    // The rate is stored before the limiter waits, so it can still be read after the error.
    EXPECT_EQ(float_at(memory, kR + 0x1E8), kLargest);
}

TEST(VideoFrame, AMeasuredFrameSetsItsLengthAndTheDisplay) {
    LevelLoadMemory memory;
    StubHost host = renderer_host();
    live_renderer(memory, host, 0);
    memory.write(kR + 0x1D8, 4, 2);
    memory.write(0x10000800, 4, 9000);
    // Carried ticks are added to the timer: 9000 + 600 = 9600, or 60 frames a second. That is not
    // above the limiter of 60, so the frame goes on without a wait, and the carried count ends at
    // 0.
    memory.write(0x533870, 4, 600);
    tovik::video_frame(memory, host, kR);
    EXPECT_EQ(float_at(memory, kR + 0x1E8), 60.0f);
    EXPECT_EQ(float_at(memory, kR + 0x1E0), 9600.0f / 576000.0f);
    EXPECT_EQ(memory.read(0x12000000, 4), 0xFF61u);
    EXPECT_EQ(memory.read(0x12000020, 4), 1u);
    // 640 wide: magnification (640 + 2559) / 640 - 1 = 3, x 636, y 50.
    const std::uint64_t rectangle =
        memory.read(0x12000080, 4) | std::uint64_t{memory.read(0x12000084, 4)} << 32;
    // The width field counts magnified units, (3 + 1) x 640 - 1 = 2559, and the height field is
    // 448 - 1 = 447.
    EXPECT_EQ(rectangle, 636u | 50u << 12 | 3u << 23 | std::uint64_t{4 * 640 - 1} << 32 |
                             std::uint64_t{447} << 44);
    EXPECT_EQ(memory.read(0x533870, 4), 0u);
}

TEST(VideoFrame, BusyTransferRegistersAreNamed) {
    struct Case {
        std::uint32_t address, value;
        const char* text;
    };
    // The two values for 0x10003C00 set different fields, so the message has to name the field as
    // well as the register.
    const Case cases[] = {
        {0x10003C00, 0x2, "KTI1_STAT VPS (10003c00)"},
        {0x10003C00, 0x01000000, "KTI1_STAT FQC (10003c00)"},
        {0x1000A000, 0x100, "PTI CHCR STR (1000a000)"},
        {0x10003020, 0x400, "PTI_STAT PATH (10003020)"},
    };
    for (const Case& c : cases) {
        // Flag value 8 selects another frame routine, seen in the address in the message. Each
        // pass gets new memory, since a busy value would stay set for the next one.
        for (const std::uint32_t flags : {0u, 8u}) {
            LevelLoadMemory memory;
            StubHost host = renderer_host();
            live_renderer(memory, host, flags);
            memory.write(c.address, 4, c.value);
            const std::string label = flags == 8 ? "0037a750" : "0037a9f0";
            EXPECT_EQ(error_of([&] { tovik::video_frame(memory, host, kR); }),
                      "video frame " + label + ": " + c.text +
                          " stays busy in static memory; the original would wait forever");
        }
    }
}

TEST(VideoFrame, AFadeQueuesItsQuadAndTheReleaseListFreesDueBlocks) {
    LevelLoadMemory memory;
    StubHost host = renderer_host();
    live_renderer(memory, host, 0);
    memory.write(kR + 0x1D0, 4, 0x40);
    // One release node due now (countdown 1) and one later (countdown 3).
    const std::uint32_t sentinel = kR + 0x110C;
    const std::uint32_t a = 0x00B00000, b = 0x00B00100;
    memory.write(sentinel + 4, 4, a);
    memory.write(sentinel, 4, b);
    memory.write(a, 4, sentinel);
    memory.write(a + 4, 4, b);
    memory.write(a + 8, 4, 0x00C00000);
    memory.write(a + 0xC, 4, 0xFFFFFFFF);
    memory.write(a + 0x10, 4, 1);
    memory.write(b, 4, a);
    memory.write(b + 4, 4, sentinel);
    memory.write(b + 0x10, 4, 3);
    memory.write(kR + 0x1108, 4, 2);
    // Drops the calls recorded during initialisation, so the frees below come from the frame.
    host.calls.clear();
    tovik::video_frame(memory, host, kR);
    // Node a reaches 0 and is unlinked, which joins b to the sentinel; b goes from 3 to 2 and
    // stays. The block is freed before the node that points to it.
    EXPECT_EQ(memory.read(kR + 0x1108, 4), 1u);
    EXPECT_EQ(memory.read(sentinel + 4, 4), b);
    EXPECT_EQ(memory.read(b, 4), sentinel);
    EXPECT_EQ(memory.read(b + 0x10, 4), 2u);
    std::vector<std::vector<std::uint32_t>> frees;
    for (const auto& call : host.calls)
        if (call.address == 0x36B130) frees.push_back(call.args);
    EXPECT_EQ(frees, (std::vector<std::vector<std::uint32_t>>{{0, 0x00C00000, 0x4BC200, 2066},
                                                              {0, a, 0x4BC2A8, 100}}));
    // The fade quad came first in list 1's first buffer: 12 units.
    EXPECT_EQ(memory.read(0x00A00000, 4), 12u | 0x10000000u);
    EXPECT_EQ(memory.read(0x00A00000 + 12, 4), 0x5000000Cu);
}

TEST(PumpDeferredFrees, FreesFromTheEndToEachBlocksPool) {
    LevelLoadMemory memory;
    StubHost host;
    // The queue is an array of block addresses with its count at 0x533C90. The null entry is
    // skipped, and the walk runs from the last entry to the first, so 0x00D00110 is freed first.
    memory.write(0x533890, 4, 0x00D00010);
    memory.write(0x533894, 4, 0);
    memory.write(0x533898, 4, 0x00D00110);
    memory.write(0x533C90, 4, 3);
    // The byte 12 below a block has the pool number in its low bits: 0x23 gives 3. Pools are 0x818
    // bytes apart from 0x533CB0, so pool 3 is at 0x5354F8.
    memory.write(0x00D00010 - 12, 1, 0x23);  // pool 3
    memory.write(0x00D00110 - 12, 1, 0x01);  // pool 1
    tovik::pump_deferred_frees(memory, host);
    EXPECT_EQ(memory.read(0x533C90, 4), 0u);
    std::vector<std::vector<std::uint32_t>> frees;
    for (const auto& call : host.calls)
        if (call.address == 0x36BC10) frees.push_back(call.args);
    EXPECT_EQ(frees, (std::vector<std::vector<std::uint32_t>>{
                         {0x533CB0 + 0x818, 0x00D00110, 0x4BBE50, 70},
                         {0x533CB0 + 3 * 0x818, 0x00D00010, 0x4BBE50, 70}}));
}

TEST(RenderHostTable, ServesItsRoutinesAndNamesEverythingElse) {
    using namespace tovik::render;
    struct Case {
        std::uint32_t address;
        std::vector<std::uint32_t> args;
        std::string error;  // empty: served
    };
    const Case cases[] = {
        {kPumpDeferredFrees, {}, ""},
        {kPumpDeferredFrees, {1}, "deferred-free pump arguments"},
        {kVideoFrame, {}, "video frame arguments"},
        {kInitRenderer, {kR, 640}, "renderer initialisation arguments"},
        {kRendererTeardown, {kR}, "Render: unhosted ZH service at 0037e320"},
        {0x00123456, {}, "Render: unhosted ZH service at 00123456"},
    };
    for (const Case& c : cases) {
        LevelLoadMemory memory;
        StubHost host;
        // An empty message means that nothing was thrown. Wrong arguments fail on an address the
        // table does serve, so serves_render_routine is false for the unhosted cases alone.
        EXPECT_EQ(error_of([&] { dispatch_render_routine(host, memory, c.address, c.args); }),
                  c.error)
            << std::hex << c.address;
        EXPECT_EQ(serves_render_routine(c.address), c.error.find("unhosted") == std::string::npos)
            << std::hex << c.address;
    }
    // The pump through the table frees the queued block as the routine does.
    LevelLoadMemory memory;
    StubHost host;
    memory.write(0x533890, 4, 0x00D00010);
    memory.write(0x533C90, 4, 1);
    memory.write(0x00D00010 - 12, 1, 0x01);
    EXPECT_EQ(dispatch_render_routine(host, memory, kPumpDeferredFrees, {}), 0u);
    EXPECT_EQ(memory.read(0x533C90, 4), 0u);
}

}  // namespace video_frame_test
