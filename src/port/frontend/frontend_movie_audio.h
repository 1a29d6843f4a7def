#pragma once
// The movie-audio statistics of one movie as the front end fed it: what the
// frames took from the movie, what they submitted and how the output's
// counters moved meanwhile, reported in one line when the movie ends. A movie
// played through a paced stage reports the stage's own counters instead.

#include <cstdint>
#include <optional>
#include <string>

#include "audio_device.h"
#include "movie_audio_stage.h"

namespace tovik {

struct MovieAudioWindow {
    std::string name;  // empty: no window is open
    std::int64_t opened = 0;
    std::uint64_t pcm_calls = 0;
    std::uint64_t pcm_frames = 0;
    std::uint64_t submit_calls = 0;
    std::uint64_t largest_chunk = 0;
    std::uint64_t queue_peak = 0;
    double submit_total_ms = 0.0;
    double submit_max_ms = 0.0;
    audio::DeviceStats snapshot;
    bool snapshot_valid = false;

    bool open() const { return !name.empty(); }
    // A chunk of interleaved stereo samples the frame took from the movie.
    void add_pcm(std::uint64_t samples);
    void add_submit(double ms, std::uint64_t queued_after);
};

// The report line without its line end. `stage` replaces the window's own
// counts when the movie went through a stage; `now` is the output's present
// statistics, none without an output.
std::string movie_audio_report(const MovieAudioWindow& window, std::int64_t n,
                               const std::optional<movie::MovieAudioStageStats>& stage,
                               const std::optional<audio::DeviceStats>& now);

}  // namespace tovik
