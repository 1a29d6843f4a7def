/*
 * Runs a state machine that one call to game_flow_step moves on: the blocks for states 1 to 4
 * stand in order, so a call can pass through several, and the last part starts a movie (states 7
 * to 12) or tends the running one (13). level_movie_flow chooses a movie or fills the queue, and
 * game_flow_queue_movie ends a finished movie and starts the next name. The previous field carries
 * the state a movie was started from, which decides where state 13 leads. The pointer flow.movie
 * is only read and cleared here, so the host has to set it.
 */
#include "game_flow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace tovik {

namespace {

constexpr const char* kMovieExtension = ".MVX";

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// The queue and movie-end calls run between the host's sound pause and
// resume when the flow asks for it.
template <typename Call>
void guarded(const GameFlowState& flow, GameFlowHost& host, Call&& call) {
    if (flow.sound_guard) host.no_op_23();
    call();
    if (flow.sound_guard) host.no_op_24();
}

// Appends to an active queue and resets an idle one first; a count of 0 leaves it idle. Names past
// the sixteenth are dropped without an error, though each must still exist in the list. Names
// before a failing one stay queued.
void queue_gui_list(GameFlowState& flow, const GameFlowInputs& inputs, GameFlowHost& host) {
    for (std::int32_t k = 0; k < inputs.queue_count; ++k) {
        if (static_cast<std::size_t>(k) >= inputs.movie_list.size())
            fail("Game flow: a GUI movie-list name is missing");
        const std::string name = inputs.movie_list[static_cast<std::size_t>(k)] + kMovieExtension;
        if (!flow.queue_active) {
            bool ready = false;
            guarded(flow, host, [&] { ready = host.always_true(); });
            if (!ready) fail("Game flow 001303f0: a failed queue allocation (null G+ac) is not hosted");
            for (auto& entry : flow.queue) entry.clear();
            flow.play_index = 0;
            flow.queued = 0;
            flow.queue_active = 1;
        }
        if (flow.queued < 0) fail("Game flow 001303f0: a negative queue count is not hosted");
        if (flow.queued < static_cast<std::int32_t>(GameFlowState::kQueueSize)) {
            // The limit counts the extension: 127 characters and a closing zero fill 0x80 bytes,
            // so a list name may have 123.
            if (name.size() >= 128) fail("Game flow 001303f0: an unterminated 0x80-byte entry is not hosted");
            flow.queue[static_cast<std::size_t>(flow.queued)] = name;
            ++flow.queued;
        }
    }
}

}  // namespace

std::string demo_movie_file(std::int32_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "DEMO%2.2d.MVX", index);
    return name;
}

bool game_flow_name_equals(std::string_view text, std::string_view name) {
    auto fold = [](unsigned char c) {
        if (c >= 0x80) fail("Game flow 00128e80: a byte >= 0x80 is not hosted");
        return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
    };
    const std::size_t common = std::min(text.size(), name.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (fold(static_cast<unsigned char>(text[i])) != fold(static_cast<unsigned char>(name[i])))
            return false;
    }
    return text.size() == name.size();
}

// A 0 stored while search is off is kept too, so a later call with search on still answers 0 until
// the caller resets the cache to -1. With DEMO01 and DEMO02 present the answer is 3.
std::int32_t count_demo_movies(std::int32_t& cache, bool search,
                               const std::function<bool(const std::string&)>& exists) {
    if (cache != -1) return cache;
    if (!search) return cache = 0;
    std::int32_t found = 0;
    while (exists && exists(demo_movie_file(found + 1))) ++found;
    return cache = found + 1;
}

void game_flow_video_scale(GameFlowState& flow, const GameFlowVideo& video) {
    flow.video_word = video.word;
    const float product = flow.video_scale * 191.25F;
    // Converting a float outside the int32 range is undefined in C++, so it is refused first;
    // -2147483648 itself still fits.
    if (std::isnan(product) || product >= 2147483648.0F || product < -2147483648.0F)
        fail("Game flow: a video scale outside the cvt.w.s range is not hosted");
    // The fraction is cut and the low byte kept: a scale of 1 gives 191, a scale of 2 gives 382
    // and so 126.
    flow.video_level = static_cast<std::int32_t>(product) & 0xFF;
}

