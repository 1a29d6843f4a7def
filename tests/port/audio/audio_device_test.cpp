// The device's state machine against the fake engine: throttling, losses,
// re-opens, their log lines and the statistics.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "audio_device.h"
#include "error_text.h"
#include "eventually.h"
#include "fake_output_engine.h"

namespace tovik::audio {
namespace {

using test::fake_backend;
using test::FakeControl;
using test::ManualClock;
using tovik::test::error_of;

using Lines = std::vector<std::string>;

const std::string kLostTail =
    "; the simulation does not wait for it, re-opening on the default device";
const std::string kNoDevice = "Audio device: no output device (simulated, port-only test)";

// `frames` frames of a ramp starting at `first`, both channels alike.
std::vector<std::int16_t> ramp(int first, int frames) {
    std::vector<std::int16_t> out;
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<std::int16_t>((first + i) % 30000 + 1);
        out.push_back(v);
        out.push_back(v);
    }
    return out;
}

std::shared_ptr<FakeControl> control() {
    return std::make_shared<FakeControl>();
}

TEST(AudioDevice, LatencyMustBeAtLeastTenMilliseconds) {
    struct Case {
        double latency;
        const char* error;
    };
    const Case cases[] = {
        {0.009, "Audio device: latency must be at least 10 ms"},
        {0.01, ""},
        {0.2, ""},
        {-1.0, "Audio device: latency must be at least 10 ms"},
        {std::numeric_limits<double>::quiet_NaN(), "Audio device: latency must be at least 10 ms"},
        {std::numeric_limits<double>::infinity(), "Audio device: latency must be at most 60 s"},
    };
    for (const Case& c : cases) {
        auto fake = control();
        EXPECT_EQ(error_of([&] { Device device(c.latency, false, false, fake_backend(fake)); }),
                  c.error)
            << c.latency;
        EXPECT_EQ(fake->opens, c.error[0] ? 0 : 1) << c.latency;
    }
}

TEST(AudioDevice, TenMillisecondsRingHoldsTwiceTheLatency) {
    auto fake = control();
    fake->stall = true;
    Device device(0.01, false, false, fake_backend(fake));
    EXPECT_DOUBLE_EQ(device.latency(), 0.01);
    device.submit(ramp(0, 960));
    const DeviceStats stats = device.stats();
    EXPECT_EQ(stats.frames_buffered, 960u);
    EXPECT_EQ(stats.frames_queued, 960u);
    EXPECT_EQ(stats.frames_dropped, 0u);
}

TEST(AudioDevice, OddSampleCountIsRefusedAndEmptySubmitChangesNothing) {
    auto fake = control();
    Device device(0.05, false, false, fake_backend(fake));
    device.simulate_loss(false);  // pending: must stay pending through a refused submit
    EXPECT_EQ(error_of([&] { device.submit(std::vector<std::int16_t>(3, 1)); }),
              "Audio device: odd sample count");
    EXPECT_TRUE(device.take_log_lines().empty());
    EXPECT_EQ(device.stats().losses, 0u);

    Device quiet(0.05, false, false, fake_backend(control()));
    quiet.submit({});
    const DeviceStats s = quiet.stats();
    EXPECT_EQ(s.frames_queued + s.frames_dropped + s.frames_buffered + s.losses, 0u);
}

// A machine without a sound output says so once: the retries for the same
// reason are counted, not logged; a retry that fails for another reason is
// logged, three such lines at most.
TEST(AudioDevice, AbsentDeviceCountsOneFailedReopenASecondAndLogsItOnce) {
    ManualClock clock;
    auto fake = control();
    Device device(0.1, false, true, fake_backend(fake, clock.function()));
    EXPECT_EQ(fake->opens, 0);  // never asked: there is no device
    EXPECT_EQ(device.take_log_lines(),
              Lines{kNoDevice + "; starting without audio output (silent), opening the default "
                                "output when one appears (retried once a second)"});
    DeviceStats s = device.stats();
    EXPECT_TRUE(s.started_silent);
    EXPECT_TRUE(s.output_lost);

    struct Step {
        double time;
        std::uint64_t failed;
        Lines lines;
        bool device_back = false;  // the simulated device returns, failing to open
    };
    const std::string fake_failure = "Audio device: fake open failed (HRESULT 88890008)";
    const Step steps[] = {
        {0.5, 0, {}},
        {1.0, 1, {}},
        {1.9, 1, {}},
        {2.0, 2, {}},
        {3.5, 3, {}},
        {4.0, 3, {}},
        {4.5, 4, {}},
        {5.5, 5, {fake_failure + "; retrying once a second"}, true},
        {6.5, 6, {fake_failure + "; retrying once a second"}},
        {7.5, 7, {fake_failure + "; retrying once a second (further failures are counted)"}},
        {9.0, 8, {}},
    };
    fake->failing_opens = 4;
    std::uint64_t dropped = 0;
    for (const Step& step : steps) {
        clock.set(step.time);
        if (step.device_back) device.simulate_device_back();
        device.submit(ramp(0, 800));
        dropped += 800;
        EXPECT_EQ(device.take_log_lines(), step.lines) << step.time;
        s = device.stats();
        EXPECT_EQ(s.failed_reopens, step.failed) << step.time;
        EXPECT_EQ(s.frames_dropped_without_output, dropped);
        EXPECT_EQ(s.frames_dropped, dropped);
        EXPECT_EQ(s.frames_queued, 0u);
    }
    EXPECT_EQ(fake->opens, 4);

    // A device appears: the next submit opens at once, not a second later.
    device.simulate_device_back();
    clock.set(9.25);
    device.submit(ramp(0, 800));
    EXPECT_EQ(device.take_log_lines(),
              Lines{"Audio device: opened on the default output (none at startup) after 9250 ms "
                    "(8800 frames dropped while silent, 8 failed re-opens so far)"});
    s = device.stats();
    EXPECT_FALSE(s.output_lost);
    EXPECT_TRUE(s.started_silent);  // never cleared
    EXPECT_EQ(s.reopens, 1u);
    EXPECT_EQ(s.losses, 0u);
    EXPECT_EQ(s.frames_queued, 800u);
    EXPECT_EQ(fake->opens, 5);
}

TEST(AudioDevice, FailingOpenAtStartStartsSilentWithTheEnginesWords) {
    ManualClock clock;
    auto fake = control();
    fake->failing_opens = 1;
    Device device(0.1, false, false, fake_backend(fake, clock.function()));
    EXPECT_EQ(device.take_log_lines(),
              Lines{"Audio device: fake open failed (HRESULT 88890008); starting without audio "
                    "output (silent), opening the default output when one appears (retried once a "
                    "second)"});
    EXPECT_EQ(fake->releases, 1);  // a failed open is torn down
    clock.set(1.0);
    device.submit(ramp(0, 480));
    EXPECT_EQ(device.take_log_lines(),
              Lines{"Audio device: opened on the default output (none at startup) after 1000 ms "
                    "(0 frames dropped while silent, 0 failed re-opens so far)"});
}

TEST(AudioDevice, LossAndReopenInOneSubmit) {
    auto fake = control();
    Device device(0.1, false, false, fake_backend(fake));
    EXPECT_TRUE(device.take_log_lines().empty());
    device.simulate_loss(false);
    EXPECT_TRUE(device.stats().output_lost);  // pending counts as lost
    device.submit(ramp(0, 800));
    EXPECT_EQ(
        device.take_log_lines(),
        (Lines{"Audio device: output lost (simulated device loss (port-only test))" + kLostTail,
               "Audio device: re-opened on the default output after 0 ms (0 frames dropped "
               "while lost, 0 failed re-opens so far)"}));
    const DeviceStats s = device.stats();
    EXPECT_EQ(s.losses, 1u);
    EXPECT_EQ(s.reopens, 1u);
    EXPECT_FALSE(s.output_lost);
    EXPECT_EQ(s.frames_queued, 800u);
    EXPECT_EQ(s.frames_buffered, 800u);  // the ring restarted empty, then took this submit
    EXPECT_EQ(fake->opens, 2);
}

TEST(AudioDevice, LossUntilBackDropsWithoutWaitingThenReportsTheDrops) {
    ManualClock clock;
    auto fake = control();
    fake->stall = true;  // a wait for room would hang the test
    Device device(0.1, false, false, fake_backend(fake, clock.function()));
    device.submit(ramp(0, 4800));  // half the ring
    device.simulate_loss(true);
    clock.set(2.0);
    device.submit(ramp(0, 800));
    EXPECT_EQ(device.take_log_lines(),
              (Lines{"Audio device: output lost (simulated device loss (port-only test, no device "
                     "until it is back))" +
                         kLostTail,
                     kNoDevice + "; retrying once a second"}));
    EXPECT_EQ(device.stats().frames_buffered, 0u);              // emptied with the loss
    for (int i = 0; i < 20; ++i) device.submit(ramp(0, 9600));  // would fill the ring twice over
    device.simulate_default_switch();  // dropped: the output is already lost
    clock.set(2.5);
    device.submit(ramp(0, 800));
    EXPECT_TRUE(device.take_log_lines().empty());
    device.simulate_device_back();
    clock.set(2.75);
    device.submit(ramp(0, 800));
    EXPECT_EQ(device.take_log_lines(),
              Lines{"Audio device: re-opened on the default output after 750 ms (193600 frames "
                    "dropped while lost, 1 failed re-opens so far)"});
    const DeviceStats s = device.stats();
    EXPECT_EQ(s.losses, 1u);
    EXPECT_EQ(s.reopens, 1u);
    EXPECT_EQ(s.failed_reopens, 1u);
    EXPECT_EQ(s.frames_dropped_without_output, 193600u);
    EXPECT_EQ(s.frames_queued, 4800u + 800u);
}

TEST(AudioDevice, SwitchDuringPendingLossIsNotReportedTwice) {
    auto fake = control();
    Device device(0.1, false, false, fake_backend(fake));
    device.simulate_loss(false);
    device.simulate_default_switch();
    device.submit(ramp(0, 800));
    const Lines lines = device.take_log_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "Audio device: output lost (simulated device loss (port-only test))" + kLostTail);
    device.submit(ramp(0, 800));
    EXPECT_TRUE(device.take_log_lines().empty());
    EXPECT_EQ(device.stats().losses, 1u);

