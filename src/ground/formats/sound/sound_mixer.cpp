#include "sound_mixer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "sound_mix_span.h"

namespace tovik::audio {
namespace {

// Where frame k lies in memory when frame k + 1 follows it there, and in
// `after` how many frames follow k in that stretch; null when k + 1 is past
// the clip's end or stored elsewhere (a streamed clip's head then ring, or the
// ring's wrap).
const std::int16_t* stretch_at(const PcmClip& clip, std::uint64_t n_frames, std::uint64_t k,
                               std::uint64_t& after) {
    if (k + 1 >= n_frames) return nullptr;
    const std::uint32_t ch = clip.channels;
    const std::int16_t* at;
    std::uint64_t end;  // one past the stretch's last frame
    if (clip.ring_frames == 0) {
        at = clip.samples.data() + k * ch;
        end = n_frames;
    } else if (const std::uint64_t head = clip.head.size() / ch; k < head) {
        at = clip.head.data() + k * ch;
        end = std::min(head, n_frames);
    } else {
        const std::uint64_t r = k % clip.ring_frames;
        at = clip.samples.data() + r * ch;
        end = std::min(k - r + clip.ring_frames, n_frames);
    }
    if (k + 1 >= end) return nullptr;
    after = end - 1 - k;
    return at;
}

}  // namespace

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
    rows_.assign(2 * frames, 0.0f);
    float* left = rows_.data();
    float* right = rows_.data() + frames;
    for (auto it = sources_.begin(); it != sources_.end();) {
        Source& s = it->second;
        if (s.paused) {
            ++it;
            continue;
        }
        const PcmClip& clip = *s.clip;
        const std::uint64_t n_frames = clip.frames();
        const bool stereo = clip.channels == 2;
        // Terms whose gain is zero add only zeros, which leave every sum as it
        // is: a source without gains just moves on, and a stereo one without
        // cross gains skips them.
        const float* g = s.gains;
        const bool silent = g[0] == 0.0f && g[1] == 0.0f && g[2] == 0.0f && g[3] == 0.0f;
        const MixLayout layout = !stereo                        ? MixLayout::mono
                                 : g[1] == 0.0f && g[2] == 0.0f ? MixLayout::stereo_straight
                                                                : MixLayout::stereo;
        bool done = false;
        for (std::uint64_t i = 0; i < frames;) {
            const std::uint64_t k = s.position >> 32;
            std::uint64_t after = 0;
            if (const std::int16_t* at = stretch_at(clip, n_frames, k, after)) {
                // Frames k and k + 1 lie together: run every output frame that
                // stays inside the stretch at once, one division per run.
                const std::uint64_t position = s.position & 0xFFFFFFFFu;
                const std::uint64_t limit = std::min<std::uint64_t>(after, 0xFFFFFFFFu) << 32;
                const std::uint64_t run = std::min(frames - i, (limit - 1 - position) / s.step + 1);
                if (!silent) mix_span(layout, at, position, s.step, run, g, left + i, right + i);
                s.position += run * s.step;
                i += run;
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
            // Frame k + 1 is elsewhere: the clip's last frame, or a stretch's end.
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
            left[i] += c0 * g[0] + c1 * g[2];
            right[i] += c0 * g[1] + c1 * g[3];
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
    const std::size_t at = out.size();
    out.resize(at + rows_.size());
    store_rounded(left, right, frames, out.data() + at);
}

}  // namespace tovik::audio
