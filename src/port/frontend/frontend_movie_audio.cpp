/*
 * Gathers how much movie audio was decoded and submitted, then formats it as one log line. The
 * window is filled by add_pcm and add_submit while the movie runs. movie_audio_report then prefers
 * a stage's counters where one was used, and adds the change in the device counters since the
 * window's snapshot.
 */
#include "frontend_movie_audio.h"

#include <algorithm>
#include <cstdio>

namespace tovik {

namespace {

// Turns frame counts into milliseconds for the report: 1024 frames are about 21.3 ms.
constexpr double kOutputRate = 48000.0;

std::string fixed_decimals(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The output's counters only grow, but a device rebuilt under the window
// starts again from zero; the growth is then what the new one counted.
std::uint64_t growth(std::uint64_t now, std::uint64_t then) { return now >= then ? now - then : now; }

}  // namespace

// Two interleaved samples make one stereo frame, so 2048 samples count as 1024 frames. The call is
// counted even when it brings no samples.
void MovieAudioWindow::add_pcm(std::uint64_t samples) {
    ++pcm_calls;
    pcm_frames += samples / 2;
    largest_chunk = std::max(largest_chunk, samples / 2);
}

// queued_after is a count of frames, since the report divides its peak by the output rate.
void MovieAudioWindow::add_submit(double ms, std::uint64_t queued_after) {
    ++submit_calls;
    submit_total_ms += ms;
    submit_max_ms = std::max(submit_max_ms, ms);
    queue_peak = std::max(queue_peak, queued_after);
}

std::string movie_audio_report(const MovieAudioWindow& window, std::int64_t n,
                               const std::optional<movie::MovieAudioStageStats>& stage,
                               const std::optional<audio::DeviceStats>& now) {
    // Works on a copy, so stage figures can replace the window's without changing the caller's
    // record.
    MovieAudioWindow w = window;
    std::uint64_t skipped = 0;
    std::uint64_t priming = 0;
    if (stage) {
        w.pcm_calls = stage->push_calls;
        w.pcm_frames = stage->pushed_frames;
        w.submit_calls = stage->submit_calls;
        w.largest_chunk = stage->largest_push;
        w.submit_total_ms = stage->submit_time_total;
        w.submit_max_ms = stage->submit_time_max;
        // The queue peak is merged and not replaced: the larger of the two observations is kept.
        w.queue_peak = std::max(w.queue_peak, stage->device_queue_peak);
        skipped = stage->skipped_frames;
        priming = stage->priming_frames;
    }
    std::string line = "Front end: movie audio (port-only A/B) " + w.name + " frames " + std::to_string(w.opened) +
                       ".." + std::to_string(n) + ": PCM " + std::to_string(w.pcm_frames) + " frames in " +
                       std::to_string(w.pcm_calls) + " calls, max chunk " + std::to_string(w.largest_chunk) +
                       " frames (" + fixed_decimals(double(w.largest_chunk) * 1000.0 / kOutputRate, 1) + " ms)";
    line += "; submit " + std::to_string(w.submit_calls) + " calls, " + fixed_decimals(w.submit_total_ms, 2) +
            " ms total, " + fixed_decimals(w.submit_max_ms, 2) + " ms max";
    if (skipped != 0) line += "; skipped movie PCM " + std::to_string(skipped) + " frames";
    if (priming != 0) line += "; short-clip priming silence " + std::to_string(priming) + " frames";
    // Differences need both ends, a snapshot from the start and statistics from now. Lacking
    // either, the line says so instead of printing zeros.
    if (now && w.snapshot_valid) {
        const audio::DeviceStats& then = w.snapshot;
        // An underrun count going from 7 to 10 prints +3. If it reads 2 now, the counter began
        // again and the line prints +2.
        line += "; device underruns +" + std::to_string(growth(now->underruns, then.underruns)) + ", silent +" +
                std::to_string(growth(now->silence_frames, then.silence_frames)) + " frames, dropped +" +
                std::to_string(growth(now->frames_dropped, then.frames_dropped)) + " frames, losses +" +
                std::to_string(growth(now->losses, then.losses)) + ", queue peak " +
                fixed_decimals(double(w.queue_peak) * 1000.0 / kOutputRate, 1) + " ms";
        // Muting at either end is mentioned. A mute that began and ended between the two readings
        // does not show.
        if (then.silenced || now->silenced) line += ", background muted during report";
    } else {
        line += "; no output device stats";
    }
    return line;
}

}  // namespace tovik
