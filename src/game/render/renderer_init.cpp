#include "renderer_init.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

#include "console_address.h"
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
constexpr std::uint32_t kHalfHeight = 0x064;
constexpr std::uint32_t kOutputScaleX = 0x068;
constexpr std::uint32_t kOutputScaleY = 0x078;
constexpr std::uint32_t kScreenSetting = 0x088;
constexpr std::uint32_t kFrameRegister = 0x090;
constexpr std::uint32_t kFrameMasked = 0x098;
constexpr std::uint32_t kDepthRegister = 0x0A0;
constexpr std::uint32_t kOffsetX = 0x0A8;
constexpr std::uint32_t kOffsetY = 0x0AC;
constexpr std::uint32_t kClearColour = 0x0C8;
constexpr std::uint32_t kRegistersChanged = 0x0D0;
constexpr std::uint32_t kRegisterWords = 0x0D8;
constexpr std::uint32_t kFrameHighWord = 0x0F8;
constexpr std::uint32_t kDepthHighWord = 0x0FC;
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
constexpr std::uint32_t kRenderTargets = 0x1068;
constexpr std::uint32_t kRenderTargetStride = 0x14;
constexpr std::uint32_t kTargetWords = 0x10E0;
constexpr std::uint32_t kBlendCopy = 0x10E8;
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

std::int32_t frame_format(std::int32_t colour, std::int32_t depth) {
    if (colour == 16) return depth == 16 ? 2 : 10;
    return colour == 24 ? 1 : 0;
}

std::int32_t depth_format(std::int32_t colour, std::int32_t depth) {
    if (depth == 16) return colour == 16 ? 50 : 58;
    return depth == 24 ? 49 : 48;
}

float largest_depth(std::int32_t depth) {
    if (depth == 16) return 65535.0f;
    if (depth == 24) return 16777215.0f;
    return 4294967296.0f;
}

// The five packet blocks of each half and the per-frame templates in the
// fifth.
void build_packet_buffers(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t r) {
    const auto capacity = static_cast<std::uint32_t>(read_int(memory, r + kCapacity));
    const auto slots = static_cast<std::uint32_t>(read_int(memory, r + kSlots));
    const std::uint32_t packet_size = capacity * 16 + 16;
    const std::uint32_t template_size = slots * 192 + 16;
    for (std::uint32_t half = 0; half < 2; ++half) {
        const std::uint32_t at = r + kPacketHalves + kHalfStride * half;
        const std::uint32_t sizes[5] = {packet_size, 0, packet_size, packet_size, template_size};
        const std::uint32_t lines[5] = {424, 0, 430, 431, 432};
        for (std::uint32_t k = 0; k < 5; ++k) {
            std::uint32_t block = 0;
            if (sizes[k] != 0) {
                block = allocate(memory, host, sizes[k], lines[k]);
                zero_fill(memory, block, sizes[k]);
            }
            memory.write(at + kHalfBlocks + 4 * k, 4, block);
            memory.write(at + kHalfStarts + 4 * k, 4, (block + 15) & ~15u);
        }
        const std::uint32_t templates = memory.read(at + kHalfStarts + 16, 4);
        for (std::uint32_t t = 0; t < slots; ++t) {
            const std::uint32_t base = templates + 192 * t;
            for (std::uint32_t k = 0; k < 8; ++k) memory.write(base + 4 * k, 4, 0);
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
            for (std::uint32_t k = 0; k < 11; ++k) memory.write(base + 0x84 + 4 * k, 4, 0);
            const std::uint32_t end_tag[4] = {0, 0x10000000, 14, 0};
            for (std::uint32_t k = 0; k < 4; ++k) memory.write(base + 0xB0 + 4 * k, 4, end_tag[k]);
        }
    }
}

}  // namespace

void zero_fill(LevelLoadMemory& memory, std::uint32_t address, std::uint32_t count) {
    if (count > kZeroFillLimit) {
        throw std::runtime_error(std::string(kLabel) + "001260f0 zero fill of " + hex8(count) +
                                 " bytes runs past ZH RAM");
    }
    for (std::uint32_t k = 0; k < count; ++k) memory.write(address + k, 1, 0);
}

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
        if (e != i || d != i) break;
    }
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
    for (std::uint32_t k = 0; k < 10; ++k) write_float(memory, r + 0x3C + 4 * k, screen[k]);
}

