// The per-frame sound step over a fake host, manager and audio device, and
// the frame pump of sound and object messages.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "elevator.h"
#include "error_text.h"
#include "generator_world.h"
#include "path_world.h"
#include "play_sound_frame.h"
#include "solo_actor_simulation.h"
#include "temp_dir.h"
#include "wav_writer.h"

namespace tovik::play {
namespace {

using audio::TestAudioDeviceEvent;
using tovik::test::error_of;
using Lines = std::vector<std::string>;

// Takes the place of the audio device and adds its calls to a list owned by FakeSound, so one list
// shows the order of manager and device calls together. The calls pointer must be set before the
// first recorded call, since it is used without a check.
struct FakeOutput final : PlaySoundOutput {
    Lines* calls = nullptr;
    std::uint64_t underrun_count = 0;
    Lines log_lines;
    std::vector<std::size_t> submitted;  // sample counts

    // A loss with gone set lasts until a device-back call; the two losses are recorded under
    // different words to keep them apart.
    void simulate_loss(bool gone) override { calls->push_back(gone ? "gone" : "lost"); }
    void simulate_device_back() override { calls->push_back("back"); }
    void simulate_default_switch() override { calls->push_back("switch"); }
    void submit(const std::vector<std::int16_t>& samples) override {
        calls->push_back("submit " + std::to_string(samples.size()));
        submitted.push_back(samples.size());
    }
    // The exchange hands the lines over and leaves the list empty, so a line is logged by one
    // frame only.
    Lines take_log_lines() override { return std::exchange(log_lines, {}); }
    std::uint64_t underruns() override { return underrun_count; }
    double latency() const override { return 0.05; }
};

// A host and manager that record their calls; render writes frame i as
// (i, -i) after whatever the buffer held.
struct FakeSound {
    Lines calls;
    Lines host_messages;
    std::vector<std::uint64_t> rendered;
    // Starts at 99 so that a later 0 proves that render ran and was given an emptied buffer.
    std::size_t buffer_before_render = 99;

