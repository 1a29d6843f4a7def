// One animation player frame on a 32-bone chain, beside a flat Eigen loop that
// does the same clip samples and blends (two keys per bone, lerp and
// quaternion lerp, weighted sums, one normalisation and matrix per bone): the
// arithmetic floor. Two frames:
//   limits:  256 hosts, 9,984 leaves (39 per host) in 4,096 groups (16 per host)
//   typical: one host, 8 leaves in 3 groups
// Goal: the typical frame within 5 times its flat loop. The typical frame also
// reports its heap allocations.
#include <benchmark/benchmark.h>

#include <Eigen/Geometry>
#include <cmath>
#include <functional>
#include <vector>

#include "animation_fixture.h"
#include "animation_player.h"
#include "heap_counter.h"
#include "player_scene.h"

namespace {

using namespace tovik;

// Times whole `AnimationPlayer::step` calls against hand-written blending of the same clips. One
// `Scene`, built on first use and shared by all four benchmarks, holds the skeleton, 48 clips and
// the node list with three slider trees over the leaves. The player runs pick tree roots through
// their host lists and carry one state from step to step, so the animation moves on with each
// pass. The flat runs look the clips up by name and blend them at a fixed phase, with no graph,
// groups or hosts.
constexpr std::uint32_t kBones = 32;

AnimationClip bench_clip(std::uint32_t seed) {
    test::ClipSpec spec;
    spec.intervals = 30;
    spec.loops = true;
    spec.translation_mask = 0xFFFFFFFFu;
    spec.rotation_mask = 0xFFFFFFFFu;
    spec.delta_axes = {1, 0, 0};
    test::ClipKeys keys;
    for (std::uint32_t f = 0; f < spec.intervals; ++f) {
        std::vector<Float4> rotations(kBones);
        for (std::uint32_t b = 0; b < kBones; ++b) {
            // Half the rotation angle about the unit axis (0.6, 0, 0.8), stored as x, y, z, w.
            // Frame 10, bone 5, seed 3 gives 0.18, a turn of 0.36 radians. The largest half angle,
            // at frame 29, bone 31, seed 47, is 1.07, below a quarter turn, so w stays positive in
            // every key.
            const float half = 0.01f * static_cast<float>(f + b + seed);
            rotations[b] = {std::sin(half) * 0.6f, 0.0f, std::sin(half) * 0.8f, std::cos(half)};
        }
        keys.rotations.push_back(rotations);
    }
    return read_animation_clip(test::write_clip(spec, kBones, keys), kBones);
}

struct Scene {
    SkeletonDefinition skeleton = test::chain_skeleton(kBones);
    AnimationClipLibrary clips;
    std::vector<AnimationGraphNode> nodes;
    std::uint64_t tree39 = 0, tree40 = 0, tree8 = 0;

    // A full binary tree of sliders over leaf slots first .. first + count - 1.
    std::uint64_t tree(std::uint64_t first, std::uint64_t count) {
        // A single leaf needs no slider: its slot is already its node index, which holds only
        // while the leaves are the first nodes in the list. `count` must be at least 1, since 0
        // would split into 0 and 0 without end.
        if (count == 1) return first;
        const std::uint64_t left = tree(first, count / 2);
        const std::uint64_t right = tree(first + count / 2, count - count / 2);
        // Both children are in the list before their parent, so the root of a tree is the node
        // pushed last.
        nodes.push_back(test::scene_slider(left, right));
        return nodes.size() - 1;
    }