    device.simulate_default_switch();
    device.submit(ramp(0, 800));
    EXPECT_EQ(
        device.take_log_lines().at(0),
        "Audio device: output lost (simulated default device switch (port-only test))" + kLostTail);
}

TEST(AudioDevice, EngineLossReasonsAreWordedAndTheFirstWins) {
    struct Case {
        std::int32_t reason;
        std::uint32_t hresult;
        std::string words;
    };
    const Case cases[] = {
        {kLossCriticalError, 0x88960004u,
         "XAudio2 critical error (HRESULT 88960004: the device was invalidated, unplugged or "
         "disabled)"},
        {kLossCriticalError, 0x80004005u, "XAudio2 critical error (HRESULT 80004005)"},
        {kLossVoiceError, 0x88960001u, "the source voice failed (HRESULT 88960001)"},
        {kLossDefaultChanged, 0, "the default output device changed"},
        {kLossStoppedPulling, 0, "the device stopped pulling audio for 250 ms"},
        {kLossDeviceRemoved, 0, "the output device was removed"},
        {kLossSimulatedSwitch, 0, "simulated default device switch (port-only test)"},
        {42, 0, "simulated default device switch (port-only test)"},
    };
    for (const Case& c : cases) {
        auto fake = control();
        Device device(0.05, false, false, fake_backend(fake));
        fake->sink->record_loss(c.reason, static_cast<std::int32_t>(c.hresult));
        fake->sink->record_loss(kLossDefaultChanged, 0);  // too late: one is pending
        device.submit({});
        EXPECT_EQ(device.take_log_lines().at(0),
                  "Audio device: output lost (" + c.words + ")" + kLostTail);
    }
}

