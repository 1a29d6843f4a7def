#pragma once
// The sound step of every frame loop of a level: the sound host's loader
// step, the game sound manager's pump and update, the rendering of the
// frame's share of 48,000 Hz stereo, the optional WAV capture, the hand-over
// to the audio device with its scripted test events and status lines, and
// the host's log lines. And the frame pump that delivers the sound messages
// together with the path world's object messages.

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "audio_test_events.h"
#include "game_sound_manager.h"
#include "path_world.h"
#include "world_message_routing.h"

namespace tovik {
class SoundTrmHost;
class WavWriter;
namespace audio {
class Device;
}
}  // namespace tovik

namespace tovik::play {

// The level's sound host and manager as the step drives them; `bind_play_sound`
// binds the real ones, tests give fakes.
struct PlaySoundParts {
    bool has_manager = false;
    // The frame time and the frame's pump callback (possibly empty).
    std::function<void(float, const GameSoundManager::PumpCallback&)> step_loader;
    std::function<void(const GameSoundManager::PumpCallback&)> pump;
    std::function<void()> update;
    std::function<void(std::uint64_t, std::vector<std::int16_t>&)> render;
    std::function<std::vector<std::string>()> take_messages;
};

// `manager` may be null (a level without sounds); both must outlive the parts.
PlaySoundParts bind_play_sound(SoundTrmHost& host, GameSoundManager* manager);

// The audio device as the step uses it.
class PlaySoundOutput {
public:
    virtual ~PlaySoundOutput() = default;
    virtual void simulate_loss(bool no_device_until_back) = 0;
    virtual void simulate_device_back() = 0;
    virtual void simulate_default_switch() = 0;
    virtual void submit(const std::vector<std::int16_t>& samples) = 0;
    virtual std::vector<std::string> take_log_lines() = 0;
    virtual std::uint64_t underruns() = 0;
    virtual double latency() const = 0;
};

// The program's audio device behind `PlaySoundOutput`.
std::unique_ptr<PlaySoundOutput> device_sound_output(audio::Device& device);

class PlaySoundFrame {
public:
    static constexpr double kFramesPerSecond = 48000.0;
    // Underrun lines printed before the rest are only counted at exit.
    static constexpr std::uint64_t kUnderrunLines = 20;

    // `capture` and `output` may be null; `frame_number` is the play session's
    // frame counter. Lines go to `log`.
    PlaySoundFrame(PlaySoundParts parts, WavWriter* capture, PlaySoundOutput* output,
                   std::vector<audio::TestAudioDeviceEvent> events,
                   const std::int32_t& frame_number, std::ostream& log);

    void run_play_sound_frame(float frame_time, const GameSoundManager::PumpCallback& callback);

    double carry() const { return carry_; }

private:
    void hand_to_device();

    PlaySoundParts parts_;
    double carry_ = 0.0;
    std::vector<std::int16_t> pcm_;
    WavWriter* capture_;
    PlaySoundOutput* output_;
    std::uint64_t next_event_ = 0;
    std::vector<audio::TestAudioDeviceEvent> events_;
    const std::int32_t& frame_number_;
    std::uint64_t last_underruns_ = 0;
    std::ostream& log_;
};

// What a frame's world message pump runs over: the path world (absent in
// levels without pathed objects), the play session's object delivery handler,
// and the router's view of the session.
struct WorldMessageRouting {
    PathWorld* path_world = nullptr;
    // Held, not copied: a level's observer carries its routing parts, and
    // copying it each frame would allocate.
    const PathWorld::DeliveryObserver* object_delivery = nullptr;
    WorldRouterContext* router = nullptr;
};

// The pump callback of the play frame: the path world's pump (when there is
// one) around `route_world_message`. "World message routing: the world
// message router is not set" without a router.
void pump_game_sound_messages(const WorldMessageRouting& routing,
                              const GameSoundManager::MessagePump* sound_pump);

}  // namespace tovik::play
