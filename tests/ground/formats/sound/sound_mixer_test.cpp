/*
 * Tests the mixer, which turns 16-bit clips into interleaved stereo at 48000 frames a second, with
 * small clips worked out by hand, with random sources against a float model, and with streamed
 * clips against whole ones. Model holds the state of one source, and model_mix moves a set of them
 * on as Mixer::mix moves its sources, so both must get the same gains and frame counts in the same
 * order. Positions and steps are fixed point: the upper 32 bits number the clip frame and the
 * lower 32 are the fraction on the way to the next.
 */
#include "sound_mixer.h"

#include <gtest/gtest.h>

#include "sound_test_errors.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovik::audio {
namespace {

// Makes a clip held whole in samples, with the channels interleaved; the head, ring and total of a
// streamed clip keep their defaults.
std::shared_ptr<PcmClip> clip_of(std::uint32_t rate, std::uint32_t channels,
                                 std::vector<std::int16_t> samples) {
    auto c = std::make_shared<PcmClip>();
    c->rate = rate;
    c->channels = channels;
    c->samples = std::move(samples);
    return c;
}

using testing::error_of;

TEST(SoundMixer, MonoClipEndsInTheCallThatReachesItsEnd) {
    // With 3 frames the position lands exactly on the end, with 4 it runs past it. Either way the
    // source ends in this call and not in the next.
    for (std::uint64_t frames : {3u, 4u}) {
        Mixer m;
        const auto id = m.play_clip(clip_of(48000, 1, {0, 1000, 2000}), 1, 1, false);
        // The values already present show how mix treats its outputs: ended loses the 99, while
        // the samples are appended after the 7.
        std::vector<std::uint32_t> ended{99};
        std::vector<std::int16_t> out{7};
        m.mix(ended, frames, out);
        std::vector<std::int16_t> want{7, 0, 0, 1000, 1000, 2000, 2000};
        if (frames == 4) want.insert(want.end(), {0, 0});
        EXPECT_EQ(out, want);
        EXPECT_EQ(ended, std::vector<std::uint32_t>{id});
        EXPECT_EQ(m.source_count(), 0u);
    }
}

TEST(SoundMixer, LoopingInterpolatesTowardsTheFirstFrame) {
    Mixer m;
    // The right gain of 0.5 makes each pair in want a value followed by its half.
    m.play_clip(clip_of(24000, 1, {0, 1000}), 1, 0.5f, true);
    std::vector<std::uint32_t> ended;
    std::vector<std::int16_t> out;
    m.mix(ended, 6, out);
    // Half-frame steps: 0, 500, 1000, 500 (last towards first), 0, 500.
    const std::vector<std::int16_t> want{0, 0, 500, 250, 1000, 500, 500, 250, 0, 0, 500, 250};
    EXPECT_EQ(out, want);
    EXPECT_TRUE(ended.empty());
}

TEST(SoundMixer, GainsSaturateAfterSummingAndStereoKeepsSides) {
    Mixer m;
    m.play_clip(clip_of(48000, 1, {20000, -20000, 100}), 1, 1, false);
    m.play_clip(clip_of(48000, 1, {20000, -20000, -300}), 1, 1, false);
    std::vector<std::uint32_t> ended;
    std::vector<std::int16_t> out;
    m.mix(ended, 3, out);
    // 20000 + 20000 is clamped only after the sum, and 100 - 300 gives -200. Clamping each source
    // alone would not show the difference from plain addition.
    EXPECT_EQ(out, (std::vector<std::int16_t>{32767, 32767, -32768, -32768, -200, -200}));
    EXPECT_EQ(ended, (std::vector<std::uint32_t>{0, 1}));

    Mixer s;
    const auto id = s.play_clip(clip_of(48000, 2, {100, 200, 300, 400}), 1, 0, false);
    // Needed because mix appends; ended is replaced by the call itself.
    out.clear();
    s.mix(ended, 2, out);
    // For a stereo clip the two gains belong to the left and right channels, so the 200 and 400 of
    // the right channel vanish and do not leak to the left.
    EXPECT_EQ(out, (std::vector<std::int16_t>{100, 0, 300, 0}));
    EXPECT_EQ(ended, std::vector<std::uint32_t>{id});
}

TEST(SoundMixer, ControlsAndErrors) {
    Mixer m;
    auto mono = clip_of(22050, 1, std::vector<std::int16_t>(1000, 1));
    EXPECT_EQ(error_of([&] { m.play_clip(clip_of(0, 1, {1}), 1, 1, false); }),
              "Mixer: only mono or stereo clips are mixed");
    EXPECT_EQ(error_of([&] {
                  m.play_clip(clip_of(8000, 3, {1, 2, 3}), 1, 1, false);
              }),
              "Mixer: only mono or stereo clips are mixed");
    EXPECT_EQ(error_of([&] { m.play_clip(nullptr, 1, 1, false); }),
              "Mixer: only mono or stereo clips are mixed");
    // A loop goes back by the clip's length, which for no frames would lead nowhere.
    EXPECT_EQ(error_of([&] { m.play_clip(clip_of(8000, 1, {}), 1, 1, true); }),
              "Mixer: an empty clip cannot loop");
    const auto a = m.play_clip(mono, 1, 1, false);
    const auto b = m.play_clip(mono, 1, 1, false);
    // The four refused calls above used up no identifier.
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 1u);
    // A mono clip has only source channel 0. An unknown source is ignored even with channel 5, as
    // the next call shows, so the source is looked up before the channel is judged.
    EXPECT_EQ(error_of([&] { m.set_source_gains(a, 1, 1, 1); }), "Mixer: no such source channel");
    m.set_source_gains(77, 5, 1, 1);  // no such source: ignored
    m.set_paused(77, true);
    const std::uint64_t step = (std::uint64_t{22050} << 32) / 48000;
    // Counts the clip frames that must exist to mix 100 more. A step is about 0.459 clip frames,
    // so 100 steps reach frame 45; interpolation also reads frame 46, which makes 47 frames.
    EXPECT_EQ(m.frames_needed(mono.get(), 100), ((100 * step) >> 32) + 2);
    std::vector<std::uint32_t> ended;
    std::vector<std::int16_t> out;
    m.set_paused(a, true);
    m.mix(ended, 200, out);
    // The paused source stays behind and is ignored; the other one moved on.
    EXPECT_EQ(m.frames_needed(mono.get(), 100), ((300 * step) >> 32) + 2);
    m.set_paused(b, true);
    EXPECT_EQ(m.frames_needed(mono.get(), 100), 0u);
    // stop tells whether it found the source: 1 the first time, 0 once it is gone.
    EXPECT_EQ(m.stop(a), 1u);
    EXPECT_EQ(m.stop(a), 0u);
}