TEST(AudioDevice, DeviceEventRetriesALostOutputAtOnce) {
    ManualClock clock;
    auto fake = control();
    Device device(0.05, false, false, fake_backend(fake, clock.function()));
    fake->failing_opens = 1;
    fake->sink->record_loss(kLossDeviceRemoved, 0);
    device.submit({});  // lost; the re-open at once fails
    clock.set(0.3);
    device.submit({});
    EXPECT_EQ(fake->opens, 2);  // waits for the second
    fake->sink->device_event();
    device.submit({});
    EXPECT_EQ(fake->opens, 3);
    EXPECT_EQ(device.take_log_lines().back(),
              "Audio device: re-opened on the default output after 300 ms (0 frames dropped while "
              "lost, 1 failed re-opens so far)");
    // An event while the output plays changes nothing later.
    fake->sink->device_event();
    device.submit({});
    EXPECT_EQ(fake->opens, 3);
}

TEST(AudioDevice, FocusSilencingIsQueuedOnceAndAppliedAtTheNextOpen) {
    ManualClock clock;
    auto fake = control();
    Device device(0.05, true, false, fake_backend(fake, clock.function()));
    EXPECT_TRUE(fake->last_master_muted);
    EXPECT_FALSE(fake->last_silenced);
    const std::string silenced =
        "Audio device (port-only): output silenced while the game window is unfocused (the "
        "mixing goes on)";
    const std::string back = "Audio device (port-only): output back with the window's focus";
    device.set_window_focus(true);
    device.set_window_focus(true);
    device.set_window_focus(false);
    device.set_window_focus(false);
    EXPECT_EQ(device.take_log_lines(), (Lines{silenced, back}));
    EXPECT_EQ(fake->silenced_calls, (std::vector<bool>{true, false}));

    device.simulate_loss(true);
    device.submit({});
    device.take_log_lines();
    device.set_window_focus(true);
    EXPECT_EQ(device.take_log_lines(), Lines{silenced});
    EXPECT_EQ(fake->silenced_calls.size(), 2u);  // nothing to mute while lost
    EXPECT_TRUE(device.stats().silenced);
    device.simulate_device_back();
    device.submit({});
    EXPECT_TRUE(fake->last_silenced);
    EXPECT_TRUE(fake->last_master_muted);
}

