// The mixer against a numpy float32 model of its loop, written apart from the
// C++: random clips, rates, gains, loops, pauses and stops, sample for sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sound_mixer.h"
#include "sound_python.h"

namespace tovik::audio {
namespace {

// Input lines: "play id rate channels loop g0 g1 g2 g3 samples..." (a mono
// clip's g2 and g3 are 0), "pause id 0|1", "stop id", "mix frames".
// Output: per mix, one line of samples then one line of the ended identifiers.
const char* kNumpyMixer = R"(import sys
f32 = numpy.float32
sources = {}
out = []
for line in open(sys.argv[1]):
    w = line.split()
    if w[0] == "play":
        sid, rate, ch, loop = int(w[1]), int(w[2]), int(w[3]), w[4] == "1"
        g = [f32(float.fromhex(x)) for x in w[5:9]]
        s = numpy.array([int(x) for x in w[9:]], dtype=numpy.int64).reshape(-1, ch)
        sources[sid] = dict(s=s.astype(f32), pos=0, step=(rate << 32) // 48000, g=g,
                            loop=loop, paused=False)
    elif w[0] == "pause":
        if int(w[1]) in sources: sources[int(w[1])]["paused"] = w[2] == "1"
    elif w[0] == "stop":
        sources.pop(int(w[1]), None)
    else:
        frames = int(w[1])
        left = numpy.zeros(frames, dtype=f32)
        right = numpy.zeros(frames, dtype=f32)
        ended = []
        for sid in sorted(sources):
            src = sources[sid]
            if src["paused"]: continue
            s, n = src["s"], len(src["s"])
            span = n << 32
            pos = src["pos"] % span if src["loop"] else src["pos"]
            p = numpy.array([pos + i * src["step"] for i in range(frames)], dtype=object)
            if src["loop"]:
                p = p % span
                count = frames
            else:
                count = int(sum(1 for v in p if v < span))
                p = p[:count]
            k = numpy.array([int(v) >> 32 for v in p], dtype=numpy.int64)
            fr = numpy.array([int(v) & 0xFFFFFFFF for v in p], dtype=numpy.uint32)
            frac = fr.astype(f32) * f32(2.0 ** -32)
            nx = k + 1
            nx[nx >= n] = 0 if src["loop"] else n - 1
            c0 = s[k, 0] + (s[nx, 0] - s[k, 0]) * frac
            c1 = s[k, 1] + (s[nx, 1] - s[k, 1]) * frac if s.shape[1] == 2 else numpy.zeros(count, dtype=f32)
            g = src["g"]
            left[:count] += c0 * g[0] + c1 * g[2]
            right[:count] += c0 * g[1] + c1 * g[3]
            last = int(p[-1]) if count else pos - src["step"]
            src["pos"] = last + src["step"]
            if not src["loop"] and (count < frames or src["pos"] >= span):
                ended.append(sid)
        for sid in ended: del sources[sid]
        mixed = numpy.empty(2 * frames, dtype=numpy.float64)
        mixed[0::2], mixed[1::2] = left, right
        mixed = numpy.clip(mixed, -32768.0, 32767.0)
        rounded = numpy.sign(mixed) * numpy.floor(numpy.abs(mixed) + 0.5)
        out.append(" ".join(str(int(v)) for v in rounded))
        out.append(" ".join(map(str, ended)))
print("\n".join(out))
)";

using testing::hex_float;

// Every call made on the mixer is also written as a line of script. The model replays the whole
// script once at the end, so a call added here must be added to the script at the same point, or
// the two sides drift apart.
TEST(SoundMixerNumpy, RandomClipsGainsRatesAndLoopsMatchTheModel) {
    std::mt19937 rng(25152);
    Mixer m;
    std::ostringstream script;
    // Two entries per mix call, first the samples and then the ended identifiers, in the order the
    // model prints them.
    std::vector<std::string> ours;
    // The steps run from a sixth of a clip frame per output frame at 8000 to just under four at
    // 191988.
    const std::uint32_t rates[] = {8000, 11025, 22050, 32000, 44100, 48000, 96000, 191988};
    std::uniform_real_distribution<float> gain(-2.0f, 2.0f);
    std::vector<std::uint32_t> live;
    auto play = [&] {
        auto c = std::make_shared<PcmClip>();
        c->rate = rates[rng() % 8];
        c->channels = 1 + rng() % 2;
        // About a quarter of the clips have only 1 to 3 frames, so a loop can wrap several times
        // within a single step. C++ does not fix which rng call here runs first, so clips may
        // differ between compilers; both sides still get the same ones.
        const std::size_t frames = 1 + rng() % (rng() % 4 == 0 ? 3 : 700);
        c->samples.resize(frames * c->channels);
        for (auto& v : c->samples) v = static_cast<std::int16_t>(rng());
        const bool loop = rng() % 2 == 0;
        // Order of the gains: channel 0 to left and to right, then channel 1 to left and to right.
        float g[4] = {gain(rng), gain(rng), 0.0f, 0.0f};
        const std::uint32_t id = m.play_clip(c, g[0], g[1], loop);
        if (c->channels == 2) {
            // Stereo clips start with the cross gains 0; set all four sometimes.
            g[3] = g[1];
            // play_clip applies its second gain to the right side of channel 1 for a stereo clip,
            // so the value moves to g[3] before g[1] is cleared. Gains 0.5 and -1 are written as
            // 0.5, 0, 0, -1.
            g[1] = 0.0f;
            if (rng() % 2 == 0) {
                for (float& v : g) v = gain(rng);
                m.set_source_gains(id, 0, g[0], g[1]);
                m.set_source_gains(id, 1, g[2], g[3]);
            }
        }
        // The loop flag prints as 0 or 1, and the model takes only "1" as true.
        script << "play " << id << ' ' << c->rate << ' ' << c->channels << ' ' << loop;
        // Hexadecimal floats carry the exact bits; a rounded decimal gain could change the last
        // digit of a sample.
        for (float v : g) script << ' ' << hex_float(v);
        for (auto v : c->samples) script << ' ' << v;
        script << '\n';
        // Identifiers stay in the list after their source has ended or been stopped, so later
        // pauses and stops also hit sources that are gone. Both sides have to ignore those.
        live.push_back(id);
    };
    for (int i = 0; i < 12; ++i) play();
    for (int call = 0; call < 40; ++call) {
        if (rng() % 3 == 0) play();
        if (!live.empty() && rng() % 4 == 0) {
            const std::uint32_t id = live[rng() % live.size()];
            const bool paused = rng() % 2 == 0;
            m.set_paused(id, paused);
            script << "pause " << id << ' ' << paused << '\n';
        }
        if (!live.empty() && rng() % 8 == 0) {
            const std::uint32_t id = live[rng() % live.size()];
            m.stop(id);
            script << "stop " << id << '\n';
        }
        // One call in five asks for only 0 to 3 frames; the rest ask for 1 to 400.
        const std::uint64_t frames = rng() % 5 == 0 ? rng() % 4 : 1 + rng() % 400;
        std::vector<std::uint32_t> ended;
        std::vector<std::int16_t> out;
        m.mix(ended, frames, out);
        script << "mix " << frames << '\n';
        std::string samples, ids;
        // Single spaces between numbers and none at the end, as Python's join writes them.
        for (auto v : out) samples += (samples.empty() ? "" : " ") + std::to_string(v);
        for (auto v : ended) ids += (ids.empty() ? "" : " ") + std::to_string(v);
        ours.push_back(samples);
        ours.push_back(ids);
    }
    const auto text = testing::run_python(kNumpyMixer, script.str(), {"numpy"});
    if (!text) GTEST_SKIP() << "no python3 with numpy";
    std::vector<std::string> model;
    std::istringstream lines(*text);
    // Empty lines count too: a mix of 0 frames or one that ends no source prints one, and dropping
    // it would shift all the lines after it.
    for (std::string line; std::getline(lines, line);) model.push_back(line);
    // Has to stop the test on a mismatch, since the loop below indexes model by the size of ours.
    ASSERT_EQ(model.size(), ours.size());
    // An even line number holds the samples of call i / 2, an odd one its ended identifiers.
    for (std::size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(ours[i], model[i]) << "line " << i;
}

}  // namespace
}  // namespace tovik::audio
