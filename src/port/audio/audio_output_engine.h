#pragma once
// The seam between the audio device's state machine and the platform's sound
// output (XAudio2 on Windows, SDL2 audio elsewhere; a fake in tests). The
// device owns the ring, the loss bookkeeping and every log line; an engine
// only opens and closes the output and reports what its own threads see.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tovik::audio {

// Frames the engine takes from the ring at a time (10 ms at 48 kHz), and how
// many such buffers are in flight.
inline constexpr std::size_t kEngineBufferFrames = 480;
inline constexpr int kEngineBuffers = 4;
inline constexpr int kOutputRate = 48000;

// Why the output was lost; each has its own words in the device's log line.
enum LossReason : std::int32_t {
    kLossNone = 0,
    kLossCriticalError = 1,    // the engine failed as a whole (HRESULT given)
    kLossVoiceError = 2,       // the voice failed or refused a buffer (HRESULT given)
    kLossDefaultChanged = 3,   // the default output device changed
    kLossStoppedPulling = 4,   // no buffer taken for 250 ms while the ring was full
    kLossSimulated = 5,        // test hook
    kLossSimulatedSwitch = 6,  // test hook
    kLossDeviceRemoved = 7,    // the platform reported the open device removed
};

// What an engine calls from its own threads. None of these take the device
// lock, so an engine may call them while the device waits on it.
class EngineSink {
public:
    // Fills `samples` with `frames` frames from the ring (silence while it
    // primes), notes the time of the pull and wakes a producer waiting for room.
    virtual void refill(std::int16_t* samples, std::size_t frames) = 0;
    // Records a loss unless one is already pending; the next submit acts on it.
    virtual void record_loss(std::int32_t reason, std::int32_t hresult) = 0;
    // An output device appeared or became the default: retry a lost output now.
    virtual void device_event() = 0;

protected:
    ~EngineSink() = default;
};

class OutputEngine {
public:
    virtual ~OutputEngine() = default;
    // Opens the default output and starts pulling from the sink. Throws a
    // std::runtime_error whose one sentence says which step failed; the device
    // then calls release().
    virtual void open(bool master_muted, bool silenced) = 0;
    // Stops pulling and closes whatever open() made; safe to call when closed.
    virtual void release() = 0;
    // Mutes or restores the open output without stopping the pulls.
    virtual void set_silenced(bool silenced) = 0;
    // Starts watching for new or changed default devices (after the first
    // open attempt); an engine without such a watch does nothing.
    virtual void start_device_watch() {}
    // The output's name for the log: "XAudio2", "SDL2 audio (pulseaudio)".
    virtual std::string name() const = 0;
    // Whether an output that takes no frames for 250 ms while the ring is
    // full has been lost. XAudio2 goes quiet that way when its device goes;
    // a PulseAudio stream may wait for the server's block of up to 2 s
    // before its first pull, and SDL reports a device that goes as removed,
    // so the SDL output only drops what the ring cannot hold meanwhile.
    virtual bool stall_is_loss() const { return true; }
};

using OutputEngineFactory = std::function<std::unique_ptr<OutputEngine>(EngineSink&)>;

// The platform's output engine; audio_output_choice_win32.cpp and
// audio_output_choice_posix.cpp are the only places that name a concrete back end.
std::unique_ptr<OutputEngine> make_platform_output_engine(EngineSink& sink);

}  // namespace tovik::audio