TEST(AudioDevice, ProducerIsThrottledByTheRingAndFramesPlayInOrder) {
    // The device's clock stands still: however late a loaded machine runs the
    // engine's thread, neither the stall watchdog nor the one-second limit
    // may drop frames here (those have tests of their own).
    ManualClock clock;
    auto fake = control();
    fake->record = true;
    Device device(0.05, false, false, fake_backend(fake, clock.function()));  // ring of 4800 frames
    const int total = 4800 * 3;
    for (int at = 0; at < total; at += 800) device.submit(ramp(at, 800));
    DeviceStats s = device.stats();
    EXPECT_EQ(s.frames_queued, static_cast<std::uint64_t>(total));
    EXPECT_EQ(s.frames_dropped, 0u);
    EXPECT_LE(s.frames_buffered, 4800u);
    // The producer had to wait for at least what did not fit.
    const std::uint64_t played_frames = static_cast<std::uint64_t>(total) - s.frames_buffered;
    ASSERT_TRUE(fake->wait_for(
        [&](FakeControl& f) { return f.pulls * kEngineBufferFrames >= played_frames; }));

    std::lock_guard<std::mutex> hold(fake->lock);
    const std::vector<std::int16_t>& played = fake->played;
    std::size_t start = 0;
    while (start < played.size() && played[start] == 0) ++start;  // priming silence
    const std::vector<std::int16_t> expected = ramp(0, total);
    const std::size_t n = std::min(played.size() - start, expected.size());
    ASSERT_GE(n, static_cast<std::size_t>(total - 4800) * 2);
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + static_cast<long>(n),
                           played.begin() + static_cast<long>(start)));
}

