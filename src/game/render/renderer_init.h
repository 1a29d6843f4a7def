#pragma once
// The console's renderer initialisation (0037e780) and video frame
// (0037a9f0) over a console memory
// image: it fills the renderer object's fields, lays out the frame and depth
// buffers, allocates and formats the packet buffers and resets the frame
// counters, leaving the memory as the console code would. It talks to no
// hardware; every console service it needs (allocator, interrupt lock,
// display set-up) is called through the host by console address.

#include <cstdint>

#include "console_divide.h"

namespace tovik {

class LevelLoadHost;
class LevelLoadMemory;

// `renderer` is the object's console address; `capacity` (-1: 3500) is the
// packet capacity in 16-byte units and `slots` (-1: 350) the number of
// per-frame slots. Flags: bit 0 half-height fields, bit 1 the 50-field
// timing, bit 2 progressive, bit 3 no display.
void init_renderer(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t renderer,
                   std::int32_t width, std::int32_t height, std::int32_t colour_bits,
                   std::int32_t depth_bits, std::uint32_t flags, std::int32_t capacity,
                   std::int32_t slots);

// Picks the smallest display mode of the table at 004bc1d0 that holds the
// display size and writes the screen fields (mode size and aspect, screen
// scales and offsets).
void choose_display_mode(LevelLoadMemory& memory, std::uint32_t renderer);

// The frame and depth buffer register values of the buffer being drawn and
// the drawing offsets; run at initialisation and every frame.
void setup_draw_buffer(LevelLoadMemory& memory, std::uint32_t renderer);

// The first pages of the two frame buffers, the depth buffer and the free
// texture memory.
void layout_frame_buffers(LevelLoadMemory& memory, std::uint32_t renderer);

// Takes the peaks of the usage counters, switches the packet half, restarts
// its write cursors and clears the per-frame counters and slots.
void reset_frame_counters(LevelLoadMemory& memory, std::uint32_t renderer);

// Writes `count` zero bytes one by one; more than 0x02000000 bytes fails.
void zero_fill(LevelLoadMemory& memory, std::uint32_t address, std::uint32_t count);

// The rate the video object reports for a frame of `ticks` timer-1 ticks
// (576000 a second).
float video_frame_rate(std::int32_t ticks);

// 0037a9f0, once per displayed frame: finishes and sends the frame's packets,
// swaps the packet lists, pumps the deferred frees, steps the release list,
// measures the frame against the limiter, flips the display and starts the
// next frame. Where the console would wait on hardware that a memory image
// never changes, it fails naming the register that "stays busy in static
// memory" or the timer that "never advances".
void video_frame(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t renderer);

// 0036c960: frees the queued blocks at 00533890 to their heap pools.
void pump_deferred_frees(LevelLoadMemory& memory, LevelLoadHost& host);

// The frame's pieces, run by the video frame and the movie player's host.
void advance_video_timer(LevelLoadMemory& memory);
void send_packet_list(LevelLoadMemory& memory, LevelLoadHost& host);
void set_display(LevelLoadMemory& memory, std::uint32_t renderer);
void set_display_blended(LevelLoadMemory& memory, std::uint32_t renderer);

}  // namespace tovik