TEST(SoundMixer, ReadsStreamedClipsThroughHeadAndRing) {
    auto c = std::make_shared<PcmClip>();
    c->rate = 48000;
    c->channels = 1;
    c->ring_frames = 4;
    // The clip ends by this total, not by the four frames in samples. Nothing refills the ring
    // here, so frames 3 and 7 both read 23.
    c->total_frames = 10;
    c->head = {10, 11, 12};
    c->samples = {20, 21, 22, 23};  // frame k >= 3 reads samples[k % 4]
    Mixer m;
    m.play_clip(c, 1, 0, false);
    std::vector<std::uint32_t> ended;
    std::vector<std::int16_t> out;
    m.mix(ended, 10, out);
    std::vector<std::int16_t> left;
    for (std::size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
    EXPECT_EQ(left, (std::vector<std::int16_t>{10, 11, 12, 23, 20, 21, 22, 23, 20, 21}));
    EXPECT_EQ(ended.size(), 1u);
}

// Float model of the mixing loop, written from the rule.
struct Model {
    std::shared_ptr<PcmClip> clip;
    // Fixed point with 32 fraction bits; at a clip rate of 24000 the step is half a frame,
    // 0x80000000.
    std::uint64_t pos = 0, step = 0;
    // Channel 0 to left and right, then channel 1 to left and right.
    float g[4];
    bool loop;
    // Ended models stay in the map and are passed over, so identifiers keep matching those of the
    // mixer.
    bool alive = true;
};

// The samples one mix call of `frames` gives and the sources it ends.
std::vector<std::int16_t> model_mix(std::map<std::uint32_t, Model>& models, std::uint64_t frames,
                                    std::vector<std::uint32_t>& want_ended) {
    std::vector<float> acc(2 * frames, 0.0f);
    // The map is walked by rising identifier. That fixes the order of want_ended and also the
    // order in which sources are added, which can change the last bits of a float sum.
    for (auto& [id, md] : models) {
        if (!md.alive) continue;
        const PcmClip& c = *md.clip;
        const std::uint64_t n_frames = c.samples.size() / c.channels;
        bool ended = false;
        // i grows only when a frame has been written, so going back to the loop start repeats the
        // same output frame.
        for (std::uint64_t i = 0; i < frames && !ended;) {
            std::uint64_t k = md.pos >> 32;
            if (k >= n_frames) {
                if (md.loop) {
                    // Subtracts one length at a time and keeps the fraction: in a clip of 2
                    // frames, position 2.5 becomes 0.5. A step longer than the clip takes several
                    // turns.
                    md.pos -= n_frames << 32;
                    continue;
                }
                ended = true;
                break;
            }
            // The last frame leans towards the first in a loop and towards itself otherwise, so a
            // clip that ends holds its last value.
            std::uint64_t n = k + 1 >= n_frames ? (md.loop ? 0 : n_frames - 1) : k + 1;
            // The conversion rounds the fraction to the 24 bits of a float; dividing by a power of
            // two adds no further error. The exact comparison of outputs depends on this rounding.
            float f = static_cast<float>(md.pos & 0xFFFFFFFFu) / 4294967296.0f;
            auto at = [&](std::uint64_t fr, std::uint32_t chn) {
                return static_cast<float>(c.samples[fr * c.channels + chn]);
            };
            float c0 = at(k, 0) + (at(n, 0) - at(k, 0)) * f;
            float c1 = c.channels == 2 ? at(k, 1) + (at(n, 1) - at(k, 1)) * f : 0.0f;
            acc[2 * i] += c0 * md.g[0] + c1 * md.g[2];
            acc[2 * i + 1] += c0 * md.g[1] + c1 * md.g[3];
            md.pos += md.step;
            ++i;
        }
        // The second test ends a source whose last step reached the end just as the call ran out
        // of frames. A clip of 3 frames at step 1 stands at 3 after 3 frames and ends there.
        if (ended || (!md.loop && (md.pos >> 32) >= n_frames)) {
            md.alive = false;
            want_ended.push_back(id);
        }
    }
    std::vector<std::int16_t> want;
    // Clamping first keeps the rounded value within 16 bits for the cast; std::round takes halves
    // away from zero.
    for (float v : acc)
        want.push_back(static_cast<std::int16_t>(std::round(std::clamp(v, -32768.0f, 32767.0f))));
    return want;
}

TEST(SoundMixer, RandomClipsMatchFloatModel) {
    std::mt19937 rng(2026);
    for (int round = 0; round < 20; ++round) {
        Mixer m;
        std::map<std::uint32_t, Model> models;
        const int count = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < count; ++i) {
            const std::uint32_t ch = 1 + rng() % 2;
            const std::uint32_t rates[] = {8000, 11025, 22050, 44100, 48000, 96000};
            std::vector<std::int16_t> s((1 + rng() % 300) * ch);
            for (auto& v : s) v = static_cast<std::int16_t>(rng());
            auto clip = clip_of(rates[rng() % 6], ch, s);
            std::uniform_real_distribution<float> g(-1.5f, 1.5f);
            // Values in a braced list are evaluated from left to right, so the gains are drawn
            // before the loop flag.
            Model md{clip,
                     0,
                     (std::uint64_t{clip->rate} << 32) / 48000,
                     {g(rng), g(rng), g(rng), g(rng)},
                     rng() % 2 == 0};
            const auto id = m.play_clip(clip, md.g[0], md.g[1], md.loop);
            if (ch == 1) md.g[2] = md.g[3] = 0;
            // Both channels are set anew because play_clip takes a stereo clip's second gain for
            // channel 1 on the right, while g[1] of the model sends channel 0 to the right.
            m.set_source_gains(id, 0, md.g[0], md.g[1]);
            if (ch == 2) m.set_source_gains(id, 1, md.g[2], md.g[3]);
            models[id] = md;
        }
        // Later calls start from the positions that earlier ones left behind, so an error in the
        // carried state shows up even if the first call matches.
        for (int call = 0; call < 3; ++call) {
            const std::uint64_t frames = 50 + rng() % 200;
            std::vector<std::uint32_t> want_ended;
            const auto want = model_mix(models, frames, want_ended);
            std::vector<std::uint32_t> ended;
            std::vector<std::int16_t> out;
            m.mix(ended, frames, out);
            ASSERT_EQ(out, want) << round << " " << call;
            ASSERT_EQ(ended, want_ended);
        }
    }
}