TEST(AudioDevice, OutputBehindAProducerThatKeepsRealTimeSkipsItsOldestFramesWithoutWaiting) {
    // The output takes nothing (an output that starts slowly) while the
    // producer submits a sixtieth of a second every sixtieth of a second on
    // the device's clock: the ring of 4800 frames is full after six
    // submits, and the seventh must neither wait for room nor drop its own
    // frames, but skip the oldest back to the 50 ms latency. (A producer
    // ahead of real time is held by the full ring instead, and skips
    // nothing: ProducerIsThrottledByTheRingAndFramesPlayInOrder.)
    ManualClock clock;
    auto fake = control();
    fake->stall = true;
    fake->stall_is_loss = false;
    Device device(0.05, false, false, fake_backend(fake, clock.function()));
    for (int i = 0; i < 6; ++i) {
        device.submit(ramp(800 * i, 800));
        clock.set(clock.get() + 800.0 / 48000.0);
    }
    EXPECT_EQ(device.stats().frames_buffered, 4800u);
    std::atomic<bool> returned{false};
    std::thread producer([&] {
        device.submit(ramp(4800, 800));
        returned = true;
    });
    const bool without_waiting = tovik::test::eventually([&] { return returned.load(); });
    // Should it wait, the output's stall (past the watchdog on the device's
    // clock) ends the wait, and the test fails below.
    if (!without_waiting) clock.set(clock.get() + 2.0);
    producer.join();
    EXPECT_TRUE(without_waiting);
    const DeviceStats s = device.stats();
    EXPECT_EQ(s.frames_queued, 5600u);
    EXPECT_EQ(s.frames_dropped, 0u);
    EXPECT_EQ(s.frames_skipped, 3200u);
    EXPECT_EQ(s.skips, 1u);
    EXPECT_EQ(s.frames_buffered, 2400u);
    EXPECT_EQ(device.take_log_lines(),
              Lines{"Audio device: the output fell 67 ms behind the simulation; 3200 queued "
                    "frames skipped to keep the latency at 50 ms"});
}

TEST(AudioDevice, StalledEngineBecomesALossAtTheNextSubmit) {
    auto fake = control();
    fake->stall = true;
    Device device(0.01, false, false, fake_backend(fake));
    device.submit(ramp(0, 960));  // fills the ring of 960 frames
    device.submit(ramp(0, 480));  // waits in 50 ms steps until the watchdog gives up
    DeviceStats s = device.stats();
    EXPECT_EQ(s.frames_dropped, 480u);
    EXPECT_EQ(s.frames_dropped_without_output, 0u);
    EXPECT_TRUE(s.output_lost);
    EXPECT_EQ(s.losses, 0u);
    EXPECT_TRUE(device.take_log_lines().empty());
    {
        std::lock_guard<std::mutex> hold(fake->lock);
        fake->stall = false;
    }
    device.submit(ramp(0, 480));
    EXPECT_EQ(device.take_log_lines(),
              (Lines{"Audio device: output lost (the device stopped pulling audio for 250 ms)" +
                         kLostTail,
                     "Audio device: re-opened on the default output after 0 ms (0 frames dropped "
                     "while lost, 0 failed re-opens so far)"}));
    s = device.stats();
    EXPECT_EQ(s.losses, 1u);
    EXPECT_FALSE(s.output_lost);
}

// An output whose stall is no loss (SDL's, which a PulseAudio server may
// leave unpulled for up to 2 s) keeps its ring: what does not fit is dropped
// at once, with no wait, no loss and no re-open, until it pulls again.
TEST(AudioDevice, StallOfAnOutputThatReportsItsOwnLossesDropsWithoutReopening) {
    ManualClock clock;
    auto fake = control();
    fake->stall = true;
    fake->stall_is_loss = false;
    Device device(0.01, false, false, fake_backend(fake, clock.function()));
    EXPECT_EQ(device.output_name(), "fake output");
    device.submit(ramp(0, 960));  // fills the ring of 960 frames
    clock.set(1.0);               // nothing pulled for a second
    // The clock stands still: a submit that waited for room would never end.
    for (int i = 0; i < 50; ++i) device.submit(ramp(0, 480));
    DeviceStats s = device.stats();
    EXPECT_EQ(s.frames_dropped, 50u * 480u);
    EXPECT_FALSE(s.output_lost);
    EXPECT_EQ(s.losses, 0u);
    EXPECT_EQ(s.frames_buffered, 960u);
    EXPECT_TRUE(device.take_log_lines().empty());
    EXPECT_EQ(fake->opens, 1);
    EXPECT_EQ(fake->releases, 0);
    {
        std::lock_guard<std::mutex> hold(fake->lock);
        fake->stall = false;
    }
    ASSERT_TRUE(fake->wait_for([](const FakeControl& f) { return f.pulls >= 1; }));
    device.submit(ramp(0, 480));  // room again: queued
    s = device.stats();
    EXPECT_EQ(s.frames_queued, 960u + 480u);
    EXPECT_EQ(s.losses, 0u);
}

