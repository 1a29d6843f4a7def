// The movie audio stage against a fake output the test drives: what it
// submits and when, its padding, pausing, stopping and failure, and the
// audio clock it derives.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "eventually.h"
#include "movie_audio_stage.h"

namespace {

using namespace tovik::movie;

// An output that accepts whatever fits and plays only when the test says.
class FakeOutput : public MovieAudioOutput {
public:
    explicit FakeOutput(double latency = 0.1) : latency_(latency) {}
    double latency() override { return latency_; }
    Stats stats() override {
        std::lock_guard lock(mutex_);
        ++stats_calls_;
        changed_.notify_all();
        return stats_;
    }
    void submit(const std::vector<int16_t>& samples) override {
        std::lock_guard lock(mutex_);
        const uint64_t frames = samples.size() / 2;
        largest_ = std::max(largest_, frames);
        if (throw_) {
            throw std::runtime_error("submit failed");
        }
        if (drop_) {
            stats_.dropped += frames;
            return;
        }
        stats_.accepted += frames;
        stats_.queued += frames;
        ++submits_;
        changed_.notify_all();
    }
    // Plays up to `frames` of what is queued.
    void play(uint64_t frames) {
        std::lock_guard lock(mutex_);
        stats_.queued -= std::min(frames, stats_.queued);
    }
    void set(const std::function<void(Stats&)>& change) {
        std::lock_guard lock(mutex_);
        change(stats_);
    }
    void drop_submissions() {
        std::lock_guard lock(mutex_);
        drop_ = true;
    }
    void throw_on_submit() {
        std::lock_guard lock(mutex_);
        throw_ = true;
    }
    // Waits until the stage's thread has read the stats a few more times.
    bool wait_for_reads(uint64_t reads) {
        std::unique_lock lock(mutex_);
        const uint64_t target = stats_calls_ + reads;
        return changed_.wait_for(lock, tovik::test::kGenerousDeadline,
                                 [&] { return stats_calls_ >= target; });
    }
    uint64_t largest() {
        std::lock_guard lock(mutex_);
        return largest_;
    }
    // Waits (with a generous bound) until the condition holds on the stats.
    bool wait_for(const std::function<bool(const Stats&)>& condition) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, tovik::test::kGenerousDeadline,
                                 [&] { return condition(stats_); });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    double latency_;
    Stats stats_;
    uint64_t largest_ = 0;
    uint64_t submits_ = 0;
    uint64_t stats_calls_ = 0;
    bool drop_ = false;
    bool throw_ = false;
};

// The stage's own state has no notification: it is polled.
using tovik::test::eventually;

std::vector<int16_t> frames_of(size_t frames, int16_t value = 100) {
    return std::vector<int16_t>(frames * 2, value);
}

TEST(MovieAudioStage, PadsShortClipsUpToThePriming) {
    struct Case {
        size_t pushed;
        uint64_t priming;
    };
    for (const Case& c :
         {Case{2400, 2912}, Case{24000, 0}, Case{0, 0}, Case{5311, 1}, Case{5312, 0}}) {
        FakeOutput output(0.1);
        MovieAudioStage stage(output);
        if (c.pushed > 0) {
            stage.push_samples(frames_of(c.pushed));
        }
        stage.finish();
        stage.finish();
        EXPECT_EQ(stage.stats().priming_frames, c.priming) << c.pushed;
        EXPECT_EQ(stage.queued_frames(), c.pushed + c.priming);
    }
}