// Gains of zero (of either sign) leave out their terms; silent sources still
// move on and end. Gains change between calls, so a source changes its kind.
TEST(SoundMixer, ZeroGainsMatchFloatModel) {
    std::mt19937 rng(77);
    // -0.0f compares equal to 0.0f, so a shortcut for zero gains meets both signs.
    const float table[] = {0.0f, -0.0f, 0.75f, -1.5f};
    auto pick = [&](float* g, std::uint32_t ch) {
        for (int j = 0; j < 4; ++j) g[j] = table[rng() % 4];
        // Half of the picks silence the source completely; its position must move on all the same,
        // or it would end in the wrong call.
        if (rng() % 2 == 0) g[0] = g[1] = g[2] = g[3] = rng() % 2 == 0 ? 0.0f : -0.0f;
        if (ch == 1) g[2] = g[3] = 0.0f;
    };
    for (int round = 0; round < 30; ++round) {
        Mixer m;
        std::map<std::uint32_t, Model> models;
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t ch = 1 + rng() % 2;
            const std::uint32_t rates[] = {11025, 22050, 48000, 96000};
            std::vector<std::int16_t> s((1 + rng() % 200) * ch);
            for (auto& v : s) v = static_cast<std::int16_t>(rng());
            Model md{clip_of(rates[rng() % 4], ch, s), 0, 0, {}, rng() % 2 == 0};
            // Set afterwards because the step depends on the rate of the clip that the line above
            // has just created.
            md.step = (std::uint64_t{md.clip->rate} << 32) / 48000;
            // The gains of 1 never sound: each live source gets new ones before every mix.
            const auto id = m.play_clip(md.clip, 1, 1, md.loop);
            models[id] = md;
        }
        for (int call = 0; call < 4; ++call) {
            for (auto& [id, md] : models) {
                if (!md.alive) continue;
                pick(md.g, md.clip->channels);
                m.set_source_gains(id, 0, md.g[0], md.g[1]);
                if (md.clip->channels == 2) m.set_source_gains(id, 1, md.g[2], md.g[3]);
            }
            const std::uint64_t frames = 1 + rng() % 150;
            std::vector<std::uint32_t> want_ended;
            const auto want = model_mix(models, frames, want_ended);
            std::vector<std::uint32_t> ended;
            std::vector<std::int16_t> out;
            m.mix(ended, frames, out);
            ASSERT_EQ(out, want) << round << " " << call;
            ASSERT_EQ(ended, want_ended) << round << " " << call;
        }
    }
}