// A sound server may start a new stream late: SDL's PulseAudio stream takes
// one buffer at its open, and an idle null sink asks for the next only when
// its block of up to 2 s ends. What the ring has no room for before the
// output started pulling is counted apart and named, with the wait, once it
// has; a stall after that is counted as before.
TEST(AudioDevice, FramesDroppedBeforeTheOutputStartedAreNamedWithTheWaitOnceItStarts) {
    ManualClock clock;
    auto fake = control();
    fake->stall_is_loss = false;
    FakeControl* const engine = fake.get();
    // One pull at the open, then nothing until the test lets it go on.
    fake->after_pull = [engine] {
        std::lock_guard<std::mutex> hold(engine->lock);
        if (engine->pulls == 0) engine->stall = true;
    };
    Device device(0.01, false, false, fake_backend(fake, clock.function()));
    ASSERT_TRUE(fake->wait_for([](const FakeControl& f) { return f.pulls >= 1; }));
    device.submit(ramp(0, 960));  // fills the ring of 960 frames
    clock.set(1.5);
    for (int i = 0; i < 10; ++i) device.submit(ramp(0, 480));
    DeviceStats s = device.stats();
    EXPECT_EQ(s.frames_dropped, 4800u);
    EXPECT_EQ(s.frames_dropped_before_start, 4800u);
    EXPECT_EQ(s.longest_start_wait, 0.0);  // not started yet
    EXPECT_TRUE(device.take_log_lines().empty());
    {
        std::lock_guard<std::mutex> hold(fake->lock);
        fake->stall = false;
    }
    // The open's buffer and four more: more than an engine queues at its open.
    ASSERT_TRUE(fake->wait_for([](const FakeControl& f) { return f.pulls >= 5; }));
    device.submit(ramp(0, 480));
    EXPECT_EQ(device.take_log_lines(),
              Lines{"Audio device: the output started pulling 1500 ms after it opened (its sound "
                    "server started the stream late); the 4800 frames the ring had no room for "
                    "meanwhile were dropped"});
    s = device.stats();
    EXPECT_EQ(s.longest_start_wait, 1.5);

    // A stall of an output that started is no start-up wait.
    {
        std::lock_guard<std::mutex> hold(fake->lock);
        fake->stall = true;
    }
    clock.set(3.0);
    for (int i = 0; i < 10; ++i) device.submit(ramp(0, 480));
    s = device.stats();
    EXPECT_GT(s.frames_dropped, 4800u);
    EXPECT_EQ(s.frames_dropped_before_start, 4800u);
    EXPECT_TRUE(device.take_log_lines().empty());
}

