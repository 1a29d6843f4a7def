// The one place that decides which output engine the platform uses.

#include "audio_output_engine.h"

namespace tovik::audio {

std::unique_ptr<OutputEngine> make_xaudio2_engine(EngineSink& sink);
std::unique_ptr<OutputEngine> make_sdl_audio_engine(EngineSink& sink);

std::unique_ptr<OutputEngine> make_platform_output_engine(EngineSink& sink) {
    // XAudio2 2.9 on Windows; SDL2 audio (PulseAudio, ALSA, ...) elsewhere.
#ifdef _WIN32
    return make_xaudio2_engine(sink);
#else
    return make_sdl_audio_engine(sink);
#endif
}

}  // namespace tovik::audio