// A streamed clip sounds exactly like the whole clip holding the same frames,
// wherever its head ends and its ring wraps.
TEST(SoundMixer, StreamedClipsMatchTheWholeClip) {
    std::mt19937 rng(5150);
    const std::uint32_t rates[] = {11025, 22050, 44100, 48000, 96000};
    for (int round = 0; round < 40; ++round) {
        Mixer streamed, whole;
        std::vector<std::uint32_t> ids;
        for (int i = 0; i < 3; ++i) {
            auto c = std::make_shared<PcmClip>();
            c->rate = rates[rng() % 5];
            c->channels = 1 + rng() % 2;
            // The random sizes include an empty head, a head longer than the whole clip, and a
            // ring larger or far smaller than the total.
            c->ring_frames = 1 + rng() % 40;
            c->total_frames = 1 + rng() % 300;
            c->head.resize((rng() % 30) * c->channels);
            c->samples.resize(c->ring_frames * c->channels);
            for (auto& v : c->head) v = static_cast<std::int16_t>(rng());
            for (auto& v : c->samples) v = static_cast<std::int16_t>(rng());
            std::vector<std::int16_t> flat;
            // The whole clip is filled through sample_at, so this test shows that mix reads
            // streamed frames exactly as sample_at gives them. The ring keeps its contents
            // throughout, so a frame has the same value whenever it is read.
            for (std::uint64_t k = 0; k < c->total_frames; ++k)
                for (std::uint32_t ch = 0; ch < c->channels; ++ch)
                    flat.push_back(c->sample_at(k, ch));
            const bool loop = rng() % 2 == 0;
            // One gain in five is zero, which drops that side's term.
            const float g0 = rng() % 5 == 0 ? 0.0f : 0.8f, g1 = rng() % 5 == 0 ? 0.0f : -0.6f;
            // Both mixers get their clips in the same order and so hand out the same identifiers;
            // the one kept here serves for both.
            const auto id = streamed.play_clip(c, g0, g1, loop);
            whole.play_clip(clip_of(c->rate, c->channels, flat), g0, g1, loop);
            if (c->channels == 2 && rng() % 2 == 0) {
                // Adds the cross gain from channel 1 to the left, so a streamed stereo clip is
                // also mixed with both channels on one side.
                streamed.set_source_gains(id, 1, 0.3f, 1.1f);
                whole.set_source_gains(id, 1, 0.3f, 1.1f);
            }
            ids.push_back(id);
        }
        for (int call = 0; call < 5; ++call) {
            // A quarter of the calls ask for 0 to 4 frames, so many calls begin at odd places
            // close to the end of the head or the wrap of the ring.
            const std::uint64_t frames = rng() % 4 == 0 ? rng() % 5 : 1 + rng() % 300;
            std::vector<std::uint32_t> ended_streamed, ended_whole;
            std::vector<std::int16_t> out_streamed, out_whole;
            streamed.mix(ended_streamed, frames, out_streamed);
            whole.mix(ended_whole, frames, out_whole);
            ASSERT_EQ(out_streamed, out_whole) << round << " " << call;
            ASSERT_EQ(ended_streamed, ended_whole) << round << " " << call;
        }
    }
}

}  // namespace
}  // namespace tovik::audio
