#pragma once
// The services the console's main loop gave the front end's top-level flow.
// The front-end session implements them; the flow calls them from inside its
// per-frame step. Slot order is the console's (slot 0 is the destructor), so
// an operation keeps its place even where the host only notes it.

#include <array>
#include <cstdint>
#include <string>

namespace tovik {

struct GameFlowState;

// What the flow hands set_video_mode: width, height, two depths, the video
// flags and two timing words, as the console's video call took them.
struct GameFlowVideoRequest {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t colour_bits = 0;
    std::int32_t depth_bits = 0;
    std::int32_t flags = 0;
    std::int32_t word6 = 0;
    std::int32_t word7 = 0;
};

// The heap cell a playing movie is known by: byte 0 set forbids skipping,
// byte 1 set asks the host to stop the movie.
using GameFlowMovieCell = std::array<std::uint8_t, 2>;

class GameFlowHost {
public:
    static constexpr std::size_t kSlotCount = 35;

    virtual ~GameFlowHost() = default;
    virtual void routine_001694b0() = 0;                                         // 1: flow boot
    virtual void set_video_mode(const GameFlowVideoRequest& mode) = 0;          // 2
    virtual void routine_00165950() = 0;                                         // 3: video mode applied
    virtual void init_canvas_and_fonts(std::int32_t colour_table) = 0;           // 4
    virtual void show_splash(std::int32_t show) = 0;                             // 5
    virtual void splash_step(const std::string& screen) = 0;                     // 6
    virtual void boot_init() = 0;                                                // 7
    virtual std::int32_t enter_front_end() = 0;                                  // 8: returns the field rate
    virtual void front_end_frame() = 0;                                          // 9
    virtual void mark_gui_stepped() = 0;                                         // 10
    virtual void routine_0037e320() = 0;                                         // 11: flow idle
    virtual void clear_schedules() = 0;                                          // 12
    virtual void unload_level() = 0;                                             // 13
    virtual void routine_003c8c70() = 0;                                         // 14: level prepare
    virtual void routine_003f9470() = 0;                                         // 15: level begin
    virtual void routine_002ca580() = 0;                                         // 16: final step
    virtual void routine_002c9420() = 0;                                         // 17: pad check
    virtual void leave_front_end(std::int32_t mode) = 0;                         // 18
    virtual bool loading_screen_done() = 0;                                      // 19
    virtual void reset_pads() = 0;                                               // 20
    virtual float frame_seconds() = 0;                                           // 21
    virtual bool movie_step(GameFlowMovieCell* movie) = 0;                       // 22
    virtual void no_op_23() = 0;                                                 // 23: movie sound pause
    virtual void no_op_24() = 0;                                                 // 24: movie sound resume
    virtual void release_movie() = 0;                                            // 25
    virtual void note_heap(std::int32_t n) = 0;                                  // 26
    virtual void end_movie(std::int32_t volume) = 0;                             // 27
    virtual void play_movie(GameFlowState& flow, const std::string& name) = 0;   // 28
    virtual void set_level_state(std::int32_t level, std::int32_t field, std::int32_t value) = 0;  // 29
    virtual std::int32_t level_state(std::int32_t level, std::int32_t field, std::int32_t a,
                                     std::int32_t b) = 0;                        // 30
    virtual std::int32_t demo_count_1302f0() = 0;                                // 31
    virtual std::uint16_t timer_word() = 0;                                      // 32: random word
    virtual bool always_true() = 0;                                              // 33: queue ready
    virtual void no_op_34() = 0;                                                 // 34: queue done
};

}  // namespace tovik
