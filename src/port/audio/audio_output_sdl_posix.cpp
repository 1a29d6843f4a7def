// The output engine of Linux builds: an SDL2 audio device on the default
// output, pulled 480 frames at a time on SDL's audio thread. SDL reports a
// removed or added output device through its event queue; an event watch sees
// those as they are posted, whoever pumps the queue.

#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "audio_output_engine.h"

namespace tovik::audio {
namespace {

[[noreturn]] void fail(const char* step) {
    throw std::runtime_error(std::string("Audio device: ") + step + " failed (" + SDL_GetError() +
                             ")");
}

// ALSA's library prints every error of its configuration to standard error,
// eight lines for each open of a machine without a sound card, once a second
// while the device retries; SDL's own error text already names the failure.
// SDL loads the same library, so its handler is set here before SDL opens it.
void quiet_alsa_error(const char*, int, const char*, int, const char*, ...) {}

void quiet_alsa_errors() {
    static const bool done = [] {
        void* library = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr) return false;  // no ALSA: nothing prints
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        // Kept loaded: closing it would drop the handler.
        if (auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler")))
            set(&quiet_alsa_error);
        return true;
    }();
    (void)done;
}

// SDL keeps a record for each thread that calls it (its error text among
// them) and frees it only for the threads it made itself. The device closes
// and re-opens its output on a worker thread of its own, which then ends:
// a call made there frees that thread's record when it returns, or every
// re-open would leave one behind.
class SdlThreadRecord {
public:
    explicit SdlThreadRecord(std::thread::id owner) : other_(std::this_thread::get_id() != owner) {}
    ~SdlThreadRecord() {
        if (other_) SDL_TLSCleanup();
    }
    SdlThreadRecord(const SdlThreadRecord&) = delete;
    SdlThreadRecord& operator=(const SdlThreadRecord&) = delete;

private:
    bool other_;
};

class SdlAudioEngine final : public OutputEngine {
public:
    explicit SdlAudioEngine(EngineSink& sink) : sink_(sink) {}

    ~SdlAudioEngine() override {
        release();
        if (initialized_) {
            SDL_DelEventWatch(&SdlAudioEngine::on_event, this);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    void open(bool master_muted, bool silenced) override {
        const SdlThreadRecord record(owner_);
        if (!initialized_) {
            quiet_alsa_errors();
            // Kept for the engine's life, so device arrivals are seen while
            // the output is lost.
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) fail("SDL_InitSubSystem");
            initialized_ = true;
            SDL_AddEventWatch(&SdlAudioEngine::on_event, this);
        }
        muted_.store(master_muted);
        silenced_.store(silenced);
        SDL_AudioSpec want{};
        want.freq = kOutputRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = static_cast<Uint16>(kEngineBufferFrames);
        want.callback = &SdlAudioEngine::on_pull;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the device plays.
        const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (id == 0) fail("SDL_OpenAudioDevice");
        device_.store(id);
        SDL_PauseAudioDevice(id, 0);
    }

    void release() override {
        const SdlThreadRecord record(owner_);
        const SDL_AudioDeviceID id = device_.exchange(0);
        // Waits for SDL's audio thread to end, so no pull runs afterwards.
        if (id != 0) SDL_CloseAudioDevice(id);
    }

    void set_silenced(bool silenced) override { silenced_.store(silenced); }

    std::string name() const override {
        const char* driver = initialized_ ? SDL_GetCurrentAudioDriver() : nullptr;
        return driver != nullptr ? std::string("SDL2 audio (") + driver + ")" : "SDL2 audio";
    }

    bool stall_is_loss() const override { return false; }

private:
    static void SDLCALL on_pull(void* self, Uint8* stream, int length) {
        auto& engine = *static_cast<SdlAudioEngine*>(self);
        auto* samples = reinterpret_cast<std::int16_t*>(stream);
        std::size_t frames = static_cast<std::size_t>(length) / 4;
        while (frames > 0) {
            const std::size_t n = frames < kEngineBufferFrames ? frames : kEngineBufferFrames;
            engine.sink_.refill(samples, n);
            samples += n * 2;
            frames -= n;
        }
        // Muting still takes the frames from the ring: the mixing goes on.
        if (engine.muted_.load() || engine.silenced_.load()) std::memset(stream, 0, length);
    }

    static int SDLCALL on_event(void* self, SDL_Event* event) {
        auto& engine = *static_cast<SdlAudioEngine*>(self);
        if (event->type == SDL_AUDIODEVICEREMOVED && event->adevice.iscapture == 0 &&
            event->adevice.which == engine.device_.load() && engine.device_.load() != 0) {
            engine.sink_.record_loss(kLossDeviceRemoved, 0);
        } else if (event->type == SDL_AUDIODEVICEADDED && event->adevice.iscapture == 0) {
            engine.sink_.device_event();
        }
        return 1;
    }

    EngineSink& sink_;
    bool initialized_ = false;
    // The thread that made the engine: SDL frees its record itself.
    const std::thread::id owner_ = std::this_thread::get_id();
    std::atomic<SDL_AudioDeviceID> device_{0};
    std::atomic<bool> muted_{false};
    std::atomic<bool> silenced_{false};
};

}  // namespace

std::unique_ptr<OutputEngine> make_sdl_audio_engine(EngineSink& sink) {
    return std::make_unique<SdlAudioEngine>(sink);
}

}  // namespace tovik::audio