// A running frame returns 0x101. With ended set, a clear a latches c and returns 0x10000, while a
// set a returns 0x1 and holds. A request on a running frame returns 0x1010101 and clears b and c,
// so it does not latch; once c is set, every call returns 0.
std::uint32_t movie_control_step(std::uint8_t& a, std::uint8_t& b, std::uint8_t& c, bool ended) {
    if (c) return 0;
    if (b) c = 1;
    if (ended && !a) c = 1;
    const std::uint32_t advance = ended ? 0 : kMovieAdvance;
    if (!b) return (c ? 0 : kMovieKeepPlaying) | advance | (c ? kMovieStop : 0);
    b = 0;
    c = 0;
    return kMovieKeepPlaying | advance | kMovieStop | kMovieRequestTaken;
}

// With movies disabled nothing here runs, not even the level records of state 12; the caller moves
// on to state 13 all the same.
void level_movie_flow(GameFlowState& flow, GameFlowInputs& inputs, GameFlowHost& host) {
    if (!flow.movies_enabled) return;
    switch (flow.state) {
    case 7: {
        const std::int32_t count = host.demo_count_1302f0();
        if (count < 1) fail("Game flow 001301d0: a DEMOnn count <= 0 (div) is not hosted");
        const std::uint32_t random = static_cast<std::uint32_t>(host.timer_word()) +
                                     static_cast<std::uint32_t>(flow.demo_base);
        std::int32_t pick = static_cast<std::int32_t>(random % static_cast<std::uint32_t>(count));
        // Avoids the same pick twice running: with count 3 and last pick 2, another 2 becomes 0,
        // the intro.
        if (pick == flow.last_demo && count >= 2) pick = (pick + 1) % count;
        flow.last_demo = pick;
        host.play_movie(flow, pick == 0 ? std::string("INTRO.MVX") : demo_movie_file(pick));
        break;
    }
    case 8:
        queue_gui_list(flow, inputs, host);
        break;
    case 9:
        host.play_movie(flow, "INTRO.MVX");
        break;
    case 11:
        host.play_movie(flow, flow.level_name + "_SOL" + kMovieExtension);
        break;
    case 12: {
        if (inputs.level_index != -1 && inputs.level_index != 17) {
            host.set_level_state(inputs.level_index + 1, 6, 2);
            host.level_state(inputs.level_index + 1, 5, 1, 1);
        }
        const bool ukraine = game_flow_name_equals(flow.level_name, "UKRAINE");
        host.routine_002ca580();
        // The caller copies state into previous afterwards, so a level end is recorded as 8, not
        // 12.
        flow.previous = 12;
        flow.state = 8;
        if (ukraine)
            queue_gui_list(flow, inputs, host);
        else
            host.play_movie(flow, flow.level_name + "_EOL" + kMovieExtension);
        break;
    }
    default:
        break;
    }
}

// One call can both end a movie and start the next queued one, as the second half runs once
// flow.movie is null. With two names queued, two calls play entries 0 and 1, and a later one finds
// play_index equal to queued and closes the queue.
void game_flow_queue_movie(GameFlowState& flow, GameFlowHost& host) {
    if (flow.movie) {
        host.frame_seconds();
        if (!host.movie_step(flow.movie)) {
            guarded(flow, host, [&] { host.release_movie(); });
            flow.movie = nullptr;
            host.note_heap(1);
            host.end_movie(flow.end_movie_word);
        }
    }
    if (flow.movie || !flow.queue_active) return;
    if (flow.play_index != flow.queued) {
        const std::int32_t old = flow.play_index;
        flow.play_index = old + 1;
        if (flow.queued < flow.play_index)
            fail("Game flow 0012fd60: a queue index past the count (null name) is not hosted");
        if (old < 0 || old > 15) fail("Game flow 0012fd60: a queue index outside the 16 entries is not hosted");
        host.play_movie(flow, flow.queue[static_cast<std::size_t>(old)]);
        return;
    }
    guarded(flow, host, [&] { host.no_op_34(); });
    for (auto& entry : flow.queue) entry.clear();
    flow.queue_active = 0;
}

