/*
 * Builds the renderer object in console memory and then runs video frames over it. init_renderer
 * stores sizes and formats first, because the display mode, draw buffer and page layout steps read
 * them back from the object, and it ends with the packet buffers that reset_frame_counters
 * rewinds. video_frame queues register writes into the packet manager's current list, sends it,
 * swaps to the other list and prepares the next draw buffer. The routines share state through
 * fixed offsets and addresses in LevelLoadMemory, so the order of their writes matters. Where the
 * console would spin on hardware, one check or a bounded poll ends in std::runtime_error.
 */
#include "renderer_init.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

#include "console_address.h"
#include "console_divide.h"
#include "console_float.h"
#include "console_int_float.h"
#include "console_net.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "render_addresses.h"
#include "runtime_addresses.h"

namespace tovik {

namespace {

using render::kRendererTag;

// Renderer object fields (offsets from the object).
constexpr std::uint32_t kFlags = 0x000;
constexpr std::uint32_t kDisplayWidth = 0x010;
constexpr std::uint32_t kDisplayHeight = 0x014;
constexpr std::uint32_t kColourBits = 0x018;
constexpr std::uint32_t kDrawWidth = 0x01C;
constexpr std::uint32_t kDrawHeight = 0x020;
constexpr std::uint32_t kColourBits2 = 0x024;
constexpr std::uint32_t kDepthBits = 0x028;
constexpr std::uint32_t kFrameFormat = 0x02C;
constexpr std::uint32_t kDepthFormat = 0x030;
constexpr std::uint32_t kDepthLow = 0x034;
constexpr std::uint32_t kDepthHigh = 0x038;
// One byte holding flag bit 0. It goes into bit 1 of the sync mode word and switches on the
// half-line offset in setup_draw_buffer.
constexpr std::uint32_t kHalfHeight = 0x064;
constexpr std::uint32_t kOutputScaleX = 0x068;
constexpr std::uint32_t kOutputScaleY = 0x078;
constexpr std::uint32_t kScreenSetting = 0x088;
// The register images here are 64-bit pairs, low word at the named offset and high word four bytes
// on. queue_fade_quad sends them as they stand.
constexpr std::uint32_t kFrameRegister = 0x090;
constexpr std::uint32_t kFrameMasked = 0x098;
constexpr std::uint32_t kDepthRegister = 0x0A0;
// X and Y are neighbours, so a 64-bit read at kOffsetX gives both, with Y in the high half.
constexpr std::uint32_t kOffsetX = 0x0A8;
constexpr std::uint32_t kOffsetY = 0x0AC;
constexpr std::uint32_t kClearColour = 0x0C8;
constexpr std::uint32_t kRegistersChanged = 0x0D0;
// Twenty-one words that end exactly where kFramePage0 begins. Entries 8 and 9 are the same words
// as kFrameHighWord and kDepthHighWord.
constexpr std::uint32_t kRegisterWords = 0x0D8;
constexpr std::uint32_t kFrameHighWord = 0x0F8;
constexpr std::uint32_t kDepthHighWord = 0x0FC;
// The two frame pages must stay adjacent, since the draw buffer number, 0 or 1, indexes them as an
// array.
constexpr std::uint32_t kFramePage0 = 0x12C;
constexpr std::uint32_t kFramePage1 = 0x130;
constexpr std::uint32_t kDepthPage = 0x134;
constexpr std::uint32_t kDepthPage2 = 0x138;
constexpr std::uint32_t kTexturePage = 0x13C;
constexpr std::uint32_t kDrawBuffer = 0x140;
constexpr std::uint32_t kFadeAlphas = 0x1D0;
constexpr std::uint32_t kFramesShown = 0x1D8;
constexpr std::uint32_t kFrameSeconds = 0x1E0;
constexpr std::uint32_t kFrameLimiter = 0x1E4;
constexpr std::uint32_t kFrameRate = 0x1E8;
// One byte per viewport, 0x110 apart: viewport 2 has its byte at 0x2F6 + 0x220 = 0x516.
constexpr std::uint32_t kViewportChangedBytes = 0x2F6;
constexpr std::uint32_t kViewportStride = 0x110;
constexpr std::uint32_t kViewport = 0xA70;
constexpr std::uint32_t kStackDepth = 0xA74;
constexpr std::uint32_t kViewChanged = 0xA78;
constexpr std::uint32_t kStackMatrix = 0xA80;
constexpr std::uint32_t kAxisMatrix = 0xE80;
constexpr std::uint32_t kResultMatrix = 0xEC0;
constexpr std::uint32_t kProjectionMatrix = 0xF40;
constexpr std::uint32_t kModeFields = 0xF80;
// Two records of 0x38 bytes, one per half, which end exactly at kCurrentHalf (0xFB0 + 0x70 =
// 0x1020). Growing a record would run into the counters behind it.
constexpr std::uint32_t kPacketHalves = 0xFB0;
constexpr std::uint32_t kHalfStride = 0x38;
constexpr std::uint32_t kHalfBlocks = 0x00;   // five raw blocks
constexpr std::uint32_t kHalfStarts = 0x14;   // their 16-byte aligned starts
constexpr std::uint32_t kHalfCursors = 0x28;  // write cursors of the first four
constexpr std::uint32_t kCurrentHalf = 0x1020;
constexpr std::uint32_t kCapacity = 0x1024;
constexpr std::uint32_t kSlots = 0x1028;
constexpr std::uint32_t kUsage0 = 0x102C;
constexpr std::uint32_t kUsage1 = 0x1030;
constexpr std::uint32_t kCounter0 = 0x1034;
constexpr std::uint32_t kCounter1 = 0x1038;
constexpr std::uint32_t kSlotWords = 0x103C;
constexpr std::uint32_t kCounter2 = 0x1040;
constexpr std::uint32_t kPeak0 = 0x1050;
constexpr std::uint32_t kPeak1 = 0x1054;
constexpr std::uint32_t kPacketState = 0x1058;
constexpr std::uint32_t kListeners = 0x105C;
constexpr std::uint32_t kCurrentTarget = 0x1060;
constexpr std::uint32_t kModeWord = 0x1064;
// Six records of 0x14 bytes, which fill the space up to kTargetWords (0x1068 + 0x78 = 0x10E0).
constexpr std::uint32_t kRenderTargets = 0x1068;
constexpr std::uint32_t kRenderTargetStride = 0x14;
constexpr std::uint32_t kTargetWords = 0x10E0;
constexpr std::uint32_t kBlendCopy = 0x10E8;
// Index of the texture record shown on the second display circuit; 0xFFFFFFFF means none and keeps
// set_display on its plain path.
constexpr std::uint32_t kSecondCircuit = 0x1100;

constexpr std::uint32_t kZeroFillLimit = 0x02000000;
// Polls of the display-ready service before giving up: the console spins
// until the display answers, which a memory image never changes by itself.
constexpr std::uint32_t kReadyPolls = 1u << 20;

const char* const kLabel = "renderer init 0037e780: ";

constexpr std::uint32_t kOne = 0x3F800000;

std::uint32_t bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

float read_float(LevelLoadMemory& memory, std::uint32_t address) {
    return std::bit_cast<float>(memory.read(address, 4));
}

void write_float(LevelLoadMemory& memory, std::uint32_t address, float value) {
    memory.write(address, 4, bits(value));
}

std::int32_t read_int(LevelLoadMemory& memory, std::uint32_t address) {
    return static_cast<std::int32_t>(memory.read(address, 4));
}

void write_identity(LevelLoadMemory& memory, std::uint32_t address) {
    // In a row of sixteen the diagonal elements are 0, 5, 10 and 15, which are the multiples of 5.
    for (std::uint32_t k = 0; k < 16; ++k) memory.write(address + 4 * k, 4, k % 5 == 0 ? kOne : 0);
}

// Interrupt lock, allocator, unlock.
std::uint32_t allocate(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t size,
                       std::uint32_t line) {
    lan::net_interrupt_lock(memory, host);
    const std::uint32_t block =
        host_call(host, memory, console::kAllocate, 0, size, kRendererTag, line);
    lan::net_interrupt_unlock(memory, host);
    return block;
}

// The code depends on both depths only for 16-bit colour: 16 with 16 gives 2, 16 with 24 gives 10.
// A colour depth other than 16 or 24 falls through to 0. The result is shifted to bit 24 of the
// frame register and to bit 15 of the display circuit word.
std::int32_t frame_format(std::int32_t colour, std::int32_t depth) {
    if (colour == 16) return depth == 16 ? 2 : 10;
    return colour == 24 ? 1 : 0;
}

// A 16-bit depth buffer takes its code from the colour depth, 50 beside 16-bit colour and 58
// beside the others. Depths other than 16 and 24, including 0, give 48.
std::int32_t depth_format(std::int32_t colour, std::int32_t depth) {
    if (depth == 16) return colour == 16 ? 50 : 58;
    return depth == 24 ? 49 : 48;
}

// 65535 and 16777215 are exact as floats, but 2^32 - 1 is not, so the 32-bit case holds the
// nearest float, 2^32. Depth values other than 16 and 24 take that case too.
float largest_depth(std::int32_t depth) {
    if (depth == 16) return 65535.0f;
    if (depth == 24) return 16777215.0f;
    return 4294967296.0f;
}

// The five packet blocks of each half and the per-frame templates in the
// fifth.
void build_packet_buffers(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t r) {
    // kCapacity and kSlots must already be stored. With the defaults of 3500 and 350, a packet
    // block is 3500 * 16 + 16 = 56016 bytes and a template block is 350 * 192 + 16 = 67216. The
    // extra 16 bytes make room for rounding the start up to a 16-byte boundary.
    const auto capacity = static_cast<std::uint32_t>(read_int(memory, r + kCapacity));
    const auto slots = static_cast<std::uint32_t>(read_int(memory, r + kSlots));
    const std::uint32_t packet_size = capacity * 16 + 16;
    const std::uint32_t template_size = slots * 192 + 16;
    for (std::uint32_t half = 0; half < 2; ++half) {
        const std::uint32_t at = r + kPacketHalves + kHalfStride * half;
        // The second block has size 0, so it is not allocated and both its address and its start
        // are stored as 0. The lines array runs parallel to this one and gives the line word for
        // each allocation.
        const std::uint32_t sizes[5] = {packet_size, 0, packet_size, packet_size, template_size};
        const std::uint32_t lines[5] = {424, 0, 430, 431, 432};
        for (std::uint32_t k = 0; k < 5; ++k) {
            std::uint32_t block = 0;
            if (sizes[k] != 0) {
                block = allocate(memory, host, sizes[k], lines[k]);
                zero_fill(memory, block, sizes[k]);
            }
            memory.write(at + kHalfBlocks + 4 * k, 4, block);
            // Rounds up to 16 bytes: 0x1004 becomes 0x1010, and 0x1010 stays. The raw address is
            // kept beside it because the aligned one may not be the address the allocator
            // returned.
            memory.write(at + kHalfStarts + 4 * k, 4, (block + 15) & ~15u);
        }
        // Offset 16 into the starts is entry 4, the template block. It is the one block of the
        // five without a write cursor, because it is filled here and addressed by slot.
        const std::uint32_t templates = memory.read(at + kHalfStarts + 16, 4);
        for (std::uint32_t t = 0; t < slots; ++t) {
            const std::uint32_t base = templates + 192 * t;
            for (std::uint32_t k = 0; k < 8; ++k) memory.write(base + 4 * k, 4, 0);
            // The leading 3 equals the number of 16-byte units written after this tag at 0x30,
            // 0x40 and 0x50. The end tag at 0xB0 starts with 0 and closes the 192 bytes with no
            // units behind it.
            const std::uint32_t tag[4] = {3, 0x10000000, 14, 0};
            for (std::uint32_t k = 0; k < 4; ++k) memory.write(base + 0x20 + 4 * k, 4, tag[k]);
            for (std::uint32_t unit = 0; unit < 3; ++unit) {
                const std::uint32_t u = base + 0x30 + 16 * unit;
                memory.write(u, 4, 0);
                memory.write(u + 4, 4, 0);
                memory.write(u + 8, 4, 0x7F);
                memory.write(u + 12, 4, 0);
            }
            memory.write(base + 0x5C, 4, 0);
            for (std::uint32_t k = 0; k < 4; ++k) memory.write(base + 0x60 + 4 * k, 4, 0);
            for (std::uint32_t k = 0; k < 4; ++k) memory.write(base + 0x70 + 4 * k, 4, 0);
            // Eleven words run from 0x84 up to the end tag at 0xB0. The word at 0x80 is not
            // written in this loop and keeps the zero from zero_fill.
            for (std::uint32_t k = 0; k < 11; ++k) memory.write(base + 0x84 + 4 * k, 4, 0);
            const std::uint32_t end_tag[4] = {0, 0x10000000, 14, 0};
            for (std::uint32_t k = 0; k < 4; ++k) memory.write(base + 0xB0 + 4 * k, 4, end_tag[k]);
        }
    }
}

}  // namespace

void zero_fill(LevelLoadMemory& memory, std::uint32_t address, std::uint32_t count) {
    // The size is tested before the first write, so a rejected fill leaves memory untouched. A
    // count equal to the limit is accepted, and a count of 0 writes nothing.
    if (count > kZeroFillLimit) {
        throw std::runtime_error(std::string(kLabel) + "001260f0 zero fill of " + hex8(count) +
                                 " bytes runs past ZH RAM");
    }
    for (std::uint32_t k = 0; k < count; ++k) memory.write(address + k, 1, 0);
}

// Walks a table of width and height float pairs and settles on the entry just before the first one
// that fails to cover the request in either direction. It reads the display and draw sizes and the
// flags from the object, so they must be stored first.
void choose_display_mode(LevelLoadMemory& memory, std::uint32_t r) {
    const std::int32_t display_width = read_int(memory, r + kDisplayWidth);
    const std::int32_t display_height = read_int(memory, r + kDisplayHeight);
    const float width = int_to_float_truncated(display_width);
    const float height = int_to_float_truncated(display_height);
    std::uint32_t e = 0;
    std::uint32_t d = 0;
    std::uint32_t i = 0;
    for (; i < render::kDisplayModeCount; ++i) {
        const std::uint32_t entry = render::kDisplayModes + 8 * i;
        if (read_float(memory, entry) >= width) e = i;
        if (read_float(memory, entry + 4) >= height) d = i;
        // e and d trail i whenever entry i is too small, which ends the search. Both start at 0,
        // so entry 0 passes even when it is smaller than the request. A break therefore happens at
        // i = 1 or later, and the i - 1 below cannot wrap.
        if (e != i || d != i) break;
    }
    // Without a break each entry after the first covers the request, so there is no failing entry
    // to step back from and no mode to choose.
    if (i == render::kDisplayModeCount) {
        throw std::runtime_error(std::string(kLabel) + "0037f740 finds no display mode for +10 = " +
                                 hex8(static_cast<std::uint32_t>(display_width)) +
                                 ", +14 = " + hex8(static_cast<std::uint32_t>(display_height)) +
                                 "; the original then indexes 004bc1d0 with a stale $t2");
    }
    const std::uint32_t mode = render::kDisplayModes + 8 * (i - 1);
    const float mode_width = read_float(memory, mode);
    const float mode_height = read_float(memory, mode + 4);
    const float aspect = div_flush_denormal(mode_width, mode_height);
    const float draw_width = int_to_float_truncated(read_int(memory, r + kDrawWidth));
    const float draw_height = int_to_float_truncated(read_int(memory, r + kDrawHeight));
    const std::uint32_t flags = memory.read(r + kFlags, 4);

    write_float(memory, r + kModeFields + 0x00, 0.0f);
    write_float(memory, r + kModeFields + 0x04, 0.0f);
    write_float(memory, r + kModeFields + 0x08, mode_width);
    write_float(memory, r + kModeFields + 0x0C, mode_height);
    write_float(memory, r + kModeFields + 0x10, aspect);
    write_float(memory, r + kModeFields + 0x14, aspect);

    // Scales the last of the ten screen floats. A draw width of 640 with flag bit 2 gives 640 /
    // 720 = 0.8889, and bit 1 on top of that gives 0.8889 * 1.0667 = 0.9481. With neither bit it
    // stays 1.
    float factor = 1.0f;
    if ((flags & 4) != 0)
        factor = mul_flush_denormal(factor, div_flush_denormal(draw_width, 720.0f));
    if ((flags & 2) != 0) factor = mul_flush_denormal(factor, 1.0666667f);
    const float screen[10] = {0.0f,
                              0.0f,
                              1.0f,
                              1.0f,
                              div_flush_denormal(draw_width, mode_width),
                              div_flush_denormal(draw_height, mode_height),
                              0.0f,
                              0.0f,
                              1.0f,
                              factor};
    // The ten floats occupy 0x3C to 0x63, right up to the kHalfHeight byte at 0x64, so the array
    // cannot grow in place.
    for (std::uint32_t k = 0; k < 10; ++k) write_float(memory, r + 0x3C + 4 * k, screen[k]);
}

// Rebuilds the register images for whichever buffer kDrawBuffer names, so a frame must call it
// after switching buffers. It sets the registers-changed byte and the current viewport's changed
// byte, since the earlier values no longer hold.
void setup_draw_buffer(LevelLoadMemory& memory, std::uint32_t r) {
    const std::uint32_t buffer = memory.read(r + kDrawBuffer, 4);
    const std::uint32_t base = memory.read(r + kFramePage0 + 4 * buffer, 4);
    const std::int32_t draw_width = read_int(memory, r + kDrawWidth);
    const std::int32_t draw_height = read_int(memory, r + kDrawHeight);
    // The width is kept in steps of 64 pixels from bit 16 up: 640 & ~63 is 640, and shifted by 10
    // it is 0xA0000, which is 10 << 16. The page number fills the low bits and the format starts
    // at bit 24.
    const std::uint32_t low = base | (static_cast<std::uint32_t>(draw_width) & ~63u) << 10 |
                              static_cast<std::uint32_t>(read_int(memory, r + kFrameFormat)) << 24;
    memory.write(r + kFrameRegister, 4, low);
    memory.write(r + kFrameRegister + 4, 4, memory.read(r + kFrameHighWord, 4));
    // The same low word is stored twice; this second pair differs in its fixed high word,
    // 0x00FFFFFF, where the first takes its own from kFrameHighWord.
    memory.write(r + kFrameMasked, 4, low);
    memory.write(r + kFrameMasked + 4, 4, 0x00FFFFFF);
    memory.write(r + kDepthRegister, 4,
                 memory.read(r + kDepthPage, 4) |
                     static_cast<std::uint32_t>(read_int(memory, r + kDepthFormat)) << 24);
    memory.write(r + kDepthRegister + 4, 4, memory.read(r + kDepthHighWord, 4));
    // Offsets count sixteenths of a pixel and put the picture's centre at 0x8000. A draw width of
    // 640 gives 0x8000 - 320 * 16 = 0x6C00, and a height of 448 gives 0x7200.
    memory.write(r + kOffsetX, 4, static_cast<std::uint32_t>(0x8000 - (draw_width / 2) * 16));
    std::uint32_t offset_y = static_cast<std::uint32_t>(0x8000 - (draw_height / 2) * 16);
    if (memory.read(r + kHalfHeight, 1) != 0) {
        const std::uint32_t csr = memory.read(render::kRqCsr, 4);
        memory.read(render::kRqCsrHigh, 4);
        // Eight sixteenths are half a line. In half-height mode the picture shifts by that much
        // whenever bit 13 reads clear, so the offset can differ from one call to the next.
        if ((csr & (1u << 13)) == 0) offset_y += 8;
    }
    memory.write(r + kOffsetY, 4, offset_y);
    memory.write(r + kRegistersChanged, 1, 1);
    memory.write(r + kViewportChangedBytes + kViewportStride * memory.read(r + kViewport, 4), 1, 1);
}

void layout_frame_buffers(LevelLoadMemory& memory, std::uint32_t r) {
    const std::int32_t draw_width = read_int(memory, r + kDrawWidth);
    const std::int32_t draw_height = read_int(memory, r + kDrawHeight);
    const std::int32_t colour = read_int(memory, r + kColourBits);
    const std::int32_t depth = read_int(memory, r + kDepthBits);
    // Buffers are laid out in pages 64 pixels wide, and 32 rows high for 24 and 32-bit colour or
    // 64 rows high otherwise, with partial pages rounded up. For 640 by 448 at 32 bits that is 10
    // across by 14 rows, or 140 pages. At 16 bits it is 10 by 7, or 70.
    const std::int32_t across = (draw_width + 63) >> 6;
    const std::int32_t rows =
        (colour == 24 || colour == 32) ? (draw_height + 31) >> 5 : (draw_height + 63) >> 6;
    const std::int32_t pages = across * rows;
    memory.write(r + kFramePage0, 4, 0);
    memory.write(r + kFramePage1, 4, static_cast<std::uint32_t>(pages));
    memory.write(r + kDepthPage2, 4, static_cast<std::uint32_t>(2 * pages));
    // The buffers follow each other: frame 0 at page 0, frame 1 at 140 and depth at 280 in the
    // 32-bit example. The depth page is set even when the depth size is 0; only the space reserved
    // behind it changes.
    memory.write(r + kDepthPage, 4, static_cast<std::uint32_t>(2 * pages));
    const std::int32_t depth_rows = depth == 16 ? (draw_height + 63) >> 6 : (draw_height + 31) >> 5;
    const std::int32_t used = depth > 0 ? 2 * pages + across * depth_rows : 2 * pages;
    // Textures start behind the last buffer, in units of a thirty-second of a page. With 32-bit
    // depth the example uses 280 + 140 = 420 pages, which is stored as 13440.
    memory.write(r + kTexturePage, 4, static_cast<std::uint32_t>(used * 32));
    memory.write(r + kDrawBuffer, 4, 0);
}

void reset_frame_counters(LevelLoadMemory& memory, std::uint32_t r) {
    // The peaks take in the finished frame's usage before the usage words are cleared further
    // down; clearing first would lose that frame.
    memory.write(r + kPeak0, 4,
                 static_cast<std::uint32_t>(
                     std::max(read_int(memory, r + kUsage0), read_int(memory, r + kPeak0))));
    memory.write(r + kPeak1, 4,
                 static_cast<std::uint32_t>(
                     std::max(read_int(memory, r + kUsage1), read_int(memory, r + kPeak1))));
    // Switches to the other packet half and rewinds its four cursors to their aligned starts. The
    // half just filled keeps its contents and cursors until the next call comes round to it.
    const std::uint32_t half = memory.read(r + kCurrentHalf, 4) ^ 1;
    memory.write(r + kCurrentHalf, 4, half);
    const std::uint32_t at = r + kPacketHalves + kHalfStride * half;
    for (std::uint32_t k = 0; k < 4; ++k)
        memory.write(at + kHalfCursors + 4 * k, 4, memory.read(at + kHalfStarts + 4 * k, 4));
    memory.write(r + kCounter2, 4, 0);
    memory.write(r + kCounter0, 4, 0);
    memory.write(r + kUsage0, 4, 0);
    memory.write(r + kCounter1, 4, 0);
    memory.write(r + kUsage1, 4, 0);
    const std::uint32_t slot_words = memory.read(r + kSlotWords, 4);
    const auto slots = static_cast<std::uint32_t>(read_int(memory, r + kSlots));
    // Clears through the pointer in kSlotWords, so the slot array must be allocated and stored
    // before the first call.
    for (std::uint32_t k = 0; k < slots; ++k) memory.write(slot_words + 4 * k, 4, 0);
    memory.write(r + kCurrentTarget, 4, 0xFFFFFFFF);
}

// Flags other than 0xFFFFFFFF already in the object mean a live renderer, which is torn down
// first, so a fresh object must hold that value. A capacity or slot count of -1 selects 3500 or
// 350. Flag bit 3 leaves out the render targets and the display start.
void init_renderer(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t r,
                   std::int32_t width, std::int32_t height, std::int32_t colour_bits,
                   std::int32_t depth_bits, std::uint32_t flags, std::int32_t capacity,
                   std::int32_t slots) {
    // 1. A live renderer is torn down first.
    if (memory.read(r + kFlags, 4) != 0xFFFFFFFF)
        host_call(host, memory, render::kRendererTeardown, r);

    // 2. Sizes, formats and the output scales.
    const std::int32_t draw_height =
        (flags & 1) == 0 ? height : (height < 0 ? (height + 1) >> 1 : height / 2);
    // Replaces the word that the teardown test above has just read, so it cannot move ahead of
    // that test.
    memory.write(r + kFlags, 4, flags);
    memory.write(r + kDisplayWidth, 4, static_cast<std::uint32_t>(width));
    memory.write(r + kDisplayHeight, 4, static_cast<std::uint32_t>(height));
    memory.write(r + kColourBits, 4, static_cast<std::uint32_t>(colour_bits));
    memory.write(r + kDrawWidth, 4, static_cast<std::uint32_t>(width));
    // Flag bit 0 halves only the draw height: a display height of 448 is kept as 448 in
    // kDisplayHeight and gives 224 here. Odd heights round toward zero, so 449 gives 224 as well.
    memory.write(r + kDrawHeight, 4, static_cast<std::uint32_t>(draw_height));
    memory.write(r + kColourBits2, 4, static_cast<std::uint32_t>(colour_bits));
    memory.write(r + kDepthBits, 4, static_cast<std::uint32_t>(depth_bits));
    memory.write(r + kHalfHeight, 1, flags & 1);
    memory.write(r + kFrameFormat, 4,
                 static_cast<std::uint32_t>(frame_format(colour_bits, depth_bits)));
    memory.write(r + kDepthFormat, 4,
                 static_cast<std::uint32_t>(depth_format(colour_bits, depth_bits)));
    memory.write(r + kDepthLow, 4, 0);
    write_float(memory, r + kDepthHigh, largest_depth(depth_bits));
    memory.write(r + kScreenSetting, 4, 0);
    // Spreads the size over a range of 4095: a width of 640 gives 4095 / 640 = 6.398. The Y scale
    // uses the draw height, so halving to 224 rows gives 18.28 rather than 9.14.
    write_float(memory, r + kOutputScaleX,
                div_flush_denormal(4095.0f, int_to_float_truncated(width)));
    write_float(memory, r + kOutputScaleY,
                div_flush_denormal(4095.0f, int_to_float_truncated(draw_height)));

    // 3 to 5. The current viewport and the display services.
    const std::uint32_t viewport = memory.read(r + kViewport, 4);
    // This still marks the viewport that was current on entry; the index goes back to 0 only in
    // step 6.
    memory.write(r + kViewportChangedBytes + kViewportStride * viewport, 1, 1);
    host_call(host, memory, render::kViewportChanged, viewport);
    host_call(host, memory, render::kDisplayTiming, 0, 1, (flags & 2) != 0 ? 3 : 2, 1);
    if ((flags & 4) != 0) host_call(host, memory, render::kDisplayTiming, 0, 0, 80, 1);
    host_call(host, memory, render::kCacheFlush, 0);
    for (std::uint32_t poll = 0;; ++poll) {
        // The count is tested before the call, so the service is asked exactly 1,048,576 times
        // before the exception.
        if (poll == kReadyPolls) {
            throw std::runtime_error(std::string(kLabel) +
                                     "00103710 never reports the display ready");
        }
        if (host_call(host, memory, render::kDisplayReady, 0) != 0) break;
    }
    host_call(host, memory, render::kDisplaySync, 0, 0);

    // 6. Viewport, matrix stack and view matrices.
    memory.write(r + kViewport, 4, 0);
    write_identity(memory, r + kStackMatrix);
    memory.write(r + kStackDepth, 4, 0);
    write_identity(memory, r + kResultMatrix);
    write_identity(memory, r + kProjectionMatrix);
    memory.write(r + kViewChanged, 1, 1);
    // Rounds down to a 16-byte boundary. For an aligned object the four words are 0xFA0 to 0xFAF,
    // directly below the packet halves.
    const std::uint32_t scratch = (r + 0xFA0) & ~15u;
    for (std::uint32_t k = 0; k < 4; ++k) memory.write(scratch + 4 * k, 4, 0);

    // 7. Display mode, draw buffer, axis matrix, buffer layout.
    choose_display_mode(memory, r);
    // Needs the draw size and formats from step 2. It also marks viewport 0 as changed, because
    // step 6 has already reset the index.
    setup_draw_buffer(memory, r);
    for (std::uint32_t k = 0; k < 16; ++k) memory.write(r + kAxisMatrix + 4 * k, 4, 0);
    // These offsets are elements 0, 6, 9 and 15. It is an identity with its second and third rows
    // exchanged, so the matrix swaps the Y and Z axes.
    for (std::uint32_t at : {0x00u, 0x18u, 0x24u, 0x3Cu})
        memory.write(r + kAxisMatrix + at, 4, kOne);
    // Must come before step 8, which passes the kTexturePage value computed here to the packet
    // state's initialiser.
    layout_frame_buffers(memory, r);

    // 8, 9. Packet state and listener list.
    std::uint32_t state = allocate(memory, host, 1172, 331);
    // The initialiser's answer, not the raw block address, is what gets stored; a failed
    // allocation skips the call and stores 0. The 1172 bytes (0x494) cover the fields at 0x480 to
    // 0x489 that finish_packets and clear_packet_state use.
    if (state != 0) {
        state = host_call(host, memory, render::kPacketStateInit, state,
                          memory.read(r + kTexturePage, 4), 2048);
    }
    memory.write(r + kPacketState, 4, state);
    const std::uint32_t listeners = allocate(memory, host, 20, 333);
    if (listeners != 0) {
        memory.write(listeners + 0x10, 4, render::kListenerTable);
        memory.write(listeners + 0x00, 4, 0);
        // The list's sentinel sits at +4, with its previous link at +4 and its next link at +8.
        // Pointing both at the sentinel itself makes an empty circular list, which
        // notify_frame_listeners leaves at once.
        memory.write(listeners + 0x04, 4, listeners + 4);
        memory.write(listeners + 0x08, 4, listeners + 4);
        memory.write(listeners + 0x0C, 1, 0);
    }
    memory.write(r + kListeners, 4, listeners);

    // 10. Render targets.
    if ((flags & 8) == 0) {
        // Five targets of 128 by 128 take names 0x10 bytes apart, and the sixth is 256 by 256 in
        // the screen's colour depth. When flag bit 3 skips them, video_frame also takes the path
        // that does not read these records.
        for (std::uint32_t k = 0; k < 5; ++k) {
            host_call(host, memory, render::kRenderTargetTexture,
                      r + kRenderTargets + kRenderTargetStride * k,
                      render::kRenderTargetNames + 0x10 * k, 128, 128, 32, 16);
        }
        host_call(host, memory, render::kRenderTargetTexture,
                  r + kRenderTargets + kRenderTargetStride * 5, render::kScreenTargetName, 256, 256,
                  memory.read(r + kColourBits2, 4), 0);
    }

    // 11. Register words, blend and frame state.
    memory.write(r + kModeWord, 4, 0xFFFFFFFF);
    memory.write(r + kTargetWords, 4, 0);
    memory.write(r + kTargetWords + 4, 4, 0);
    constexpr std::uint32_t kRegisterDefaults[21] = {1, 6, 0, 0, 0, 0, 1, 2, 0xFF000000, 0, 1,
                                                     1, 0, 1, 0, 0, 0, 0, 0, 1,          0};
    // Entries 8 and 9 land on the frame and depth high words, so the next setup_draw_buffer copies
    // 0xFF000000 and 0 into the register images.
    for (std::uint32_t k = 0; k < 21; ++k)
        memory.write(r + kRegisterWords + 4 * k, 4, kRegisterDefaults[k]);
    const auto copy_blend_preset = [&] {
        memory.write(r + kBlendCopy, 4, memory.read(render::kBlendPresets, 4));
        memory.write(r + kBlendCopy + 4, 4, memory.read(render::kBlendPresets + 4, 4));
    };
    copy_blend_preset();
    memory.write(r + 0x170, 4, 0);
    memory.write(r + 0x174, 4, 0);
    memory.write(r + 0x178, 4, 0);
    write_float(memory, r + 0x17C, 256.0f);
    memory.write(r + 0x160, 4, 0);
    memory.write(r + 0x164, 4, 0);
    memory.write(r + 0x168, 4, 0);
    memory.write(r + 0x16C, 4, 128);
    memory.write(r + 0x0B8, 4, 0);
    memory.write(r + 0x0BC, 4, 0);
    memory.write(r + kRegistersChanged, 1, 1);
    memory.write(r + kFramesShown, 4, 0);
    memory.write(r + kCurrentTarget, 4, 0xFFFFFFFF);
    memory.write(r + kSecondCircuit, 4, 0xFFFFFFFF);
    memory.write(r + kFadeAlphas, 4, 0);
    memory.write(r + kFadeAlphas + 4, 4, 0);
    memory.write(r + kFrameLimiter, 4, 60);
    memory.write(r + kFrameRate, 4, 0);
    memory.write(r + kCapacity, 4, static_cast<std::uint32_t>(capacity == -1 ? 3500 : capacity));
    memory.write(r + kSlots, 4, static_cast<std::uint32_t>(slots == -1 ? 350 : slots));

    // 12. Packet buffers, slot words, counters.
    build_packet_buffers(memory, host, r);
    // Needs kSlots from step 11 and has to precede reset_frame_counters, which clears the array
    // through this pointer.
    memory.write(
        r + kSlotWords, 4,
        allocate(memory, host, static_cast<std::uint32_t>(read_int(memory, r + kSlots)) * 4, 464));
    memory.write(r + kCurrentHalf, 4, 0);
    memory.write(r + kPeak0, 4, 0);
    memory.write(r + kPeak1, 4, 0);
    // Each call flips the half and rewinds only the half it lands on. Starting from 0, the first
    // call prepares half 1 and the second half 0, so both have valid cursors and half 0 is
    // current. A single call would leave half 0 without cursors.
    reset_frame_counters(memory, r);
    reset_frame_counters(memory, r);
    copy_blend_preset();
    memory.write(r + kClearColour, 4, 0);
    // The high word is 1.0 as a float; queue_clear_pass sends it together with the zero colour as
    // one 64-bit value.
    memory.write(r + kClearColour + 4, 4, kOne);
    memory.write(r + kFrameSeconds, 4, 0);

    // 13. Start the display.
    if ((flags & 8) != 0) return;
    host_call(host, memory, render::kDisplayStart, r, 0, 0, 0, 128);
    memory.write(render::kVectorInterface0Errors, 4, 6);
    memory.write(render::kVectorInterface1Errors, 4, 6);
}

// ---------------------------------------------------------------------------
// The video frame (0037a9f0), the deferred-free pump (0036c960) and the
// routines they share.

namespace {

// Console globals and registers the video frame reads and writes.
constexpr std::uint32_t kTimer1Count = 0x10000800;
constexpr std::uint32_t kTimer1Mode = 0x10000810;
constexpr std::uint32_t kCarriedTicks = 0x533870;
constexpr std::uint32_t kVideoTime = 0x533878;  // 64-bit, 10 microsecond units
// The array ends where its length word begins, 0x400 bytes further on, which gives room for 256
// entries.
constexpr std::uint32_t kDeferredQueue = 0x533890;
constexpr std::uint32_t kDeferredLength = 0x533C90;
constexpr std::uint32_t kHeapPools = 0x533CB0;
constexpr std::uint32_t kHeapPoolStride = 0x818;
constexpr std::uint32_t kDeferredTag = 0x4BBE50;
constexpr std::uint32_t kHeapPoolFree = 0x36BC10;
constexpr std::uint32_t kPacketManager = 0x537F80;
constexpr std::uint32_t kTextureSlots = 0x539248;
constexpr std::uint32_t kFrameEndWord = 0x539328;
constexpr std::uint32_t kFrameEndToggle = 0x539330;
constexpr std::uint32_t kReleaseNodeTag = 0x4BC2A8;
constexpr std::uint32_t kTextureNodeTag = 0x49C220;
constexpr std::uint32_t kKti1Control = 0x10009000;
constexpr std::uint32_t kKti1Count = 0x10009020;
constexpr std::uint32_t kKti1TagAddress = 0x10009030;
constexpr std::uint32_t kPtiControl = 0x1000A000;
constexpr std::uint32_t kTransferStatus = 0x1000E010;
constexpr std::uint32_t kTransferControl = 0x1000E020;
constexpr std::uint32_t kKti1Status = 0x10003C00;
constexpr std::uint32_t kPtiStatus = 0x10003020;
constexpr std::uint32_t kDisplayMode = 0x12000000;
constexpr std::uint32_t kSyncMode = 0x12000020;
constexpr std::uint32_t kCircuit1Frame = 0x12000070;
constexpr std::uint32_t kCircuit1Display = 0x12000080;
constexpr std::uint32_t kCircuit2Frame = 0x12000090;
constexpr std::uint32_t kCircuit2Display = 0x120000A0;

// Renderer fields only the frame uses.
constexpr std::uint32_t kSecondCircuitAlpha = 0x1104;
constexpr std::uint32_t kReleaseCount = 0x1108;
constexpr std::uint32_t kReleaseSentinel = 0x110C;
constexpr std::uint32_t kRenderTargetCount = 6;

// Timer ticks in one second. A 10 microsecond unit is therefore 5.76 ticks, the divisor in
// advance_video_timer.
constexpr float kTicksPerSecond = 576000.0f;
constexpr std::uint32_t kMinusOneWord = 0xFFFFFFFF;

const char* const kFrameLabel = "video frame ";

void write_pair(LevelLoadMemory& memory, std::uint32_t address, std::uint64_t value) {
    memory.write(address, 4, static_cast<std::uint32_t>(value));
    memory.write(address + 4, 4, static_cast<std::uint32_t>(value >> 32));
}

[[noreturn]] void stays_busy(const char* label, const char* name, std::uint32_t address) {
    throw std::runtime_error(std::string(kFrameLabel) + label + ": " + name + " (" + hex8(address) +
                             ") stays busy in static memory; the original would wait forever");
}

// The console spins until the transfer channels are idle; a memory image
// never clears a busy bit, so the spin becomes one check.
void require_idle(LevelLoadMemory& memory, const char* label) {
    // The first busy field found is the one named in the exception. Nothing is written here, so a
    // throw leaves the transfer registers as they were. Both interface fields below are tested on
    // a single read of the status word.
    if ((memory.read(kKti1Control, 4) & 0x100) != 0)
        stays_busy(label, "KTI1 CHCR STR", kKti1Control);
    const std::uint32_t kti1 = memory.read(kKti1Status, 4);
    if ((kti1 & 0x3) != 0) stays_busy(label, "KTI1_STAT VPS", kKti1Status);
    if ((kti1 & 0x1F000000) != 0) stays_busy(label, "KTI1_STAT FQC", kKti1Status);
    if ((memory.read(kPtiControl, 4) & 0x100) != 0) stays_busy(label, "PTI CHCR STR", kPtiControl);
    if ((memory.read(kPtiStatus, 4) & 0xC00) != 0) stays_busy(label, "PTI_STAT PATH", kPtiStatus);
}

void locked_call_free(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t first,
                      std::uint32_t block, std::uint32_t tag, std::uint32_t line) {
    lan::net_interrupt_lock(memory, host);
    host_call(host, memory, console::kFree, first, block, tag, line);
    lan::net_interrupt_unlock(memory, host);
}

// Circular lists of the renderer: the sentinel's +4 is the first node, a
// node's +4 the next and +0 the previous one.
void unlink_node(LevelLoadMemory& memory, std::uint32_t node) {
    // Joins the neighbours but leaves the node's own links in place, so the caller frees the node
    // afterwards. Removing the last node leaves the sentinel pointing at itself.
    const std::uint32_t next = memory.read(node + 4, 4);
    const std::uint32_t previous = memory.read(node, 4);
    memory.write(next, 4, previous);
    memory.write(previous + 4, 4, next);
}

void release_texture_slot(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t slot) {
    const std::uint32_t m = kTextureSlots;
    const std::uint32_t record = memory.read(memory.read(m + 0x08, 4) + 4 * slot, 4);
    // Byte 0x62 marks a slot in use. It is cleared straight away, so a second release of the same
    // slot returns here without touching the list or the count.
    if (memory.read(record + 0x62, 1) == 0) return;
    memory.write(record + 0x62, 1, 0);
    memory.write(record + 0x60, 1, 0);
    memory.write(record + 0x61, 1, 0);
    const std::uint32_t sentinel = m + 0x420;
    for (std::uint32_t node = memory.read(sentinel + 4, 4); node != sentinel && node != 0;
         node = memory.read(node + 4, 4)) {
        if (memory.read(node + 8, 4) != slot) continue;
        unlink_node(memory, node);
        locked_call_free(memory, host, 0, node, kTextureNodeTag, 100);
        memory.write(m + 0x41C, 4, memory.read(m + 0x41C, 4) - 1);
        // The node has been freed, so the loop has to stop before its step expression reads the
        // next link out of that block.
        break;
    }
    // Reached whether or not a node matched; once the count is zero the word at +4 goes back to
    // 0x4000.
    if (memory.read(m + 0x41C, 4) == 0) memory.write(m + 0x04, 4, 0x4000);
}

// Counts every queued release down by one and frees those that reach zero. A node stored with 2
// outlives this call and is freed by the next, which keeps its block alive while frames that may
// use it are in flight.
void step_release_list(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t r) {
    const std::uint32_t sentinel = r + kReleaseSentinel;
    std::uint32_t node = memory.read(sentinel + 4, 4);
    while (node != sentinel && node != 0) {
        // Taken before the free below, since the node's memory may be gone by the time the loop
        // moves on.
        const std::uint32_t next = memory.read(node + 4, 4);
        const std::uint32_t countdown = memory.read(node + 0x10, 4) - 1;
        memory.write(node + 0x10, 4, countdown);
        if (countdown == 0) {
            const std::uint32_t texture = memory.read(node + 0x0C, 4);
            const std::uint32_t block = memory.read(node + 0x08, 4);
            // A texture word of 0xFFFFFFFF means no owner and frees the block with 0 as the first
            // argument; otherwise the word itself is passed as that argument.
            if (texture == kMinusOneWord)
                locked_call_free(memory, host, 0, block, kRendererTag, 2066);
            else
                locked_call_free(memory, host, texture, block, kRendererTag, 2068);
            unlink_node(memory, node);
            locked_call_free(memory, host, 0, node, kReleaseNodeTag, 100);
            memory.write(r + kReleaseCount, 4, memory.read(r + kReleaseCount, 4) - 1);
        }
        node = next;
    }
}

// Packet list k (1 or 2) of the packet manager.
struct PacketList {
    std::uint32_t current;
    std::uint32_t size;
    std::uint32_t last;
    std::uint32_t index;
    // Offset of the first of two descriptors 0x60 apart. The lists interleave: list 1 uses 0x2C
    // and 0x8C, list 2 uses 0x4C and 0xAC.
    std::uint32_t descriptors;
};
constexpr PacketList kList1{0x04, 0xEC, 0xD0, 0xE0, 0x2C};
constexpr PacketList kList2{0x08, 0xF0, 0xD4, 0xE4, 0x4C};

// Retires the current descriptor as the last one and makes its partner current and empty. Only the
// write pointer is rewound to the start, so the retired packets stay in memory for the transfer.
// It must run after send_packet_list, which reads the current descriptor.
void swap_packet_list(LevelLoadMemory& memory, const PacketList& list) {
    const std::uint32_t d = kPacketManager;
    const std::uint32_t current = memory.read(d + list.current, 4);
    const auto used =
        static_cast<std::int32_t>(memory.read(current + 0x10, 4) - memory.read(current + 0x0C, 4));
    // The byte count is cut down to a multiple of 8: 100 used bytes are recorded as 96.
    memory.write(d + list.size, 4, static_cast<std::uint32_t>((used / 8) * 8));
    memory.write(d + list.last, 4, current);
    const std::uint32_t index = memory.read(d + list.index, 4) ^ 1;
    memory.write(d + list.index, 4, index);
    const std::uint32_t next = d + list.descriptors + 0x60 * index;
    memory.write(d + list.current, 4, next);
    memory.write(next + 0x10, 4, memory.read(next + 0x0C, 4));
    memory.write(next + 0x14, 4, 0);
    memory.write(next + 0x1C, 1, 0);
}

void write_unit(LevelLoadMemory& memory, std::uint32_t at, std::uint32_t a, std::uint32_t b,
                std::uint32_t c, std::uint32_t d) {
    memory.write(at, 4, a);
    memory.write(at + 4, 4, b);
    memory.write(at + 8, 4, c);
    memory.write(at + 12, 4, d);
}

// Reserves `units` register units plus their count tag in packet list 1;
// answers the tag unit's second half, where the two interface codes go.
std::uint32_t reserve_units(LevelLoadMemory& memory, std::uint32_t units) {
    const std::uint32_t d = kPacketManager;
    const std::uint32_t descriptor = memory.read(d + kList1.current, 4);
    std::uint32_t write = memory.read(descriptor + 0x10, 4);
    // When the units do not fit, writing moves to the start of the last retired list and word 0xD8
    // becomes 1. send_packet_list then sends nothing and kick_packets restores -1, so an overflow
    // costs that frame's packets.
    if (write + 16 * units >= memory.read(descriptor + 0x08, 4)) {
        memory.write(d + 0xD8, 4, 1);
        write = memory.read(memory.read(d + kList1.last, 4) + 0x0C, 4);
    }
    write_unit(memory, write, units | 0x10000000, 0, 0, 0);
    // The tag takes 16 bytes of its own, so reserving 8 units moves the write pointer by 144. The
    // tag's units field leaves itself out.
    memory.write(descriptor + 0x10, 4, write + 16 + 16 * units);
    return write + 8;
}

// A rasterizer packet of register writes after its two interface codes.
struct RegisterWrite {
    std::uint64_t data;
    std::uint32_t reg;
};

// Appends one header unit and one unit per register write, hence count + 1. The low digits of the
// code must equal that total: the clear pass has 7 writes and passes 0x50000008, and the fade has
// 11 and passes 0x5000000C.
void queue_registers(LevelLoadMemory& memory, std::uint32_t code, const RegisterWrite* writes,
                     std::uint32_t count) {
    const std::uint32_t codes = reserve_units(memory, count + 1);
    memory.write(codes, 4, 0x11000000);
    memory.write(codes + 4, 4, code);
    // Skips the two code words, which brings the cursor to the first whole unit after the tag.
    std::uint32_t at = codes + 8;
    write_unit(memory, at, count | 0x8000, 0x10000000, 14, 0);
    for (std::uint32_t k = 0; k < count; ++k) {
        at += 16;
        write_unit(memory, at, static_cast<std::uint32_t>(writes[k].data),
                   static_cast<std::uint32_t>(writes[k].data >> 32), writes[k].reg, 0);
    }
}

// Packs X in bits 0 to 15 and Y in bits 16 to 31, in sixteenths around the centre 0x8000. For 640
// by 448, sign -1 gives 0x72006C00 and sign 1 gives 0x8E009400, matching the offsets
// setup_draw_buffer computes without its half-line shift.
std::uint64_t screen_corner(std::int32_t width, std::int32_t height, int sign) {
    const auto x = static_cast<std::uint32_t>(0x8000 + sign * (width >> 1) * 16) & 0xFFFF;
    const auto y = static_cast<std::uint32_t>(0x8000 + sign * (height >> 1) * 16) & 0xFFFF;
    return x | std::uint64_t{y} << 16;
}

// Reads kDrawBuffer, so video_frame calls it after the switch and the pass covers the buffer about
// to be drawn. It goes into the freshly swapped list and thus ahead of what the listeners queue.
void queue_clear_pass(LevelLoadMemory& memory, std::uint32_t r) {
    const std::int32_t width = read_int(memory, r + kDrawWidth);
    const std::int32_t height = read_int(memory, r + kDrawHeight);
    const std::uint32_t buffer = memory.read(r + kDrawBuffer, 4);
    const std::uint64_t frame = memory.read(r + kFramePage0 + 4 * buffer, 4) |
                                (static_cast<std::uint32_t>(width) >> 6) << 16 |
                                static_cast<std::uint32_t>(read_int(memory, r + kFrameFormat))
                                    << 24;
    const std::uint64_t colour = memory.read(r + kClearColour, 4) |
                                 std::uint64_t{memory.read(r + kClearColour + 4, 4)} << 32;
    const RegisterWrite writes[7] = {{1, 0x1A},
                                     {frame, 0x4C},
                                     {0x30000, 0x47},
                                     {6, 0x00},
                                     {colour, 0x01},
                                     {screen_corner(width, height, -1), 0x05},
                                     {screen_corner(width, height, 1), 0x05}};
    queue_registers(memory, 0x50000008, writes, 7);
    // The packet sets registers to values that differ from the object's images, so the changed
    // byte is raised again.
    memory.write(r + kRegistersChanged, 1, 1);
}

// Draws over the whole picture through the stored register images, so it must be queued before the
// draw buffer switches. The preset picks an 8-byte entry of the blend table.
void queue_fade_quad(LevelLoadMemory& memory, std::uint32_t r, std::uint32_t alpha,
                     std::uint32_t preset) {
    const std::int32_t width = read_int(memory, r + kDrawWidth);
    const std::int32_t height = read_int(memory, r + kDrawHeight);
    const auto read64 = [&](std::uint32_t at) {
        return memory.read(at, 4) | std::uint64_t{memory.read(at + 4, 4)} << 32;
    };
    const std::uint64_t blend = read64(render::kBlendPresets + 8 * preset);
    // Each half holds the last pixel index in its upper 16 bits: 640 by 448 gives 0x027F0000 and
    // 0x01BF0000.
    const std::uint64_t extent = std::uint64_t{static_cast<std::uint32_t>(width - 1) << 16} |
                                 std::uint64_t{static_cast<std::uint32_t>(height - 1) << 16} << 32;
    // The alpha sits above a middle grey: 0x40 gives 0x40808080 in the low word. For alphas below
    // 256 the shifted part is 0 and the high word is exactly 1.0; larger values would spill into
    // it.
    const std::uint64_t rgbaq = (alpha << 24 | 0x808080u) | std::uint64_t{0x3F800000u | alpha >> 8}
                                                                << 32;
    const RegisterWrite writes[11] = {{read64(r + kFrameRegister), 0x4C},
                                      {read64(r + kDepthRegister), 0x4E},
                                      {read64(r + kOffsetX), 0x18},
                                      {extent, 0x40},
                                      {0x31001, 0x47},
                                      {1, 0x1A},
                                      {0x4E, 0x00},
                                      {rgbaq, 0x01},
                                      {blend, 0x42},
                                      {screen_corner(width, height, -1), 0x05},
                                      {screen_corner(width, height, 1), 0x05}};
    queue_registers(memory, 0x5000000C, writes, 11);
    memory.write(r + kRegistersChanged, 1, 1);
}

void finish_packets(LevelLoadMemory& memory, std::uint32_t r) {
    const std::uint32_t p = memory.read(r + kPacketState, 4);
    // An end address of 0 means there is no tag to patch. Otherwise the closing word goes to the
    // tag itself or 8 bytes past it, depending on the state bytes, so clear_packet_state must not
    // run before this.
    if (const std::uint32_t end = memory.read(p + 0x484, 4); end != 0) {
        const bool after = memory.read(p + 0x489, 1) != 0 || memory.read(p + 0x480, 4) == 1;
        memory.write(after ? end + 8 : end, 4, 0x13000000);
    }
    memory.write(kFrameEndWord, 4, 0);
    memory.write(kFrameEndToggle, 4, memory.read(kFrameEndToggle, 4) ^ 1);
}

void clear_packet_state(LevelLoadMemory& memory, std::uint32_t r) {
    const std::uint32_t p = memory.read(r + kPacketState, 4);
    memory.write(p + 0x480, 4, 0);
    memory.write(p + 0x484, 4, 0);
    memory.write(p + 0x488, 1, 0);
    memory.write(p + 0x489, 1, 0);
}

void kick_packets(LevelLoadMemory& memory, LevelLoadHost& host) {
    // Sending comes first because it reads the current descriptor, which the swaps then retire.
    // The word at 0xD8 goes back to -1 last, so an overflow recorded during the frame still stops
    // this send but not the next one.
    send_packet_list(memory, host);
    swap_packet_list(memory, kList1);
    swap_packet_list(memory, kList2);
    pump_deferred_frees(memory, host);
    if (static_cast<std::int32_t>(memory.read(kPacketManager + 0xD8, 4)) >= 0)
        memory.write(kPacketManager + 0xD8, 4, kMinusOneWord);
}

void notify_frame_listeners(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t r) {
    const std::uint32_t list = memory.read(r + kListeners, 4);
    // The list address is 0 when its allocation failed during initialisation, and then there is
    // nobody to call.
    if (list == 0) return;
    const float time = read_float(memory, r + kFrameSeconds);
    const auto each = [&](auto&& visit) {
        const std::uint32_t sentinel = list + 4;
        for (std::uint32_t node = memory.read(list + 8, 4); node != sentinel && node != 0;
             node = memory.read(node + 4, 4)) {
            const std::uint32_t listener = memory.read(node + 8, 4);
            visit(listener, memory.read(listener + 0x10, 4));
        }
    };
    // A set byte asks for one extra round through the table entry at +0x0C. That round reaches
    // every listener before the first per-frame call at +0x08, and the byte is cleared when it is
    // done.
    if (memory.read(list + 0x0C, 1) != 0) {
        each([&](std::uint32_t listener, std::uint32_t table) {
            host_call(host, memory, memory.read(table + 0x0C, 4), listener);
        });
        memory.write(list + 0x0C, 1, 0);
    }
    each([&](std::uint32_t listener, std::uint32_t table) {
        const std::uint32_t words[1] = {listener};
        const float floats[1] = {time};
        host.call_with_float_args(memory, memory.read(table + 0x08, 4), words, floats);
    });
}

// Bit 3 of RQ CSR tells the vertical blank; in a memory image it reads
// back what the routine wrote, so the wait passes at once or never ends.
void wait_vertical_blank(LevelLoadMemory& memory) {
    memory.write(render::kRqCsr, 4, 8);
    memory.write(render::kRqCsrHigh, 4, 0);
    const std::uint32_t csr = memory.read(render::kRqCsr, 4);
    memory.read(render::kRqCsrHigh, 4);
    if ((csr & 8) == 0) stays_busy("0037a9f0", "RQ CSR VSINT", render::kRqCsr);
}

std::int32_t divide_or_fail(std::int32_t a, std::int32_t b, const char* label) {
    // Integer division by zero is undefined in C++, so it becomes an exception that names the
    // routine.
    if (b == 0) throw std::runtime_error(std::string(kFrameLabel) + label + ": division by zero");
    return a / b;
}

// Packs X at bit 0, Y at 12, magnification at 23, width at 32 and height at 44. Only width and
// height are masked here, so callers must keep X, Y and magnification inside their fields or they
// would overlap the next one.
std::uint64_t display_rectangle(std::uint32_t x, std::uint32_t y, std::uint32_t magnification,
                                std::int32_t width, std::int32_t height) {
    return x | std::uint64_t{y} << 12 | std::uint64_t{magnification} << 23 |
           std::uint64_t{static_cast<std::uint32_t>(width) & 0xFFF} << 32 |
           std::uint64_t{static_cast<std::uint32_t>(height) & 0x7FF} << 44;
}

}  // namespace

float video_frame_rate(std::int32_t ticks) {
    // A frame of 9600 ticks gives 576000 / 9600 = 60.
    return console_divide(kTicksPerSecond, int_to_float_truncated(ticks));
}

// Moves the elapsed ticks into the 64-bit video time and restarts the timer: 9600 ticks are 1666
// units, with the fraction dropped. It zeroes both tick sources, so a caller that wants the
// frame's length must read them first.
void advance_video_timer(LevelLoadMemory& memory) {
    const std::uint32_t ticks = memory.read(kTimer1Count, 4) + memory.read(kCarriedTicks, 4);
    const float x = console_divide(int_to_float_truncated(static_cast<std::int32_t>(ticks)), 5.76f);
    if (std::isnan(x))
        throw std::runtime_error(std::string(kFrameLabel) + "0037a9f0: cvt.w.s of NaN");
    std::int32_t units = 0;
    // Casting a float outside the integer range is undefined in C++, so both ends are clamped
    // before the cast. NaN passes neither comparison and is rejected above.
    if (x >= 2147483647.0f)
        units = 0x7FFFFFFF;
    else if (x <= -2147483648.0f)
        units = static_cast<std::int32_t>(0x80000000u);
    else
        units = static_cast<std::int32_t>(x);
    const std::uint64_t count =
        memory.read(kVideoTime, 4) | std::uint64_t{memory.read(kVideoTime + 4, 4)} << 32;
    write_pair(memory, kVideoTime, count + static_cast<std::uint64_t>(std::int64_t{units}));
    memory.write(kTimer1Count, 4, 0);
    memory.write(kTimer1Mode, 4, 0x82);
    memory.write(kCarriedTicks, 4, 0);
}

void send_packet_list(LevelLoadMemory& memory, LevelLoadHost& host) {
    const std::uint32_t d = kPacketManager;
    // Word 0xD8 is negative in the normal state; zero or more means the list overflowed, and it is
    // not sent.
    if (static_cast<std::int32_t>(memory.read(d + 0xD8, 4)) >= 0) return;
    const std::uint32_t descriptor = memory.read(d + kList1.current, 4);
    const std::uint32_t start = memory.read(descriptor + 0x0C, 4);
    const std::uint32_t write = memory.read(descriptor + 0x10, 4);
    if (write == start) return;
    // Closes the list and counts the closing unit into the write pointer, so the size
    // swap_packet_list records includes it.
    write_unit(memory, write, 0x70000000, 0, 0, 0);
    memory.write(descriptor + 0x10, 4, write + 16);
    if ((memory.read(kKti1Control, 4) & 0x100) != 0)
        stays_busy("00375770", "KTI1 CHCR STR", kKti1Control);
    memory.write(kKti1Count, 4, 0);
    memory.write(kTransferControl, 4, memory.read(kTransferControl, 4) | 2);
    memory.write(kTransferStatus, 4, 2);
    // Addresses whose bits 28 to 30 are all set keep their bits, gain bit 31 and need no cache
    // flush: 0x70001000 becomes 0xF0001000. Others are cut to 28 bits and flushed before the
    // transfer starts.
    if (((start >> 28) & 7) == 7) {
        memory.write(kKti1TagAddress, 4, start | 0x80000000);
    } else {
        memory.write(kKti1TagAddress, 4, start & 0x0FFFFFFF);
        host_call(host, memory, render::kCacheFlush, 0);
    }
    // The value contains 0x100, the start bit that require_idle tests, so the address, count and
    // status must all be in place before this write.
    memory.write(kKti1Control, 4, 0x1C5);
}

void set_display(LevelLoadMemory& memory, std::uint32_t r) {
    if (read_int(memory, r + kSecondCircuit) != -1) {
        set_display_blended(memory, r);
        return;
    }
    const std::uint32_t flags = memory.read(r + kFlags, 4);
    const bool f2 = (flags & 2) != 0;
    const bool f4 = (flags & 4) != 0;
    const std::int32_t m = read_int(memory, r + kDisplayWidth);
    const std::int32_t h = read_int(memory, r + kDisplayHeight);
    // Shows the buffer that is not being drawn. video_frame calls this before it switches buffers,
    // so kDrawBuffer still names the one this frame drew into.
    const std::uint32_t base =
        memory.read(r + (memory.read(r + kDrawBuffer, 4) == 0 ? kFramePage1 : kFramePage0), 4);
    write_pair(memory, kDisplayMode, 0xFF61);
    write_pair(memory, kSyncMode, memory.read(r + kHalfHeight, 1) << 1 | (f4 ? 0u : 1u));
    write_pair(memory, kCircuit1Frame,
               static_cast<std::uint32_t>(read_int(memory, r + kFrameFormat)) << 15 |
                   (static_cast<std::uint32_t>(read_int(memory, r + kDrawWidth)) >> 6) << 9 | base);
    // The quotient is 2560 / m rounded up. A width of 640 gives 4, stored as 3, and the rectangle
    // below is 4 * 640 - 1 = 2559 wide. With flag bit 2 the stored value is fixed at 1, which
    // doubles the width.
    const std::int32_t magnification = f4 ? 1 : divide_or_fail(m + 2559, m, "0037b5c0") - 1;
    std::int32_t x = f2 ? 656 : 636;
    // Moves the left edge out by half the width: for 720 the shift gives -360, so 636 becomes 276.
    // Large widths can make X negative, which is why it is masked to 12 bits below.
    if (f4) x += (1 - m) >> 1;
    std::int32_t y = f4 ? (f2 ? 36 : 25) : (f2 ? 72 : 50);
    if (f2 && !f4) y += 4;
    write_pair(memory, kCircuit1Display,
               display_rectangle(static_cast<std::uint32_t>(x) & 0xFFF,
                                 static_cast<std::uint32_t>(y) & 0x7FF,
                                 static_cast<std::uint32_t>(magnification) & 0xF,
                                 (magnification + 1) * m - 1, h - 1));
}

void set_display_blended(LevelLoadMemory& memory, std::uint32_t r) {
    const std::uint32_t flags = memory.read(r + kFlags, 4);
    const bool f2 = (flags & 2) != 0;
    const bool f4 = (flags & 4) != 0;
    const std::int32_t m = read_int(memory, r + kDisplayWidth);
    const std::int32_t h = read_int(memory, r + kDisplayHeight);
    const std::uint32_t base =
        memory.read(r + (memory.read(r + kDrawBuffer, 4) == 0 ? kFramePage1 : kFramePage0), 4);
    // The alpha lands above the fixed low byte: 0x80 gives 0x8063. The word is then sign-extended,
    // so the high half is nonzero only if bit 31 is set.
    const auto mode =
        static_cast<std::int32_t>(memory.read(r + kSecondCircuitAlpha, 4) << 8 | 0x63);
    write_pair(memory, kDisplayMode, static_cast<std::uint64_t>(std::int64_t{mode}));
    write_pair(memory, kSyncMode, memory.read(r + kHalfHeight, 1) << 1 | (f4 ? 0u : 1u));
    write_pair(memory, kCircuit1Frame,
               static_cast<std::uint32_t>(read_int(memory, r + kFrameFormat)) << 15 |
                   (static_cast<std::uint32_t>(read_int(memory, r + kDrawWidth)) >> 6) << 9 | base);
    const std::uint32_t p = memory.read(r + kPacketState, 4);
    // kSecondCircuit indexes the packet state's table of record addresses, so it must name a live
    // record while this path is in use.
    const std::uint32_t record =
        memory.read(memory.read(p + 0x08, 4) + 4 * memory.read(r + kSecondCircuit, 4), 4);
    const std::uint32_t sub = memory.read(record + 0x44, 4);
    const auto tw = static_cast<std::int32_t>(memory.read(sub + 4, 2));
    const auto th = static_cast<std::int32_t>(memory.read(sub + 6, 2));
    const std::uint32_t tf = memory.read(sub + 10, 2);
    const std::uint32_t tb = memory.read(record + 0x50, 4);
    write_pair(memory, kCircuit2Frame,
               ((static_cast<std::uint32_t>(tw) >> 6) | tf << 6) << 9 | ((tb >> 5) & 0x1FF));
    const std::int32_t magnification = divide_or_fail(m + 2559, m, "0037b330");
    const std::uint32_t x = f2 ? 656 : 636;
    const std::uint32_t y = f4 ? (f2 ? 36 : 25) : (f2 ? 72 : 50);
    // The width here is 4 * m - 1 whatever the magnification, and flag bit 2 changes only Y, so
    // this rectangle is not interchangeable with the one in set_display.
    write_pair(memory, kCircuit1Display,
               display_rectangle(x, y, static_cast<std::uint32_t>(magnification - 1) & 0xF,
                                 4 * m - 1, h - 1));
    // Stretches the texture over the same rectangle. With a 640 by 448 display and a 256 by 256
    // texture, across is 2560 / 256 - 1 = 9 and down is 448 / 256 - 1 = 0. A texture larger than
    // the display would give -1, which is raised to 0.
    const std::int32_t across = std::max(divide_or_fail(4 * m, tw, "0037b330") - 1, 0);
    const std::int32_t down = std::max(divide_or_fail(h, th, "0037b330") - 1, 0);
    write_pair(memory, kCircuit2Display,
               display_rectangle(x, y, static_cast<std::uint32_t>(across) & 0xF, 4 * m - 1, h - 1) |
                   std::uint64_t{static_cast<std::uint32_t>(down) & 0xF} << 27);
}

void pump_deferred_frees(LevelLoadMemory& memory, LevelLoadHost& host) {
    while (const std::uint32_t length = memory.read(kDeferredLength, 4)) {
        // Entries are taken from the end, and the shorter length is stored before the free call.
        // The loop reads the length again each time, so entries queued during a call are handled
        // in this same run and none is freed twice.
        memory.write(kDeferredLength, 4, length - 1);
        const std::uint32_t entry = memory.read(kDeferredQueue + 4 * (length - 1), 4);
        lan::net_interrupt_lock(memory, host);
        if (entry != 0) {
            // The low four bits of the byte 12 before the block select its pool: 3 gives 0x533CB0
            // + 3 * 0x818 = 0x5354F8.
            const std::uint32_t pool = memory.read(entry - 12, 1) & 0xF;
            host_call(host, memory, kHeapPoolFree, kHeapPools + kHeapPoolStride * pool, entry,
                      kDeferredTag, 70);
        }
        lan::net_interrupt_unlock(memory, host);
    }
}

// Finishes and sends the frame just drawn, then prepares the next one. Fades go in before the
// packets are sent, the flip uses the old draw buffer, and the clear pass and listeners run once
// the new buffer and list are current.
void video_frame(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t r) {
    const auto toggle_draw_buffer = [&] {
        memory.write(r + kDrawBuffer, 4, memory.read(r + kDrawBuffer, 4) ^ 1);
    };
    const auto count_frame = [&] {
        memory.write(r + kFramesShown, 4, memory.read(r + kFramesShown, 4) + 1);
    };
    // Without a display the frame still sends its packets, steps the releases and keeps time. It
    // skips the fades, the limiter, the flip, the clear pass and the listeners.
    if ((memory.read(r + kFlags, 4) & 8) != 0) {
        require_idle(memory, "0037a750");
        finish_packets(memory, r);
        kick_packets(memory, host);
        step_release_list(memory, host, r);
        toggle_draw_buffer();
        reset_frame_counters(memory, r);
        count_frame();
        setup_draw_buffer(memory, r);
        clear_packet_state(memory, r);
        advance_video_timer(memory);
        return;
    }
    // 1. The render targets' texture slots.
    for (std::uint32_t k = 0; k < kRenderTargetCount; ++k) {
        const std::uint32_t record = r + kRenderTargets + kRenderTargetStride * k;
        release_texture_slot(memory, host, memory.read(record, 4));
        // The second slot is optional, with 0xFFFFFFFF for none; the first is released without
        // such a test.
        if (const std::uint32_t second = memory.read(record + 4, 4); second != kMinusOneWord)
            release_texture_slot(memory, host, second);
    }
    // 2. Fades.
    const std::uint32_t fade_a = memory.read(r + kFadeAlphas, 4);
    const std::uint32_t fade_b = memory.read(r + kFadeAlphas + 4, 4);
    if (fade_a != 0) queue_fade_quad(memory, r, fade_a, 2);
    if (fade_b != 0) queue_fade_quad(memory, r, fade_b, 3);
    // 3, 4. The frame's length, the limiter and the display flip.
    require_idle(memory, "0037a9f0");
    // The first two frames after initialisation skip the limiter and the flip and only move the
    // timer on.
    if (read_int(memory, r + kFramesShown) >= 2) {
        // Read before any wait and before advance_video_timer zeroes both sources. The frame
        // length passed to listeners comes from this value, so 9600 ticks are reported as 0.01667
        // seconds.
        const auto ticks =
            static_cast<std::int32_t>(memory.read(kTimer1Count, 4) + memory.read(kCarriedTicks, 4));
        float rate = video_frame_rate(ticks);
        write_float(memory, r + kFrameRate, rate);
        bool waited = false;
        // A limiter of 0 turns the limit off. With the default of 60, a frame shorter than 9600
        // ticks is too fast and waits for the vertical blank before its rate is measured again.
        if (const std::uint32_t limiter = memory.read(r + kFrameLimiter, 4); limiter != 0) {
            const float most = int_to_float_truncated(static_cast<std::int32_t>(limiter));
            if (rate > most) {
                wait_vertical_blank(memory);
                waited = true;
                rate = video_frame_rate(static_cast<std::int32_t>(memory.read(kTimer1Count, 4) +
                                                                  memory.read(kCarriedTicks, 4)));
                write_float(memory, r + kFrameRate, rate);
                if (rate > most) {
                    throw std::runtime_error(std::string(kFrameLabel) +
                                             "0037a9f0: frame limiter +1e4 = " + hex8(limiter) +
                                             " waits on T1 (10000800), which static memory never "
                                             "advances");
                }
            }
        }
        // A fading frame waits for the blank before the flip even when it is slow enough, unless
        // the limiter has already waited.
        if ((fade_a != 0 || fade_b != 0) && !waited) wait_vertical_blank(memory);
        write_float(memory, r + kFrameSeconds,
                    console_divide(int_to_float_truncated(ticks), kTicksPerSecond));
        advance_video_timer(memory);
        set_display(memory, r);
    } else {
        advance_video_timer(memory);
    }
    // 5. The packets, the counters, the next draw buffer and the listeners.
    finish_packets(memory, r);
    kick_packets(memory, host);
    step_release_list(memory, host, r);
    reset_frame_counters(memory, r);
    toggle_draw_buffer();
    count_frame();
    // Has to follow the switch, because it builds the register images from the new kDrawBuffer;
    // the clear pass after it reads the same number.
    setup_draw_buffer(memory, r);
    queue_clear_pass(memory, r);
    notify_frame_listeners(memory, host, r);
    clear_packet_state(memory, r);
}

}  // namespace tovik
