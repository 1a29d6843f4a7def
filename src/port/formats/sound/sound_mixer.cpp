#include "sound_mixer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tovik::audio {

std::uint32_t Mixer::play_clip(std::shared_ptr<const PcmClip> clip, float left, float right,
                               bool loop) {
    if (!clip || clip->rate == 0 || (clip->channels != 1 && clip->channels != 2))
        throw std::runtime_error("Mixer: only mono or stereo clips are mixed");
    if (loop && clip->frames() == 0) throw std::runtime_error("Mixer: an empty clip cannot loop");
    Source s;
    s.step = (std::uint64_t{clip->rate} << 32) / kOutputRate;
    s.gains[0] = left;
    s.gains[1] = clip->channels == 1 ? right : 0.0f;
    s.gains[2] = 0.0f;
    s.gains[3] = clip->channels == 2 ? right : 0.0f;
    s.loop = loop;
    s.clip = std::move(clip);
    const std::uint32_t id = next_id_++;
    sources_.try_emplace(id, std::move(s));  // an identifier still in use keeps its source
    return id;
}

void Mixer::set_source_gains(std::uint32_t source, std::uint32_t channel, float to_left,
                             float to_right) {
    auto it = sources_.find(source);
    if (it == sources_.end()) return;
    if (channel >= it->second.clip->channels)
        throw std::runtime_error("Mixer: no such source channel");
    it->second.gains[channel * 2] = to_left;
    it->second.gains[channel * 2 + 1] = to_right;
}

void Mixer::set_paused(std::uint32_t source, bool paused) {
    auto it = sources_.find(source);
    if (it != sources_.end()) it->second.paused = paused;
}

std::size_t Mixer::stop(std::uint32_t source) {
    return sources_.erase(source);
}

std::uint64_t Mixer::frames_needed(const PcmClip* clip, std::uint64_t frames) const {
    std::uint64_t most = 0;
    for (const auto& [id, s] : sources_) {
        if (s.paused || s.clip.get() != clip) continue;
        most = std::max(most, ((frames * s.step + s.position) >> 32) + 2);
    }
    return most;
}

void Mixer::mix(std::vector<std::uint32_t>& ended, std::uint64_t frames,
                std::vector<std::int16_t>& out) {
    ended.clear();
    std::vector<float> acc(2 * frames, 0.0f);
    for (auto it = sources_.begin(); it != sources_.end();) {
        Source& s = it->second;
        if (s.paused) {
            ++it;
            continue;
        }
        const PcmClip& clip = *s.clip;
        const std::uint64_t n_frames = clip.frames();
        const bool stereo = clip.channels == 2;
        // Whole clips are read directly; streamed ones go through head and ring.
        const std::int16_t* whole = clip.ring_frames == 0 ? clip.samples.data() : nullptr;
        const std::uint32_t channels = clip.channels;
        bool done = false;
        const float g0 = s.gains[0], g1 = s.gains[1], g2 = s.gains[2], g3 = s.gains[3];
        for (std::uint64_t i = 0; i < frames;) {
            std::uint64_t k = s.position >> 32;
            if (whole != nullptr && k + 1 < n_frames) {
                // Inside a whole clip both frames exist: the same steps without the end tests.
                const std::int16_t* a = whole + k * channels;
                const float f =
                    static_cast<float>(static_cast<std::uint32_t>(s.position)) * 0x1p-32f;
                const float a0 = a[0];
                const float c0 = a0 + (static_cast<float>(a[channels]) - a0) * f;
                float c1 = 0.0f;
                if (stereo) {
                    const float a1 = a[1];
                    c1 = a1 + (static_cast<float>(a[channels + 1]) - a1) * f;
                }
                acc[2 * i] += c0 * g0 + c1 * g2;
                acc[2 * i + 1] += c0 * g1 + c1 * g3;
                s.position += s.step;
                ++i;
                continue;
            }
            if (k >= n_frames) {
                if (s.loop) {
                    s.position -= n_frames << 32;
                    continue;
                }
                done = true;
                break;
            }
            const float f = static_cast<float>(static_cast<std::uint32_t>(s.position)) * 0x1p-32f;
            std::uint64_t n = k + 1;
            if (n >= n_frames) n = s.loop ? n - n_frames : n_frames - 1;
            const float a0 = clip.sample_at(k, 0);
            const float c0 = a0 + (static_cast<float>(clip.sample_at(n, 0)) - a0) * f;
            float c1 = 0.0f;
            if (stereo) {
                const float a1 = clip.sample_at(k, 1);
                c1 = a1 + (static_cast<float>(clip.sample_at(n, 1)) - a1) * f;
            }
            acc[2 * i] += c0 * s.gains[0] + c1 * s.gains[2];
            acc[2 * i + 1] += c0 * s.gains[1] + c1 * s.gains[3];
            s.position += s.step;
            ++i;
        }
        if (!done && !s.loop && (s.position >> 32) >= n_frames) done = true;
        if (done) {
            ended.push_back(it->first);
            it = sources_.erase(it);
        } else {
            ++it;
        }
    }
    out.reserve(out.size() + acc.size());
    for (float v : acc)
        out.push_back(static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0f, 32767.0f))));
}

}  // namespace tovik::audio