void game_flow_step(GameFlowState& flow, GameFlowInputs& inputs, const GameFlowVideo& video,
                    GameFlowHost& host, std::uint16_t pad) {
    // A state set in one block is tested by the next in the same call: 1 becomes 2, and with
    // neither splash nor entry 2 becomes 11, whose movie starts before the call returns.
    if (flow.state == 1) {
        host.routine_001694b0();
        host.set_video_mode({video.width, video.height, 32, 16, video.flags, 4000, 500});
        game_flow_video_scale(flow, video);
        host.routine_00165950();
        if (flow.splash) {
            host.init_canvas_and_fonts(0);
            host.show_splash(1);
        } else {
            host.splash_step("splash");
        }
        host.boot_init();
        if (flow.entry) {
            inputs.entry = 1;
            host.enter_front_end();
        } else if (flow.splash) {
            host.enter_front_end();
        }
        flow.state = 2;
    }
    if (flow.state == 2) {
        if (flow.splash || flow.entry) {
            host.front_end_frame();
            host.mark_gui_stepped();
        } else {
            host.leave_front_end(0);
            flow.state = 11;
        }
    }
    if (flow.state == 3) {
        host.clear_schedules();
        if (flow.splash) host.unload_level();
        host.routine_003c8c70();
        host.routine_003f9470();
        const auto& r = inputs.requests;
        if (r[4]) {
            if (r[0]) {
                flow.level_start1 = 1;
                if (r[1] && !r[2]) {
                    flow.level_start3 = 1;
                    flow.state = 5;
                } else {
                    flow.state = 14;
                }
            } else {
                flow.level_start1 = 0;
                flow.level_start2 = 0;
                flow.state = r[3] ? 14 : 11;
            }
        }
    } else {
        host.routine_0037e320();
    }
    if (flow.state == 4) {
        if (inputs.movie_list.empty()) fail("Game flow: a GUI movie-list name is missing");
        std::uint8_t next = 8;
        if (game_flow_name_equals(inputs.movie_list.front(), "IDLE")) {
            next = 7;
        } else if (game_flow_name_equals(inputs.movie_list.front(), "FINAL")) {
            host.routine_002ca580();
        }
        host.routine_002c9420();
        flow.state = next;
    }
    // A button held when the movie starts must be released first: armed stays 0 until a step sees
    // it up, and only a later press asks for a stop.
    const std::uint8_t armed_value = (pad & kGameFlowCross) ? 0 : 1;
    if (flow.state >= 7 && flow.state <= 12) {
        if (flow.state == 9) {
            while (!host.loading_screen_done()) {
            }
            host.show_splash(0);
        }
        std::int32_t flags = video.flags | 0x8;
        if (!(video.flags & 0x4)) flags |= 0x1;
        host.set_video_mode({video.width, video.height, 32, 0, flags, -1, -1});
        game_flow_video_scale(flow, video);
        host.routine_00165950();
        flow.armed = armed_value;
        level_movie_flow(flow, inputs, host);
        flow.previous = flow.state;
        flow.state = 13;
    } else if (flow.state == 13) {
        if (flow.movie) {
            if (!flow.armed) flow.armed = armed_value;
            if (flow.armed && (pad & kGameFlowCross)) {
                // Set before game_flow_queue_movie so that this step's movie_step already sees the
                // request.
                if (!(*flow.movie)[0]) (*flow.movie)[1] = 1;
                host.reset_pads();
            }
        }
        game_flow_queue_movie(flow, host);
        if (!flow.movie) {
            switch (flow.previous) {
            case 7: case 8: case 9: case 12: flow.state = 1; break;
            case 10: flow.state = 2; break;
            default: flow.state = 14; break;
            }
            flow.previous = 13;
            host.leave_front_end(0);
        }
    }
}

}  // namespace tovik