    // The lambdas capture this, so the FakeSound must outlive the step built from its parts.
    // Without a manager only the flag changes: the services stay filled, and a call made in spite
    // of the flag would be recorded.
    PlaySoundParts parts(bool with_manager = true) {
        PlaySoundParts p;
        p.has_manager = with_manager;
        // The suffix tells whether a callback was passed on; to_string writes six decimals, hence
        // "loader 0.500000 pump" for half a second.
        p.step_loader = [this](float t, const GameSoundManager::PumpCallback& cb) {
            calls.push_back("loader " + std::to_string(t) + (cb ? " pump" : " none"));
        };
        p.pump = [this](const GameSoundManager::PumpCallback& cb) {
            calls.push_back(cb ? "pump" : "pump none");
        };
        p.update = [this] { calls.push_back("update"); };
        p.render = [this](std::uint64_t frames, std::vector<std::int16_t>& out) {
            calls.push_back("render " + std::to_string(frames));
            rendered.push_back(frames);
            buffer_before_render = out.size();
            // Two samples for each frame, left and right in turn, so 24000 frames append 48000
            // samples. The counter is unsigned, so it is made signed before it is negated.
            for (std::uint64_t i = 0; i < frames; ++i) {
                out.push_back(static_cast<std::int16_t>(i));
                out.push_back(static_cast<std::int16_t>(-static_cast<std::int64_t>(i)));
            }
        };
        p.take_messages = [this] { return std::exchange(host_messages, {}); };
        return p;
    }
};

// An empty log gives an empty list, which is what the cases that print nothing compare with.
Lines lines_of(const std::ostringstream& log) {
    Lines out;
    std::istringstream in(log.str());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(PlaySoundFrame, OneFrameRunsTheSoundRoadInOrder) {
    FakeSound sound;
    FakeOutput output;
    output.calls = &sound.calls;
    output.log_lines = {"Audio output: device lost"};
    sound.host_messages = {"743snd error 0x5", "bank loaded"};
    std::int32_t frame = 42;
    std::ostringstream log;
    tovik::test::TempDir dir;
    const std::string path = (dir.path() / "cap.wav").string();
    WavWriter capture(path, 48000, 2);
    PlaySoundFrame step(sound.parts(), &capture, &output, {}, frame, log);
    // The lambda does nothing but is still a set callback, unlike the {} of the second frame
    // below.
    const GameSoundManager::PumpCallback pump = [](const GameSoundManager::MessagePump&) {};
    // Half a second at 48000 frames a second is 24000 frames, which makes 48000 samples for the
    // device and 96000 bytes of 16-bit data in the capture.
    step.run_play_sound_frame(0.5f, pump);
    EXPECT_EQ(sound.calls,
              (Lines{"loader 0.500000 pump", "pump", "update", "render 24000", "submit 48000"}));
    EXPECT_EQ(step.carry(), 0.0);
    EXPECT_EQ(capture.data_bytes(), 96000u);
    // The device's lines come first and carry the frame number at their end; the manager's
    // messages follow with it in front.
    EXPECT_EQ(lines_of(log),
              (Lines{"Audio output: device lost at frame 42", "Sound at frame 42: 743snd error 0x5",
                     "Sound at frame 42: bank loaded"}));
    // The buffer is emptied before every render.
    step.run_play_sound_frame(0.5f, {});
    EXPECT_EQ(sound.buffer_before_render, 0u);
    // The first frame left five calls, so index 5 is the loader call of the second.
    EXPECT_EQ(sound.calls.at(5), "loader 0.500000 none");
}

TEST(PlaySoundFrame, FractionsOfFramesAreCarried) {
    FakeSound sound;
    std::int32_t frame = 0;
    std::ostringstream log;
    PlaySoundFrame step(sound.parts(), nullptr, nullptr, {}, frame, log);
    // 1/512 is exact in binary, so the carries can be compared for equality. The first frame
    // renders 93 and keeps 0.75; the second has 93.75 + 0.75 = 94.5, renders 94 and keeps 0.5.
    // After four frames 375 are rendered, exactly 4 * 93.75, and the carry is back at 0.
    const float t = 1.0f / 512;  // 93.75 frames
    std::vector<double> carries;
    for (int i = 0; i < 5; ++i) {
        step.run_play_sound_frame(t, {});
        carries.push_back(step.carry());
    }
    step.run_play_sound_frame(0.0f, {});  // renders nothing, keeps the carry
    carries.push_back(step.carry());
    EXPECT_EQ(sound.rendered, (std::vector<std::uint64_t>{93, 94, 94, 94, 93, 0}));
    EXPECT_EQ(carries, (std::vector<double>{0.75, 0.5, 0.25, 0.0, 0.75, 0.75}));
    EXPECT_TRUE(log.str().empty());
}

TEST(PlaySoundFrame, WithoutAManagerNothingHappens) {
    FakeSound sound;
    FakeOutput output;
    output.calls = &sound.calls;
    sound.host_messages = {"kept"};
    std::int32_t frame = 500;
    std::ostringstream log;
    // A device event long due and a waiting host message are both on hand, so the empty call list
    // and log show that the step returns before either is handled.
    PlaySoundFrame step(sound.parts(false), nullptr, &output, {{0, TestAudioDeviceEvent::kLost}},
                        frame, log);
    step.run_play_sound_frame(0.5f, {});
    EXPECT_TRUE(sound.calls.empty());
    EXPECT_TRUE(log.str().empty());
    EXPECT_EQ(step.carry(), 0.0);
}

// A level with sounds needs every part; an empty one stops the frame's
// construction with its name. Without a manager nothing is called, so empty
// parts are allowed.
TEST(PlaySoundFrame, EmptyPartStopsALevelWithSounds) {
    struct Case {
        const char* slot;
        // A lambda without captures converts to this plain function pointer. It clears one service
        // of a complete set, so the error has to name that one.
        void (*empty)(PlaySoundParts&);
    };
    const Case cases[] = {
        {"step_loader", [](PlaySoundParts& p) { p.step_loader = nullptr; }},
        {"pump", [](PlaySoundParts& p) { p.pump = nullptr; }},
        {"update", [](PlaySoundParts& p) { p.update = nullptr; }},
        {"render", [](PlaySoundParts& p) { p.render = nullptr; }},
        {"take_messages", [](PlaySoundParts& p) { p.take_messages = nullptr; }},
    };
    for (const Case& c : cases) {
        FakeSound sound;
        PlaySoundParts parts = sound.parts();
        c.empty(parts);
        std::int32_t frame = 0;
        std::ostringstream log;
        EXPECT_EQ(error_of([&] { PlaySoundFrame(parts, nullptr, nullptr, {}, frame, log); }),
                  std::string("PlaySoundParts: the host has no ") + c.slot + " service.")
            << c.slot;
    }
    std::int32_t frame = 0;
    std::ostringstream log;
    // The step is built from parts with no manager and no services at all, and running it must not
    // call an empty function.
    PlaySoundFrame silent(PlaySoundParts{}, nullptr, nullptr, {}, frame, log);
    silent.run_play_sound_frame(0.5f, {});
    EXPECT_TRUE(log.str().empty());
}

TEST(PlaySoundFrame, TestEventsFireAtTheirFrames) {
    FakeSound sound;
    FakeOutput output;
    output.calls = &sound.calls;
    std::int32_t frame = 0;
    std::ostringstream log;
    // A list of frame:event pairs. An event fires at the first frame run at or after its number,
    // so 120:lost fires at 125 when 119 was the frame before. The three events of 300 fire
    // together at 301, in the order of the list.
    PlaySoundFrame step(
        sound.parts(), nullptr, &output,
        audio::parse_test_audio_device_events("0:absent,120:lost,300:gone,300:switch,300:back"),
        frame, log);
    struct Case {
        std::int32_t frame;
        Lines device_calls;
        Lines printed;
    };
    const std::string head = "Audio device test (port-only) at frame ";
    const Case cases[] = {
        {0, {}, {}},  // absent: the start-up's, nothing here
        {119, {}, {}},
        {125, {"lost"}, {head + "125: device lost"}},
        {126, {}, {}},
        {301,
         {"gone", "switch", "back"},
         {head + "301: device lost, no device until back",
          head + "301: default output device switched", head + "301: device back"}},
        {400, {}, {}},
    };
    // One step runs through all cases, so their order matters: frame 126 shows that the loss of
    // frame 125 is not repeated.
    for (const Case& c : cases) {
        frame = c.frame;
        sound.calls.clear();
        log.str("");
        // A sixtieth of a second is 800 frames, or 1600 samples. The nearest float lies slightly
        // above 1/60, so the count does not drop to 799.
        step.run_play_sound_frame(1.0f / 60, {});
        Lines device_calls;
        for (const std::string& call : sound.calls) {
            // rfind with position 0 tests for a prefix, whatever sample count follows.
            if (call.rfind("submit", 0) == 0) break;  // the events come before the submit
            if (call == "lost" || call == "gone" || call == "back" || call == "switch")
                device_calls.push_back(call);
        }
        EXPECT_EQ(device_calls, c.device_calls) << c.frame;
        EXPECT_EQ(sound.calls.back(), "submit 1600") << c.frame;
        EXPECT_EQ(lines_of(log), c.printed) << c.frame;
    }
}

TEST(PlaySoundFrame, UnderrunLinesStopAfterTheTwentieth) {
    FakeSound sound;
    FakeOutput output;
    output.calls = &sound.calls;
    std::int32_t frame = 0;
    std::ostringstream log;
    PlaySoundFrame step(sound.parts(), nullptr, &output, {}, frame, log);
    const std::string tail = " (simulation behind real time; silent until 50 ms is queued again)";
    struct Case {
        std::uint64_t underruns;
        Lines printed;
    };
    // A line needs a count that has grown, so the second 2 prints nothing, and an earlier printed
    // count below 20, so 21 and 40 print nothing after 20. The frame in a line is the position of
    // its case, as frame goes up by one each time.
    const Case cases[] = {
        {0, {}},
        {2, {"Sound output: underrun 2 at frame 1" + tail}},
        {2, {}},
        {19, {"Sound output: underrun 19 at frame 3" + tail}},
        {20,
         {"Sound output: underrun 20 at frame 4" + tail +
          "; further underruns are counted at exit"}},
        {21, {}},
        {40, {}},
    };
    for (const Case& c : cases) {
        output.underrun_count = c.underruns;
        log.str("");
        step.run_play_sound_frame(0.01f, {});
        EXPECT_EQ(lines_of(log), c.printed) << c.underruns;
        ++frame;
    }
    // Jumping past 20 at once prints that count without the tail.
    FakeOutput jump;
    jump.calls = &sound.calls;
    // A new step has printed no count yet, so 25 still gets its line; the seven cases above have
    // raised frame to 7.
    PlaySoundFrame second(sound.parts(), nullptr, &jump, {}, frame, log);
    jump.underrun_count = 25;
    log.str("");
    second.run_play_sound_frame(0.01f, {});
    EXPECT_EQ(lines_of(log), (Lines{"Sound output: underrun 25 at frame 7" + tail}));
}

TEST(PlaySoundFrame, SoundsAreDeliveredWholeBeforeTheWorldMessages) {
    Lines calls;
    GameSoundManager::MessagePump sound_pump;
    sound_pump.deliver_through = [&](std::uint64_t bound) {
        // The largest 64-bit value as bound leaves no message behind; a smaller one would be
        // recorded as "some".
        calls.push_back(bound == std::numeric_limits<std::uint64_t>::max() ? "sounds all"
                                                                           : "sounds some");
    };
    ActorMessagePump actor_pump;
    actor_pump.deliver_through = [&](std::uint64_t bound) {
        calls.push_back(bound == std::numeric_limits<std::uint64_t>::max() ? "actors all"
                                                                           : "actors some");
    };
    WorldMessageQueues queues;
    ElevatorWorld lifts;
    const Population population;
    GeneratorWorld generators(population);
    const std::uint32_t frame = 3;
    std::ostringstream trace;
    WorldRouterContext router;
    router.queues = &queues;
    router.lifts = &lifts;
    router.generators = &generators;
    router.frame = &frame;
    router.trace = &trace;
    router.actor_pump = &actor_pump;
    WorldMessageRouting routing;
    routing.router = &router;
    // Three calls give five entries: sounds then actors, actors alone because a null sound pump
    // skips only the sounds, and sounds then actors again with a path world set.
    pump_game_sound_messages(routing, &sound_pump);
    pump_game_sound_messages(routing, nullptr);
    PathWorld world(PathWorld::kLevelQueueLimit);
    routing.path_world = &world;
    pump_game_sound_messages(routing, &sound_pump);
    EXPECT_EQ(calls, (Lines{"sounds all", "actors all", "actors all", "sounds all", "actors all"}));
    EXPECT_EQ(trace.str(), "");
    // The router is required: the call throws without it even though a sound pump and a path world
    // are present.
    routing.router = nullptr;
    EXPECT_EQ(error_of([&] { pump_game_sound_messages(routing, &sound_pump); }),
              "World message routing: the world message router is not set");
}

}  // namespace
}  // namespace tovik::play
