#pragma once
// Console addresses of the renderer: its object, the tables it reads, the
// routines this area runs natively and the console services they call.

#include <cstdint>

namespace tovik::render {

// The renderer object the game's video code keeps.
inline constexpr std::uint32_t kRenderer = 0x5381F0;
// Display modes: six (width, height) float pairs, largest first.
inline constexpr std::uint32_t kDisplayModes = 0x4BC1D0;
inline constexpr std::uint32_t kDisplayModeCount = 6;
// Blend presets, 8 bytes each.
inline constexpr std::uint32_t kBlendPresets = 0x4BC1B0;
// The renderer's allocation tag (a source-file name in console memory).
inline constexpr std::uint32_t kRendererTag = 0x4BC200;
// Names of the render-target textures.
inline constexpr std::uint32_t kRenderTargetNames = 0x4BC208;
inline constexpr std::uint32_t kScreenTargetName = 0x4BC258;
// The listener list's table.
inline constexpr std::uint32_t kListenerTable = 0x4E00A8;

// Display and interface registers (plain words of the image).
inline constexpr std::uint32_t kRqCsr = 0x12001000;
inline constexpr std::uint32_t kRqCsrHigh = 0x12001004;
inline constexpr std::uint32_t kVectorInterface0Errors = 0x10003820;
inline constexpr std::uint32_t kVectorInterface1Errors = 0x10003C20;

// Routines this area runs natively.
inline constexpr std::uint32_t kInitRenderer = 0x37E780;  // (renderer, width, height, ...)
inline constexpr std::uint32_t kVideoFrame = 0x37A9F0;    // (renderer), once a displayed frame
inline constexpr std::uint32_t kPumpDeferredFrees = 0x36C960;
inline constexpr std::uint32_t kChooseDisplayMode = 0x37F740;
inline constexpr std::uint32_t kZeroFill = 0x1260F0;
// The corona routine (projection, probe, reduction and elements).
inline constexpr std::uint32_t kDrawCoronas = 0x3781B0;
// The loading screen: its loader and its frame.
inline constexpr std::uint32_t kLoadingScreenLoad = 0x241B70;
inline constexpr std::uint32_t kLoadingFrame = 0x166850;
// The HUD's IE screen draw the loading frame draws its screen with.
inline constexpr std::uint32_t kHudScreenDraw = 0x3E7670;

// Console services the renderer initialisation calls, named by how it uses
// them.
inline constexpr std::uint32_t kRendererTeardown = 0x37E320;
inline constexpr std::uint32_t kViewportChanged = 0x102A28;  // (viewport)
inline constexpr std::uint32_t kDisplayTiming = 0x102888;    // four words
inline constexpr std::uint32_t kCacheFlush = 0x10D3E0;       // (0)
inline constexpr std::uint32_t kDisplayReady = 0x103710;     // (0), polled until non-zero
inline constexpr std::uint32_t kDisplaySync = 0x1037A8;      // (0, 0)
inline constexpr std::uint32_t kPacketStateInit = 0x3831D0;  // (block, texture base, 2048)
inline constexpr std::uint32_t kRenderTargetTexture = 0x3BB1C0;
inline constexpr std::uint32_t kDisplayStart = 0x379FE0;  // (renderer, 0, 0, 0, 128)

}  // namespace tovik::render
