// The output engine Windows uses: XAudio2 2.9.

#include "audio_output_engine.h"

namespace tovik::audio {

std::unique_ptr<OutputEngine> make_xaudio2_engine(EngineSink& sink);

std::unique_ptr<OutputEngine> make_platform_output_engine(EngineSink& sink) {
    return make_xaudio2_engine(sink);
}

}  // namespace tovik::audio
