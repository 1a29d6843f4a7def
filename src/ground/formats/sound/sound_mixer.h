#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "pcm_clip.h"

namespace tovik::audio {

// Mixes PCM clips to 48,000 Hz stereo with linear interpolation and a
// two-by-two gain matrix per source.
class Mixer {
public:
    static constexpr std::uint32_t kOutputRate = 48000;

    std::uint32_t play_clip(std::shared_ptr<const PcmClip> clip, float left, float right,
                            bool loop);
    void set_source_gains(std::uint32_t source, std::uint32_t channel, float to_left,
                          float to_right);
    void set_paused(std::uint32_t source, bool paused);
    std::size_t stop(std::uint32_t source);
    // How far into `clip` the next `frames` output frames may read, over its unpaused sources.
    std::uint64_t frames_needed(const PcmClip* clip, std::uint64_t frames) const;
    void mix(std::vector<std::uint32_t>& ended, std::uint64_t frames,
             std::vector<std::int16_t>& out);

    std::size_t source_count() const { return sources_.size(); }

private:
    struct Source {
        std::shared_ptr<const PcmClip> clip;
        std::uint64_t position = 0;
        std::uint64_t step = 0;
        float gains[4] = {0, 0, 0, 0};  // ch0->L, ch0->R, ch1->L, ch1->R
        bool loop = false;
        bool paused = false;
    };

    std::map<std::uint32_t, Source> sources_;
    std::vector<float> rows_;  // the left then the right sums of the frames being mixed
    std::uint32_t next_id_ = 0;
};

}  // namespace tovik::audio