// The close and the re-open after a loss run on the device's worker: a
// close that waits on the sound server holds no submit up; the frames of
// the submits meanwhile are dropped, and the submit after the open reports it.
TEST(AudioDevice, ReopenAfterALossRunsBesideTheSubmits) {
    auto fake = control();
    Device device(0.1, false, false, fake_backend(fake, {}, true));
    {
        std::lock_guard<std::mutex> hold(fake->lock);
        fake->hold_release = true;
    }
    device.simulate_loss(false);
    device.submit(ramp(0, 800));
    ASSERT_TRUE(fake->wait_for([](const FakeControl& f) { return f.releases_waiting == 1; }));
    device.submit(ramp(0, 800));  // the close still waits: dropped, not held up
    EXPECT_EQ(
        device.take_log_lines(),
        Lines{"Audio device: output lost (simulated device loss (port-only test))" + kLostTail});
    DeviceStats s = device.stats();
    EXPECT_TRUE(s.output_lost);
    EXPECT_EQ(s.frames_dropped_without_output, 1600u);
    EXPECT_EQ(s.reopens, 0u);
    {
        std::lock_guard<std::mutex> hold(fake->lock);
        fake->hold_release = false;
    }
    fake->changed.notify_all();
    ASSERT_TRUE(fake->wait_for([](const FakeControl& f) { return f.opens == 2 && f.open_now; }));
    tovik::test::eventually(
        [&] {
            device.submit(ramp(0, 480));
            return !device.stats().output_lost;
        },
        std::chrono::milliseconds(10));
    const Lines lines = device.take_log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Audio device: re-opened on the default output after ", 0), 0u)
        << lines[0];
    s = device.stats();
    EXPECT_EQ(s.losses, 1u);
    EXPECT_EQ(s.reopens, 1u);
}

TEST(AudioDevice, SlowEngineThrottlesAtMostOneSecondThenDrops) {
    // The device's clock moves with the engine: each pull of 480 frames
    // takes a tenth of a second (a tenth of real time), so the pull watchdog
    // and the one-second limit see the same engine however late a loaded
    // machine runs either thread.
    ManualClock clock;
    auto fake = control();
    fake->interval = std::chrono::milliseconds(100);
    fake->after_pull = [clock] { clock.set(clock.get() + 0.1); };
    Device device(0.01, false, false, fake_backend(fake, clock.function()));
    const double t0 = clock.get();
    device.submit(ramp(0, 48000));
    const double took = clock.get() - t0;
    const DeviceStats s = device.stats();
    EXPECT_GT(s.frames_dropped, 0u);
    EXPECT_EQ(s.frames_queued + s.frames_dropped, 48000u);
    EXPECT_FALSE(s.output_lost);  // slow is not stalled
    EXPECT_GE(took, 0.95);
    EXPECT_TRUE(device.take_log_lines().empty());
}

TEST(AudioDevice, UnderrunsAndSilenceAreCountedOnceThePrimedRingRunsDry) {
    auto fake = control();
    Device device(0.02, false, false, fake_backend(fake));  // priming 960 frames
    device.submit(ramp(0, 1000));
    // Pulls before the submit found the ring unprimed: count from here. Two
    // pulls play 960 frames, the third runs dry, the fourth is silence.
    std::uint64_t from = 0;
    {
        std::lock_guard<std::mutex> hold(fake->lock);
        from = fake->pulls;
    }
    ASSERT_TRUE(fake->wait_for([&](FakeControl& f) { return f.pulls >= from + 4; }));
    const DeviceStats s = device.stats();
    EXPECT_EQ(s.underruns, 1u);
    EXPECT_GT(s.silence_frames, 0u);
    EXPECT_EQ(s.frames_buffered, 0u);
}

// Under ThreadSanitizer: a producer against the engine's thread while other
// threads read statistics, change focus and play the test script.
TEST(AudioDevice, PublicOperationsFromSeveralThreads) {
    auto fake = control();
    fake->interval = std::chrono::milliseconds(2);
    Device device(0.02, false, false, fake_backend(fake));
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < 60; ++i) device.submit(ramp(i * 800, 800));
        done = true;
    });
    std::thread watcher([&] {
        bool focus = false;
        while (!done) {
            device.stats();
            device.set_window_focus(focus = !focus);
            device.take_log_lines();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    std::thread script([&] {
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            if (i % 2 == 0)
                device.simulate_default_switch();
            else
                device.simulate_loss(false);
        }
    });
    producer.join();
    watcher.join();
    script.join();
    device.submit({});  // acts on a loss still pending
    const DeviceStats s = device.stats();
    EXPECT_EQ(s.frames_queued + s.frames_dropped, 60u * 800u);
    EXPECT_GE(s.losses, 1u);
}

}  // namespace
}  // namespace tovik::audio