TEST(MovieAudioStage, SubmitsInSmallPiecesOnlyOnceStartedAndNotPaused) {
    FakeOutput output(0.1);  // limit 4,800 + 512 frames
    MovieAudioStage stage(output);
    stage.push_samples(frames_of(20000));
    stage.push_samples({});
    // The stage's thread goes round a few times, and submits nothing.
    ASSERT_TRUE(output.wait_for_reads(3));
    EXPECT_EQ(stage.stats().submit_calls, 0u);
    EXPECT_FALSE(stage.started());
    EXPECT_EQ(stage.played_frames(), 0u);

    stage.start();
    ASSERT_TRUE(output.wait_for([](const auto& s) { return s.queued >= 5312; }));
    ASSERT_TRUE(eventually([&] { return stage.started(); }));
    ASSERT_TRUE(output.wait_for_reads(3));
    // Topped up only while below the limit: at most one piece beyond it.
    EXPECT_LT(output.stats().queued, 5312u + 512u);
    EXPECT_LE(output.largest(), 512u);
    EXPECT_EQ(stage.queued_frames(), 20000u);

    stage.set_paused(true);
    output.play(100000);
    // A submission begun before the pause is counted by the thread's second
    // look at the output; then it goes round with room to fill, and must not.
    ASSERT_TRUE(output.wait_for_reads(2));
    const uint64_t submitted = stage.stats().submitted_frames;
    ASSERT_TRUE(output.wait_for_reads(3));
    EXPECT_EQ(stage.stats().submitted_frames, submitted);
    stage.set_paused(false);

    stage.finish();
    while (!stage.drained()) {
        output.play(300);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const MovieAudioStageStats stats = stage.stats();
    EXPECT_EQ(stats.submitted_frames, 20000u);
    EXPECT_EQ(stats.push_calls, 1u);
    EXPECT_EQ(stats.pushed_frames, 20000u);
    EXPECT_EQ(stats.largest_push, 20000u);
    EXPECT_GE(stats.submit_calls, 40u);
    EXPECT_LE(stats.device_queue_peak, 5312u + 512u);
}

TEST(MovieAudioStage, PlayedFramesAreNetOfTheFirstSubmissionAndTheLatency) {
    FakeOutput output(0.1);
    output.set([](auto& s) { s.accepted = 1000; });  // sound the device played before
    MovieAudioStage stage(output);
    stage.push_samples(frames_of(512));
    stage.start();
    ASSERT_TRUE(eventually([&] { return stage.stats().submit_calls == 1; }));
    EXPECT_TRUE(stage.started());
    struct Case {
        uint64_t accepted;
        uint64_t queued;
        uint64_t played;
    };
    for (const Case& c : {Case{1512, 512, 0}, Case{1000 + 1920 + 1602, 0, 1602},
                          Case{5000, 1000, 1080}, Case{3000, 5000, 0}, Case{2920, 0, 0}}) {
        output.set([&](auto& s) {
            s.accepted = c.accepted;
            s.queued = c.queued;
        });
        EXPECT_EQ(stage.played_frames(), c.played) << c.accepted << " " << c.queued;
    }
}

TEST(MovieAudioStage, StopDiscardsAndLaterPushesCountNothing) {
    FakeOutput output;
    MovieAudioStage stage(output);
    stage.push_samples(frames_of(1000));
    stage.stop();
    stage.push_samples(frames_of(500));
    const MovieAudioStageStats stats = stage.stats();
    EXPECT_EQ(stats.push_calls, 1u);
    EXPECT_EQ(stats.pushed_frames, 1000u);
    EXPECT_EQ(stats.skipped_frames, 1000u);
    EXPECT_EQ(stage.queued_frames(), 0u);
    stage.stop();
}

TEST(MovieAudioStage, DroppedFramesOrAFailedOutputFailTheStage) {
    {
        FakeOutput output;
        output.drop_submissions();
        MovieAudioStage stage(output);
        stage.push_samples(frames_of(2000));
        stage.start();
        ASSERT_TRUE(eventually([&] { return stage.failed(); }));
        ASSERT_TRUE(output.wait_for_reads(3));
        EXPECT_EQ(stage.stats().submit_calls, 1u);  // nothing more after the loss
        stage.finish();
        EXPECT_EQ(stage.stats().priming_frames, 0u);
    }
    {
        FakeOutput output;
        output.throw_on_submit();
        MovieAudioStage stage(output);
        stage.push_samples(frames_of(2000));
        stage.start();
        EXPECT_TRUE(eventually([&] { return stage.failed(); }));
    }
    {
        FakeOutput output;
        MovieAudioStage stage(output);
        EXPECT_FALSE(stage.failed());
        output.set([](auto& s) { s.failed = true; });
        EXPECT_TRUE(stage.failed());
        ASSERT_TRUE(output.wait_for_reads(3));
        output.set([](auto& s) { s.failed = false; });
        EXPECT_TRUE(stage.failed());  // the thread noted it for good
    }
}

}  // namespace
