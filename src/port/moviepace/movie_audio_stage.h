#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio_device.h"
#include "movie_frame.h"

namespace tovik::movie {

// What the stage needs of its output: the audio device, or a fake in tests.
class MovieAudioOutput {
public:
    struct Stats {
        uint64_t accepted = 0;  // frames taken into the output, ever
        uint64_t dropped = 0;   // frames that found no room, ever
        uint64_t queued = 0;    // frames held and not yet played
        bool failed = false;
    };
    virtual ~MovieAudioOutput() = default;
    virtual double latency() = 0;  // seconds
    virtual Stats stats() = 0;
    virtual void submit(const std::vector<int16_t>& samples) = 0;
};

// The statistics snapshot of a stage.
struct MovieAudioStageStats {
    uint64_t push_calls = 0;
    uint64_t pushed_frames = 0;
    uint64_t submit_calls = 0;
    uint64_t submitted_frames = 0;
    uint64_t priming_frames = 0;
    uint64_t skipped_frames = 0;
    uint64_t largest_push = 0;
    uint64_t device_queue_peak = 0;
    double submit_time_total = 0.0;  // milliseconds
    double submit_time_max = 0.0;
};

// Feeds a movie's 48 kHz stereo sound to the output from its own thread, in
// pieces of at most 512 frames, keeping the output just above its latency,
// and measures how much of the sound has been played.
class MovieAudioStage : public MovieAudioSink {
public:
    explicit MovieAudioStage(audio::Device& device);
    // The output must outlive the stage.
    explicit MovieAudioStage(MovieAudioOutput& output);
    ~MovieAudioStage() override;
    MovieAudioStage(const MovieAudioStage&) = delete;
    MovieAudioStage& operator=(const MovieAudioStage&) = delete;

    void push_samples(std::vector<int16_t>&& samples) override;
    void start() override;
    void finish() override;
    uint64_t queued_frames() override;
    uint64_t played_frames() override;
    bool started() override;
    bool drained() override;
    bool failed() override;

    // Stops the thread and throws away what was not submitted.
    void stop();
    MovieAudioStageStats stats();
    void set_paused(bool paused);

private:
    void run();
    void discard_queue();

    std::unique_ptr<MovieAudioOutput> owned_output_;
    MovieAudioOutput& output_;
    std::mutex mutex_;
    std::vector<int16_t> queue_;
    size_t read_offset_ = 0;
    MovieAudioStageStats counters_;
    uint64_t base_accepted_ = ~uint64_t(0);
    bool failed_ = false;
    bool finished_ = false;
    std::atomic<bool> started_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> paused_{false};
    std::thread thread_;
};

}  // namespace tovik::movie