void setup_draw_buffer(LevelLoadMemory& memory, std::uint32_t r) {
    const std::uint32_t buffer = memory.read(r + kDrawBuffer, 4);
    const std::uint32_t base = memory.read(r + kFramePage0 + 4 * buffer, 4);
    const std::int32_t draw_width = read_int(memory, r + kDrawWidth);
    const std::int32_t draw_height = read_int(memory, r + kDrawHeight);
    const std::uint32_t low = base | (static_cast<std::uint32_t>(draw_width) & ~63u) << 10 |
                              static_cast<std::uint32_t>(read_int(memory, r + kFrameFormat)) << 24;
    memory.write(r + kFrameRegister, 4, low);
    memory.write(r + kFrameRegister + 4, 4, memory.read(r + kFrameHighWord, 4));
    memory.write(r + kFrameMasked, 4, low);
    memory.write(r + kFrameMasked + 4, 4, 0x00FFFFFF);
    memory.write(r + kDepthRegister, 4,
                 memory.read(r + kDepthPage, 4) |
                     static_cast<std::uint32_t>(read_int(memory, r + kDepthFormat)) << 24);
    memory.write(r + kDepthRegister + 4, 4, memory.read(r + kDepthHighWord, 4));
    memory.write(r + kOffsetX, 4, static_cast<std::uint32_t>(0x8000 - (draw_width / 2) * 16));
    std::uint32_t offset_y = static_cast<std::uint32_t>(0x8000 - (draw_height / 2) * 16);
    if (memory.read(r + kHalfHeight, 1) != 0) {
        const std::uint32_t csr = memory.read(render::kRqCsr, 4);
        memory.read(render::kRqCsrHigh, 4);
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
    const std::int32_t across = (draw_width + 63) >> 6;
    const std::int32_t rows =
        (colour == 24 || colour == 32) ? (draw_height + 31) >> 5 : (draw_height + 63) >> 6;
    const std::int32_t pages = across * rows;
    memory.write(r + kFramePage0, 4, 0);
    memory.write(r + kFramePage1, 4, static_cast<std::uint32_t>(pages));
    memory.write(r + kDepthPage2, 4, static_cast<std::uint32_t>(2 * pages));
    memory.write(r + kDepthPage, 4, static_cast<std::uint32_t>(2 * pages));
    const std::int32_t depth_rows = depth == 16 ? (draw_height + 63) >> 6 : (draw_height + 31) >> 5;
    const std::int32_t used = depth > 0 ? 2 * pages + across * depth_rows : 2 * pages;
    memory.write(r + kTexturePage, 4, static_cast<std::uint32_t>(used * 32));
    memory.write(r + kDrawBuffer, 4, 0);
}

void reset_frame_counters(LevelLoadMemory& memory, std::uint32_t r) {
    memory.write(r + kPeak0, 4,
                 static_cast<std::uint32_t>(
                     std::max(read_int(memory, r + kUsage0), read_int(memory, r + kPeak0))));
    memory.write(r + kPeak1, 4,
                 static_cast<std::uint32_t>(
                     std::max(read_int(memory, r + kUsage1), read_int(memory, r + kPeak1))));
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
    for (std::uint32_t k = 0; k < slots; ++k) memory.write(slot_words + 4 * k, 4, 0);
    memory.write(r + kCurrentTarget, 4, 0xFFFFFFFF);
}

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
    memory.write(r + kFlags, 4, flags);
    memory.write(r + kDisplayWidth, 4, static_cast<std::uint32_t>(width));
    memory.write(r + kDisplayHeight, 4, static_cast<std::uint32_t>(height));
    memory.write(r + kColourBits, 4, static_cast<std::uint32_t>(colour_bits));
    memory.write(r + kDrawWidth, 4, static_cast<std::uint32_t>(width));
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
    write_float(memory, r + kOutputScaleX,
                div_flush_denormal(4095.0f, int_to_float_truncated(width)));
    write_float(memory, r + kOutputScaleY,
                div_flush_denormal(4095.0f, int_to_float_truncated(draw_height)));

    // 3 to 5. The current viewport and the display services.
    const std::uint32_t viewport = memory.read(r + kViewport, 4);
    memory.write(r + kViewportChangedBytes + kViewportStride * viewport, 1, 1);
    host_call(host, memory, render::kViewportChanged, viewport);
    host_call(host, memory, render::kDisplayTiming, 0, 1, (flags & 2) != 0 ? 3 : 2, 1);
    if ((flags & 4) != 0) host_call(host, memory, render::kDisplayTiming, 0, 0, 80, 1);
    host_call(host, memory, render::kCacheFlush, 0);
    for (std::uint32_t poll = 0;; ++poll) {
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
    const std::uint32_t scratch = (r + 0xFA0) & ~15u;
    for (std::uint32_t k = 0; k < 4; ++k) memory.write(scratch + 4 * k, 4, 0);

    // 7. Display mode, draw buffer, axis matrix, buffer layout.
    choose_display_mode(memory, r);
    setup_draw_buffer(memory, r);
    for (std::uint32_t k = 0; k < 16; ++k) memory.write(r + kAxisMatrix + 4 * k, 4, 0);
    for (std::uint32_t at : {0x00u, 0x18u, 0x24u, 0x3Cu})
        memory.write(r + kAxisMatrix + at, 4, kOne);
    layout_frame_buffers(memory, r);

    // 8, 9. Packet state and listener list.
    std::uint32_t state = allocate(memory, host, 1172, 331);
    if (state != 0) {
        state = host_call(host, memory, render::kPacketStateInit, state,
                          memory.read(r + kTexturePage, 4), 2048);
    }
    memory.write(r + kPacketState, 4, state);
    const std::uint32_t listeners = allocate(memory, host, 20, 333);
    if (listeners != 0) {
        memory.write(listeners + 0x10, 4, render::kListenerTable);
        memory.write(listeners + 0x00, 4, 0);
        memory.write(listeners + 0x04, 4, listeners + 4);
        memory.write(listeners + 0x08, 4, listeners + 4);
        memory.write(listeners + 0x0C, 1, 0);
    }
    memory.write(r + kListeners, 4, listeners);

    // 10. Render targets.
    if ((flags & 8) == 0) {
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
    memory.write(
        r + kSlotWords, 4,
        allocate(memory, host, static_cast<std::uint32_t>(read_int(memory, r + kSlots)) * 4, 464));
    memory.write(r + kCurrentHalf, 4, 0);
    memory.write(r + kPeak0, 4, 0);
    memory.write(r + kPeak1, 4, 0);
    reset_frame_counters(memory, r);
    reset_frame_counters(memory, r);
    copy_blend_preset();
    memory.write(r + kClearColour, 4, 0);
    memory.write(r + kClearColour + 4, 4, kOne);
    memory.write(r + kFrameSeconds, 4, 0);

    // 13. Start the display.
    if ((flags & 8) != 0) return;
    host_call(host, memory, render::kDisplayStart, r, 0, 0, 0, 128);
    memory.write(render::kVectorInterface0Errors, 4, 6);
    memory.write(render::kVectorInterface1Errors, 4, 6);
}

}  // namespace tovik