    Scene() {
        // Leaves 0..39 for the limits frame (group = slot % 16), 40..47 for
        // the typical one (group = slot % 3).
        for (std::uint32_t i = 0; i < 48; ++i) {
            const std::string key = "clip" + std::to_string(i);
            clips.emplace(key, bench_clip(i));
            // Slots 0 to 39 fill all 16 groups and slots 40 to 47 all three, so each tree below
            // reaches every group of its frame.
            const std::int32_t group = static_cast<std::int32_t>(i < 40 ? i % 16 : i % 3);
            nodes.push_back(
                test::scene_leaf(key, 1.0f + 0.01f * static_cast<float>(i), true, group));
        }
        // A tree of n leaves adds n - 1 sliders: 38 here, at nodes 48 to 85, then 39 up to node
        // 124 and 7 up to node 131. The first two trees share leaves 0 to 38 but no sliders.
        tree39 = tree(0, 39);
        tree40 = tree(0, 40);
        tree8 = tree(40, 8);
    }
};

const Scene& scene() {
    // The flat leaves keep pointers to clips in here, which stay valid because the scene is never
    // changed or destroyed during a run.
    static const Scene s;
    return s;
}

AnimationPlayerState make_state() {
    const std::vector<std::uint32_t> anchors{test::kSceneAnchor};
    AnimationPlayerState state(scene().skeleton, anchors, 1, 0);
    state.scalar_channels[0] = 0.5f;
    return state;
}

std::vector<AnimationPlayerHost> limit_hosts() {
    std::vector<AnimationPlayerHost> hosts;
    for (std::uint64_t h = 0; h < 256; ++h) {
        AnimationPlayerHost host;
        host.key = h + 1;
        // The 16 hosts on the larger tree bring 640 leaves and the other 240 bring 9,360, 10,000
        // in all.
        host.root = h < 16 ? scene().tree40 : scene().tree39;
        // A power of two, so the 256 weights add up to exactly 1.
        host.weight = 1.0f / 256.0f;
        host.active = true;
        hosts.push_back(host);
    }
    return hosts;
}

std::vector<AnimationPlayerHost> typical_hosts() {
    AnimationPlayerHost host;
    host.key = 1;
    host.root = scene().tree8;
    host.weight = 1.0f;
    host.active = true;
    return {host};
}

void run_player(benchmark::State& bench, const std::vector<AnimationPlayerHost>& hosts,
                bool count_allocations) {
    const AnimationGraph graph(scene().nodes);
    AnimationPlayerState state = make_state();
    // The first step runs untimed on the new state, so its one-off setup stays out of both the
    // timing and the allocation count.
    AnimationPlayer::step(state, graph, scene().skeleton, scene().clips, hosts, 1.0f / 60.0f, {},
                          {});
    std::uint64_t allocations = 0;
    for (auto _ : bench) {
        const std::uint64_t before = tovik::bench::heap_allocations();
        AnimationPlayer::step(state, graph, scene().skeleton, scene().clips, hosts, 1.0f / 60.0f,
                              {}, {});
        // Keeps the last step's count only. It is taken in every run, so both frames carry the
        // same overhead, though just one reports it.
        allocations = tovik::bench::heap_allocations() - before;
        benchmark::DoNotOptimize(state.world_matrices.data());
    }
    bench.counters["groups"] = static_cast<double>(state.groups.size());
    if (count_allocations) bench.counters["allocations"] = static_cast<double>(allocations);
}

// The same samples and blends as plain arithmetic: per leaf two frames, per
// bone a lerp of the translations and of the rotations, weighted into sums;
// then one normalisation and one matrix per bone.
struct FlatLeaf {
    const AnimationClip* clip = nullptr;
    float weight = 0.0f;
    float phase = 0.0f;
};

void flat_frame(const std::vector<FlatLeaf>& leaves, std::vector<Eigen::Vector4f>& t_sum,
                std::vector<Eigen::Vector4f>& q_sum, std::vector<Eigen::Matrix4f>& out) {
    for (std::uint32_t b = 0; b < kBones; ++b) {
        t_sum[b].setZero();
        q_sum[b].setZero();
    }
    for (const FlatLeaf& leaf : leaves) {
        const AnimationClip& clip = *leaf.clip;
        // Phase 0.37 of 30 intervals gives 11.1: frames 11 and 12, blended at `t` = 0.1. The phase
        // must stay at or above 0 and below 1; at 1, `f0` would be 30 and the wrap below would not
        // catch it.
        const float h = leaf.phase * static_cast<float>(clip.intervals);
        const auto f0 = static_cast<std::uint32_t>(h);
        // The clip loops, so the last interval, from frame 29, blends back into frame 0.
        const std::uint32_t f1 = f0 + 1 == clip.intervals ? 0 : f0 + 1;
        const float t = h - static_cast<float>(f0);
        const ClipFrame& a = clip.frames[f0];
        const ClipFrame& c = clip.frames[f1];
        for (std::uint32_t b = 0; b < kBones; ++b) {
            const Eigen::Map<const Eigen::Vector4f> ta(a.keys[b].translation.data());
            const Eigen::Map<const Eigen::Vector4f> tc(c.keys[b].translation.data());
            const Eigen::Map<const Eigen::Vector4f> qa(a.keys[b].rotation.data());
            Eigen::Vector4f qc = Eigen::Map<const Eigen::Vector4f>(c.keys[b].rotation.data());
            // q and -q are the same rotation. Flipping the second key when the two point apart
            // makes the blend take the short way round and keeps the sum from cancelling.
            if (qa.dot(qc) < 0.0f) qc = -qc;
            t_sum[b] += leaf.weight * (ta * (1.0f - t) + tc * t);
            q_sum[b] += leaf.weight * (qa * (1.0f - t) + qc * t);
        }
    }
    for (std::uint32_t b = 0; b < kBones; ++b) {
        // Eigen's constructor takes w first, while the keys and the sums store it last.
        const Eigen::Quaternionf q(q_sum[b][3], q_sum[b][0], q_sum[b][1], q_sum[b][2]);
        // The identity supplies the bottom row 0, 0, 0, 1, which the two block writes below leave
        // untouched. Each matrix is relative to the bone's parent; nothing is multiplied down the
        // chain.
        out[b].setIdentity();
        out[b].topLeftCorner<3, 3>() = q.normalized().toRotationMatrix();
        out[b].block<3, 1>(0, 3) = t_sum[b].head<3>();
    }
}

void run_flat(benchmark::State& bench, std::size_t hosts, std::size_t leaves_per_host,
              std::uint32_t first_leaf) {
    std::vector<FlatLeaf> leaves;
    for (std::size_t h = 0; h < hosts; ++h) {
        for (std::uint32_t i = 0; i < leaves_per_host; ++i) {
            const std::string key = "clip" + std::to_string(first_leaf + i);
            // Every host repeats the same leaves, with weights adding up to 1 within the host.
            // `at` throws for a clip outside 0 to 47, so `first_leaf` plus the leaf count may not
            // exceed 48.
            leaves.push_back(
                {&scene().clips.at(key), 1.0f / static_cast<float>(leaves_per_host), 0.37f});
        }
    }
    // Sized once for all passes; `flat_frame` clears the sums itself and allocates nothing.
    std::vector<Eigen::Vector4f> t_sum(kBones), q_sum(kBones);
    std::vector<Eigen::Matrix4f> out(kBones);
    for (auto _ : bench) {
        flat_frame(leaves, t_sum, q_sum, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void BM_PlayerFrameLimits(benchmark::State& bench) {
    run_player(bench, limit_hosts(), false);
}
BENCHMARK(BM_PlayerFrameLimits)->Unit(benchmark::kMillisecond);

void BM_FlatEigenLimits(benchmark::State& bench) {
    // 39 leaves for every host, 9,984 in all, from clips 0 to 38.
    run_flat(bench, 256, 39, 0);
}
BENCHMARK(BM_FlatEigenLimits)->Unit(benchmark::kMillisecond);

void BM_PlayerFrameTypical(benchmark::State& bench) {
    run_player(bench, typical_hosts(), true);
}
BENCHMARK(BM_PlayerFrameTypical)->Unit(benchmark::kMicrosecond);

void BM_FlatEigenTypical(benchmark::State& bench) {
    // Clips 40 to 47, the same eight leaves that `tree8` spans.
    run_flat(bench, 1, 8, 40);
}
BENCHMARK(BM_FlatEigenTypical)->Unit(benchmark::kMicrosecond);

}  // namespace
