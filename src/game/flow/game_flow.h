#pragma once
// The front end's top-level flow, stepped once a front-end frame: the intro,
// the splash and boot steps, the front end itself, the start and end of a
// level with their movies, the attract loop of demo movies and the movie
// lists a GUI screen asks for. The host plays the movies and does each step's
// work; the flow decides what comes next.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game_flow_host.h"

namespace tovik {

// The flow record the front end keeps between frames.
struct GameFlowState {
    static constexpr std::size_t kQueueSize = 16;

    std::uint8_t state = 9;  // 9 at boot, 14 when a level is handed to play
    std::uint8_t previous = 0;
    std::uint8_t movies_enabled = 1;
    std::uint8_t splash = 1;
    std::uint8_t entry = 0;
    GameFlowMovieCell* movie = nullptr;  // the playing movie's cell; null while none plays
    std::array<std::string, kQueueSize> queue;
    std::int32_t play_index = 0;
    std::int32_t queued = 0;
    std::uint8_t queue_active = 0;
    std::string level_name;
    std::uint8_t armed = 0;
    std::int32_t end_movie_word = 0;
    std::int32_t last_demo = -1;
    std::uint8_t sound_guard = 0;
    std::int32_t demo_base = 0;
    float video_scale = 0.0F;
    std::int32_t video_level = 0;
    std::int32_t video_word = 0;
    std::uint8_t level_start1 = 0;
    std::uint8_t level_start2 = 0;
    std::uint8_t level_start3 = 0;
    // Kept for the host: the channel-2 volume saved while a movie plays, the
    // offset added to the low timer word, the field rate and the resume word.
    std::int32_t saved_volume = 0;
    std::int32_t timer_offset = 0;
    std::int32_t field_rate = 0;
    std::uint16_t resume_word = 0;
};

// What the front end sets for the flow to read.
struct GameFlowInputs {
    std::uint8_t entry = 0;                  // set by the boot step
    std::array<std::uint8_t, 5> requests{};  // R1 to R5
    std::vector<std::string> movie_list;     // the GUI's movie list, names without extension
    std::int32_t queue_count = 0;            // how many of its names to queue
    std::int32_t level_index = -1;           // -1: none
};

struct GameFlowVideo {
    std::uint8_t flags = 0;
    std::int32_t width = 640;
    std::int32_t height = 448;
    std::int32_t word = 30;
};

inline constexpr std::uint16_t kGameFlowCross = 0x0040;

void game_flow_step(GameFlowState& flow, GameFlowInputs& inputs, const GameFlowVideo& video,
                    GameFlowHost& host, std::uint16_t pad);
void level_movie_flow(GameFlowState& flow, GameFlowInputs& inputs, GameFlowHost& host);
void game_flow_queue_movie(GameFlowState& flow, GameFlowHost& host);
void game_flow_video_scale(GameFlowState& flow, const GameFlowVideo& video);

// The demo counter: the cached count unless it is -1; else, when searching is
// allowed, 1 (the intro) plus the number of consecutive DEMOnn.MVX movies the
// test finds; else 0. The result is cached.
std::int32_t count_demo_movies(std::int32_t& cache, bool search,
                               const std::function<bool(const std::string&)>& exists);

// Equality ignoring the case of A-Z; the console's compare took 7-bit text only.
bool game_flow_name_equals(std::string_view text, std::string_view name);

// "DEMO%2.2d.MVX".
std::string demo_movie_file(std::int32_t index);

// The movie player's per-frame control over its three state bytes (a: skip
// forbidden, b: stop requested, c: stopped). Result bits below.
inline constexpr std::uint32_t kMovieKeepPlaying = 0x1;
inline constexpr std::uint32_t kMovieAdvance = 0x100;
inline constexpr std::uint32_t kMovieStop = 0x10000;
inline constexpr std::uint32_t kMovieRequestTaken = 0x1000000;
std::uint32_t movie_control_step(std::uint8_t& a, std::uint8_t& b, std::uint8_t& c, bool ended);

}  // namespace tovik
