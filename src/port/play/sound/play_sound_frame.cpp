/*
 * Runs one frame of sound and the message pump that goes with it. A frame lets the loader step,
 * pumps and updates the manager, renders the samples that the frame time calls for, and gives the
 * same buffer to the WAV capture and the audio device when they are present. The std::function
 * parts hide the real host and manager, and the frame object keeps what must last between frames:
 * the sample fraction, the next test event and the last underrun count.
 */
#include "play_sound_frame.h"

#include <stdexcept>
#include <string_view>
#include <utility>

#include "audio_device.h"
#include "host_slot.h"
#include "sound_trm_host.h"
#include "wav_writer.h"

namespace tovik::play {

namespace {

constexpr std::string_view kPartsBundle = "PlaySoundParts";

// Holds a reference only, so the device must outlive this object.
class DeviceSoundOutput final : public PlaySoundOutput {
public:
    explicit DeviceSoundOutput(audio::Device& device) : device_(device) {}
    void simulate_loss(bool no_device_until_back) override {
        device_.simulate_loss(no_device_until_back);
    }
    void simulate_device_back() override { device_.simulate_device_back(); }
    void simulate_default_switch() override { device_.simulate_default_switch(); }
    void submit(const std::vector<std::int16_t>& samples) override { device_.submit(samples); }
    std::vector<std::string> take_log_lines() override { return device_.take_log_lines(); }
    std::uint64_t underruns() override { return device_.stats().underruns; }
    double latency() const override { return device_.latency(); }

private:
    audio::Device& device_;
};

// Null means the kind prints no line; hand_to_device relies on this to pass over such events
// silently.
const char* test_event_text(std::uint32_t kind) {
    switch (kind) {
        case audio::TestAudioDeviceEvent::kLost:
            return "device lost";
        case audio::TestAudioDeviceEvent::kGone:
            return "device lost, no device until back";
        case audio::TestAudioDeviceEvent::kBack:
            return "device back";
        case audio::TestAudioDeviceEvent::kSwitch:
            return "default output device switched";
        default:
            return nullptr;
    }
}

}  // namespace

PlaySoundParts bind_play_sound(SoundTrmHost& host, GameSoundManager* manager) {
    PlaySoundParts parts;
    parts.has_manager = manager != nullptr;
    parts.step_loader = [&host](float frame_time, const GameSoundManager::PumpCallback& callback) {
        // The loader hands its context back to the frame's pump untouched.
        host.step_loader(frame_time, const_cast<void*>(static_cast<const void*>(&callback)));
    };
    // This and the update below use the manager without a null check. They are bound even for a
    // level without sounds, so has_manager must be tested before either is called.
    parts.pump = [manager](const GameSoundManager::PumpCallback& callback) {
        manager->pump(callback);
    };
    parts.update = [manager] { manager->update(); };
    parts.render = [&host](std::uint64_t frames, std::vector<std::int16_t>& out) {
        host.render(frames, out);
    };
    parts.take_messages = [&host] { return host.take_messages(); };
    return parts;
}

std::unique_ptr<PlaySoundOutput> device_sound_output(audio::Device& device) {
    return std::make_unique<DeviceSoundOutput>(device);
}

PlaySoundFrame::PlaySoundFrame(PlaySoundParts parts, WavWriter* capture, PlaySoundOutput* output,
                               std::vector<audio::TestAudioDeviceEvent> events,
                               const std::int32_t& frame_number, std::ostream& log)
    : parts_(std::move(parts)),
      capture_(capture),
      output_(output),
      events_(std::move(events)),
      frame_number_(frame_number),
      log_(log) {
    // A level with sounds runs every part each frame: an empty one stops the
    // level here, naming it, rather than on the first frame.
    if (!parts_.has_manager) return;
    host_slot(parts_.step_loader, kPartsBundle, "step_loader");
    host_slot(parts_.pump, kPartsBundle, "pump");
    host_slot(parts_.update, kPartsBundle, "update");
    host_slot(parts_.render, kPartsBundle, "render");
    host_slot(parts_.take_messages, kPartsBundle, "take_messages");
}

void PlaySoundFrame::run_play_sound_frame(float frame_time,
                                          const GameSoundManager::PumpCallback& callback) {
    // Without a manager the whole step is skipped: nothing is captured or submitted, the test
    // events do not advance and the host's messages are not taken.
    if (!parts_.has_manager) {
        return;
    }
    // The order matters: pumping and updating come before rendering, so that a sound started or
    // stopped by this frame's messages is already so in this frame's samples.
    parts_.step_loader(frame_time, callback);
    parts_.pump(callback);
    parts_.update();

    // Whole frames only; the fraction is carried so the rendered total keeps
    // pace with the frame times.
    const double wanted = static_cast<double>(frame_time) * kFramesPerSecond + carry_;
    // A frame of 1/144 s wants about 333.33 sample frames: the first two such frames render 333
    // and carry the rest, and the third renders 334, which makes 1000 in all. Dropping the
    // fraction would let the sound fall slowly behind the frame times.
    const auto frames = static_cast<std::uint64_t>(wanted);
    carry_ = wanted - static_cast<double>(frames);

    // The buffer is a member so that its storage can be reused from frame to frame.
    pcm_.clear();
    parts_.render(frames, pcm_);
    if (capture_ != nullptr) {
        capture_->write_samples(pcm_);
    }
    if (output_ != nullptr) {
        hand_to_device();
    }
    for (const std::string& line : parts_.take_messages()) {
        log_ << "Sound at frame " << frame_number_ << ": " << line << "\n";
    }
}

void PlaySoundFrame::hand_to_device() {
    // The events must be sorted by frame, since the loop stops at the first one that is not yet
    // due. Several events due together run in list order in the same frame. The test for a
    // negative frame number comes before the cast, because -1 as an unsigned 64-bit value would
    // make every event due.
    while (next_event_ < events_.size() && frame_number_ >= 0 &&
           events_[next_event_].frame <= static_cast<std::uint64_t>(frame_number_)) {
        const std::uint32_t kind = events_[next_event_].kind;
        ++next_event_;
        switch (kind) {
            case audio::TestAudioDeviceEvent::kLost:
                output_->simulate_loss(false);
                break;
            case audio::TestAudioDeviceEvent::kGone:
                output_->simulate_loss(true);
                break;
            case audio::TestAudioDeviceEvent::kBack:
                output_->simulate_device_back();
                break;
            case audio::TestAudioDeviceEvent::kSwitch:
                output_->simulate_default_switch();
                break;
            default:
                break;  // "absent" was the audio start-up's
        }
        if (const char* text = test_event_text(kind)) {
            log_ << "Audio device test (port-only) at frame " << frame_number_ << ": " << text
                 << "\n";
        }
    }
    // Submitted after the events, so this frame's samples already meet the simulated loss, return
    // or switch.
    output_->submit(pcm_);
    for (const std::string& line : output_->take_log_lines()) {
        log_ << line << " at frame " << frame_number_ << "\n";
    }
    const std::uint64_t underruns = output_->underruns();
    // The device's count is a running total, so only a rise is news. Going from 3 to 5 within one
    // frame gives a single line that says 5.
    if (underruns > last_underruns_) {
        if (last_underruns_ < kUnderrunLines) {
            log_ << "Sound output: underrun " << underruns << " at frame " << frame_number_
                 << " (simulation behind real time; silent until " << output_->latency() * 1000.0
                 << " ms is queued again)";
            if (underruns == kUnderrunLines) {
                log_ << "; further underruns are counted at exit";
            }
            log_ << "\n";
        }
        last_underruns_ = underruns;
    }
}

void pump_game_sound_messages(const WorldMessageRouting& routing,
                              const GameSoundManager::MessagePump* sound_pump) {
    if (routing.router == nullptr) {
        throw std::runtime_error("World message routing: the world message router is not set");
    }
    // A null path pump tells the router that there are only sound messages to take.
    if (routing.path_world == nullptr) {
        route_world_message(*routing.router, nullptr, sound_pump);
        return;
    }
    // The path world's pump is the outer one: it opens its own message pump and lends it to the
    // router, which can then take object and sound messages in the same pass. The lambda captures
    // by reference, which is enough while it runs inside this call.
    routing.path_world->pump(
        [&](PathWorld::MessagePump& path_pump) {
            route_world_message(*routing.router, &path_pump, sound_pump);
        },
        routing.object_delivery != nullptr ? *routing.object_delivery
                                           : PathWorld::DeliveryObserver{});
}

}  // namespace tovik::play
