// The output engine other platforms use: SDL2 audio (PulseAudio, ALSA, ...).

#include "audio_output_engine.h"

namespace tovik::audio {

std::unique_ptr<OutputEngine> make_sdl_audio_engine(EngineSink& sink);

std::unique_ptr<OutputEngine> make_platform_output_engine(EngineSink& sink) {
    return make_sdl_audio_engine(sink);
}

}  // namespace tovik::audio
