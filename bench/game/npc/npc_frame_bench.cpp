// A frame of a level's NPCs: every controller runs its pre-step and think
// step (think groups of 4; the think step's host is built once and kept
// while nothing it was built from changes) over actors that answer at once.
// Beside it, a flat loop makes the same actor reads and the same move per
// thinking NPC through plain function pointers, the least the frame could
// cost. A host build (what every other translated call pays) is measured
// alone with the heap allocations it makes.

#include <benchmark/benchmark.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "heap_counter.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "solo_actor_simulation.h"
#include "solo_collision_world.h"
#include "weapon_fixture.h"
#include "weapon_inventory.h"

namespace {

using namespace tovik;

// Also the length of one think cycle in frames, which is why the warm-ups, the call count and the
// flat loop all use it.
constexpr std::uint32_t kThinkGroups = 4;

// Actors that answer from one plain record each.
class QuietActors final : public NpcAiActorHost {
public:
    // Level::frame raises this once the last NPC has run, so state_serial gives the same answer to
    // all NPCs within a frame and a new one in the next.
    std::uint32_t serial = 0;
    NpcMatrix matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::uint64_t moves = 0;
    // Each override adds one here, setters as well as reads. calls_per_think takes the difference
    // of two readings, so an override added without the increment would make the flat loop too
    // cheap.
    std::uint64_t calls = 0;

    bool enabled(SoloActorSimulation&) override {
        ++calls;
        return true;
    }
    std::uint8_t life_state(SoloActorSimulation&) override {
        ++calls;
        return 0;
    }
    NpcMatrix root_matrix(SoloActorSimulation&) override {
        ++calls;
        return matrix;
    }
    std::uint32_t stealth_word(SoloActorSimulation&) override {
        ++calls;
        return 0;
    }
    std::uint32_t status_word(SoloActorSimulation&) override {
        ++calls;
        return 0;
    }
    std::uint32_t status_mode_word(SoloActorSimulation&) override {
        ++calls;
        return 0;
    }
    std::uint8_t held_weapon_class(SoloActorSimulation&) override {
        ++calls;
        return 6;
    }
    std::array<std::uint8_t, 2> navigation_bytes(SoloActorSimulation&) override {
        ++calls;
        return {1, 0};
    }
    float navigation_speed(SoloActorSimulation&) override {
        ++calls;
        return 0.0f;
    }
    std::int32_t movement_mode(SoloActorSimulation&) override {
        ++calls;
        return 0;
    }
    bool landing_allowed(SoloActorSimulation&) override {
        ++calls;
        return false;
    }
    bool supported(SoloActorSimulation&) override {
        ++calls;
        return true;
    }
    float speed_factor(SoloActorSimulation&) override {
        ++calls;
        return 1.0f;
    }
    std::uint8_t health_byte_17(SoloActorSimulation&) override {
        ++calls;
        return 0;
    }
    bool roots_unbound(SoloActorSimulation&) override {
        ++calls;
        return true;
    }
    std::uint32_t held_item_word(SoloActorSimulation&) override {
        ++calls;
        return 2;
    }
    std::array<float, 4> center_position(SoloActorSimulation&) override {
        ++calls;
        return {0, 0, 1, 1};
    }
    // The body is ignored, as in the other answers, so every NPC gets the same handle.
    std::uint64_t handle(SoloActorSimulation&) override {
        ++calls;
        return 0x100000;
    }
    std::uint32_t state_serial(SoloActorSimulation&) override {
        ++calls;
        return serial;
    }
    std::uint8_t controlled(SoloActorSimulation&) override {
        ++calls;
        return 1;
    }
    void activate(SoloActorSimulation&, bool) override { ++calls; }
    void deactivate(SoloActorSimulation&, bool) override { ++calls; }
    void clear_motion(SoloActorSimulation&) override { ++calls; }
    void run_landing(SoloActorSimulation&) override { ++calls; }
    void or_request_bits(SoloActorSimulation&, std::uint32_t) override { ++calls; }
    void run_dead_landing(SoloActorSimulation&) override { ++calls; }
    void set_placement(SoloActorSimulation&, const std::array<float, 4>&, float, float) override {
        ++calls;
        ++moves;
    }
    void apply_ai_action(SoloActorSimulation&, std::int32_t, bool) override { ++calls; }
    void teleport(SoloActorSimulation&, std::uint8_t, const NpcMatrix&) override { ++calls; }
    void queue_vector_message(SoloActorSimulation&, std::int32_t,
                              const std::array<float, 4>&) override {
        ++calls;
    }
    void queue_carry_pickup(SoloActorSimulation&, std::uint32_t, std::uint8_t,
                            std::function<std::uint64_t(std::uint32_t)>) override {
        ++calls;
    }
    void script_ai_notification(SoloActorSimulation&, std::uint32_t, std::int32_t, std::int32_t,
                                std::uint64_t, std::int32_t) override {
        ++calls;
    }
    void play_static_sound(SoloActorSimulation&, std::uint32_t) override { ++calls; }
    std::array<std::uint8_t, 3> root_bytes(SoloActorSimulation&) override {
        ++calls;
        return {1, 1, 0};
    }
    void set_controlled(SoloActorSimulation&, std::uint8_t) override { ++calls; }
    std::uint8_t pickupable(SoloActorSimulation&) override {
        ++calls;
        return 0;
    }
};

// Owns everything one run needs, with npcs[i] always paired with bodies[i]. The system keeps the
// address of the actors member, so a Level has to stay where it was built. Members are destroyed
// in reverse order, which ends the controllers before the bodies and the system.
struct Level {
    QuietActors actors;
    NpcAiSystem system;
    NpcNodeGraph nodes;
    std::uint64_t rng = 11;
    std::vector<std::unique_ptr<SoloActorSimulation>> bodies;
    std::vector<std::unique_ptr<NpcAiController>> npcs;

    explicit Level(std::size_t count) {
        // The system gets its actor host and group count before the first controller is made from
        // it.
        system.actors = &actors;
        system.think_groups = kThinkGroups;
        SoloActorWorldLink link;
        // One collision world is put in the link, and the same link serves every body.
        link.collision_world = std::make_shared<SoloCollisionWorld>();
        for (std::size_t i = 0; i < count; ++i) {
            bodies.push_back(
                SoloActorSimulation::make_alone(link, {}, nullptr, std::nullopt, {}, {}, true));
            npcs.push_back(std::make_unique<NpcAiController>(system, nodes, -1,
                                                             static_cast<std::uint32_t>(i), rng));
            npcs.back()->activated(*bodies.back());
        }
    }

    // Takes each NPC through binding, pre-step and think before going on to the next, so the order
    // of the NPCs is fixed.
    void frame(float elapsed) {
        for (std::size_t i = 0; i < npcs.size(); ++i) {
            npcs[i]->bind_actor(*bodies[i]);
            npcs[i]->pre_step(*bodies[i], elapsed);
            npcs[i]->think(*bodies[i], elapsed);
        }
        // Raised after the loop rather than inside it; otherwise NPCs of the same frame would see
        // different serials.
        ++actors.serial;
    }
};

void BM_NpcFrame(benchmark::State& state) {
    Level level(static_cast<std::size_t>(state.range(0)));
    for (std::uint32_t i = 0; i < kThinkGroups; ++i)
        level.frame(0.016f);  // past the first mode change
    for (auto _ : state) level.frame(0.016f);
    state.counters["npcs"] = static_cast<double>(state.range(0));
    // A rate inverted is time per item: 1000 iterations over 16 NPCs in 1.6 ms are 16000 items at
    // 100 ns each. The figure averages thinking and waiting NPCs.
    state.counters["ns_per_npc"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NpcFrame)->Arg(16)->Arg(256);

// Actor-host calls one thinking NPC makes in a controller frame, counted
// over one think cycle of the level.
std::uint64_t calls_per_think(Level& level) {
    // The level has usually been running, so only the growth of the counter from here on counts.
    const std::uint64_t before = level.actors.calls;
    for (std::uint32_t i = 0; i < kThinkGroups; ++i) level.frame(0.016f);
    // The total includes the calls of pre-steps and of frames without a think. Whole-number
    // division drops the rest, so 500 calls over 16 NPCs give 31.
    return (level.actors.calls - before) / level.npcs.size();
}

using FlatRead = std::uint32_t (*)(QuietActors&, SoloActorSimulation&);

// As many actor-host calls per thinking NPC as the controllers make, the
// last of them the move, through plain function pointers.
void BM_NpcFlatLoop(benchmark::State& state) {
    // A full Level is built here as well, so the loop walks the same kinds of components and
    // bodies as the controllers do.
    Level level(static_cast<std::size_t>(state.range(0)));
    for (std::uint32_t i = 0; i < kThinkGroups; ++i) level.frame(0.016f);
    // Measured on the warmed-up level before timing starts, so the loop below follows the
    // controllers if their number of calls changes.
    const std::uint64_t calls = calls_per_think(level);
    // Lambdas without captures convert to plain function pointers. QuietActors is final, so the
    // compiler can bind the call inside each one directly instead of going through the virtual
    // table.
    const std::array<FlatRead, 6> reads{
        [](QuietActors& a, SoloActorSimulation& s) -> std::uint32_t {
            return a.enabled(s) ? 1 : 0;
        },
        [](QuietActors& a, SoloActorSimulation& s) -> std::uint32_t { return a.life_state(s); },
        [](QuietActors& a, SoloActorSimulation& s) -> std::uint32_t {
            // The host returns the whole matrix by value, and one element of it is enough to feed
            // the sum.
            return static_cast<std::uint32_t>(a.root_matrix(s)[13]);
        },
        [](QuietActors& a, SoloActorSimulation& s) -> std::uint32_t { return a.stealth_word(s); },
        [](QuietActors& a, SoloActorSimulation& s) -> std::uint32_t { return a.status_word(s); },
        [](QuietActors& a, SoloActorSimulation& s) -> std::uint32_t {
            return a.supported(s) ? 1 : 0;
        },
    };
    // The move has its own pointer type because it takes a position and two floats and returns
    // nothing.
    void (*move)(QuietActors&, SoloActorSimulation&, const std::array<float, 4>&, float,
                 float) = [](QuietActors& a, SoloActorSimulation& s, const std::array<float, 4>& p,
                             float h, float v) { a.set_placement(s, p, h, v); };
    std::uint32_t frame = 0;
    for (auto _ : state) {
        // All NPCs think together on frames 3, 7, 11 and so on, and the three frames between only
        // add time. The reported time is the average over such cycles. The counter may wrap, since
        // 2^32 is a multiple of 4.
        const bool thinks = frame % kThinkGroups == kThinkGroups - 1;
        for (std::size_t i = 0; i < level.npcs.size(); ++i) {
            NpcAiComponent& c = level.npcs[i]->component;
            SoloActorSimulation& body = *level.bodies[i];
            if (!thinks) {
                c.think_time += 0.016f;
                continue;
            }
            std::uint32_t sum = 0;
            // Leaves one call for the move: with calls = 10 it makes nine reads, entries 0 to 5
            // and then 0 to 2. Writing k + 1 < calls instead of k < calls - 1 also keeps a count
            // of zero from wrapping to a huge number.
            for (std::uint64_t k = 0; k + 1 < calls; ++k)
                sum += reads[k % reads.size()](level.actors, body);
            // Without a use of the sum the compiler could drop reads whose results go nowhere.
            benchmark::DoNotOptimize(sum);
            move(level.actors, body, {0.0f, 1.0f, 0.0f, 0.0f}, 0.0f, 0.0f);
            c.think_time = 0.0f;
        }
        ++frame;
    }
    state.counters["npcs"] = static_cast<double>(state.range(0));
    state.counters["calls_per_think"] = static_cast<double>(calls);
}
BENCHMARK(BM_NpcFlatLoop)->Arg(16)->Arg(256);

// The same frame with every NPC sensing: each knows eight objects of the
// level (none of them an enemy), which only the frame's one thinker updates,
// so the difference to BM_NpcFrame is the perception's cost per frame and
// stays the same for 16 and 256 NPCs.
struct SensingLevel : Level {
    // Shared by all NPCs and addressed by handles from 1 to 8, where handle o means objects[o -
    // 1].
    std::array<NpcSenseObject, 8> objects{};
    std::array<std::uint8_t, 256> teams{};  // nobody is anybody's enemy
    // Sized once in the constructor and not resized after, because each controller is given a
    // pointer to its element.
    std::vector<NpcPerceptionHost> senses;

    // The base constructor runs first, so the controllers exist by the time they are linked to
    // their senses.
    explicit SensingLevel(std::size_t count) : Level(count), senses(count) {
        for (std::size_t k = 0; k < objects.size(); ++k) {
            NpcSenseObject& v = objects[k];
            // The ids run from 100 to 107 and are separate from the handles 1 to 8 used for
            // lookup.
            v.id = static_cast<std::int32_t>(k) + 100;
            v.enabled = v.present = 1;
            v.is_actor = 1;
            v.team = 4;
            v.position = v.world_position = {static_cast<float>(k), 5.0f, 0.0f, 1.0f};
        }
        for (std::size_t i = 0; i < count; ++i) {
            NpcPerceptionHost& h = senses[i];
            h.self = 0x100000 + i;
            h.head_matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            h.team_matrix = &teams;
            // Handle 0 and handles above 8 find nothing, while handle 3 returns a copy of
            // objects[2] with id 102. The lambda holds this, one more reason the level must not
            // move.
            h.object = [this](std::uint64_t o) -> std::optional<NpcSenseObject> {
                if (o == 0 || o > objects.size()) return std::nullopt;
                return objects[o - 1];
            };
            NpcAiController& npc = *npcs[i];
            npc.set_perception_link(&h);
            // Takes the notices that making the objects known may produce; the benchmark does not
            // read them.
            std::vector<NpcPerceptionNotice> notices;
            // Awareness is set up here, outside the timed loop, after the perception link is in
            // place.
            for (std::uint64_t o = 1; o <= objects.size(); ++o)
                npc.perception.add_awareness(h, o, 1, 0.0f, notices);
        }
    }
};

void BM_NpcFrameSensing(benchmark::State& state) {
    SensingLevel level(static_cast<std::size_t>(state.range(0)));
    // One untimed think cycle, the same warm-up as in BM_NpcFrame, so that the two results can be
    // subtracted.
    for (std::uint32_t i = 0; i < kThinkGroups; ++i) level.frame(0.016f);
    for (auto _ : state) level.frame(0.016f);
    state.counters["npcs"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_NpcFrameSensing)->Arg(16)->Arg(256);

void BM_NpcHostBuild(benchmark::State& state) {
    Level level(1);
    NpcAiController& npc = *level.npcs[0];
    SoloActorSimulation& body = *level.bodies[0];
    // Builds a few hosts before the counter is read, so that allocations made only the first time
    // do not enter the average.
    for (int i = 0; i < 16; ++i) benchmark::DoNotOptimize(npc.host(body));
    const std::uint64_t before = bench::heap_allocations();
    for (auto _ : state) {
        // The host dies at the end of each pass, so its destruction is timed along with the build.
        NpcAiHost host = npc.host(body);
        benchmark::DoNotOptimize(host);
    }
    // The growth of the heap counter spread over the passes: 5000 allocations in 1000 iterations
    // report 5.
    state.counters["allocations_per_build"] =
        static_cast<double>(bench::heap_allocations() - before) /
        static_cast<double>(state.iterations());
}
BENCHMARK(BM_NpcHostBuild);

// A frame of remote NPCs: each update builds its host, asks the remote link
// for the owner's aim and motion, replays a due shot at a live target and
// runs the locomotion. The link calls besides the actions are counted.
struct RemoteLevel : Level {
    // Parsed once per level and shared by pointer. Its one weapon is the one that every inventory
    // names in slot 0.
    WeaponDatabase database = WeaponDatabase::parse(test::wdb_file({test::weapon(0)}));
    // Must keep its size after construction, since each link's inventory lambda holds a reference
    // to one element.
    std::vector<WeaponInventory> inventories;
    NpcPerceptionHost sense;
    // Raised by aim, motion, teleport, owner_key, object_of_key and fire_counter. The
    // owner_present and release_owner lambdas leave it alone, so they are missing from the
    // reported figure.
    std::uint64_t link_calls = 0;
    std::uint64_t actions = 0;

    explicit RemoteLevel(std::size_t count) : Level(count), inventories(count) {
        // Answers yes whatever the inventory holds, so this check does not stop a shot.
        system.can_fire_current = [](WeaponInventory&, const WeaponDatabase&) { return true; };
        // Any handle finds the same present object, so the target lookup cannot come back empty.
        sense.object = [](std::uint64_t) {
            NpcSenseObject v;
            v.id = 9;
            v.enabled = v.present = 1;
            return std::optional<NpcSenseObject>(v);
        };
        for (std::size_t i = 0; i < count; ++i) {
            WeaponInventory& inventory = inventories[i];
            inventory.slots[0].weapon_id = 0;
            // A large load leaves room for a long run of shots.
            inventory.slots[0].loaded = 1000000;
            inventory.active_slot = 0;
            NpcAiController& npc = *npcs[i];
            NpcCombatLink link;
            link.inventory = [&inventory] { return &inventory; };
            link.weapon_database = &database;
            // A constant in place of a random number keeps the updates alike from run to run.
            link.random = [] { return 1u; };
            link.aim = [](std::uint64_t, std::int32_t, std::int32_t, float) {};
            link.actor_action = [this](const NpcAiSend&) { ++actions; };
            // Every target has its eye at the same point, 30 units along x.
            link.eye_c0_of = [](std::uint64_t, std::int32_t) {
                return NpcVec4f{30.0f, 0.0f, 1.5f, 1.0f};
            };
            link.secondary = [] { return std::optional<std::array<std::uint8_t, 2>>{}; };
            npc.set_combat_link(link);
            npc.set_perception_link(&sense);
            NpcRemoteLink& r = npc.remote_link;
            // Each answer reports a target and a held trigger, so the update has a shot to
            // consider in every frame.
            r.aim = [this] {
                ++link_calls;
                NpcRemoteAim a;
                a.has_target = a.firing = 1;
                a.target_key = 1;
                return std::optional<NpcRemoteAim>(a);
            };
            // The owner's position is the same in every answer while its speed is 0.5.
            r.motion = [this] {
                ++link_calls;
                NpcRemoteMotion m;
                m.speed = 0.5f;
                m.position = {0.0f, 1.0f, 0.0f, 1.0f};
                return std::optional<NpcRemoteMotion>(m);
            };
            r.teleport = [this](const std::array<float, 4>&) { ++link_calls; };
            r.owner_key = [this] {
                ++link_calls;
                return 0x20001u;
            };
            r.owner_present = [](std::uint32_t) { return true; };
            // The key is ignored: handle 5 comes back for each one, and the shared sense resolves
            // it.
            r.object_of_key = [this](std::uint32_t) {
                ++link_calls;
                return std::uint64_t{5};
            };
            r.release_owner = [](std::uint32_t) {};
            r.fire_counter = [this] {
                ++link_calls;
                return true;
            };
            // Comes last, when the combat, perception and remote links are all filled in and can
            // answer whatever the change to remote asks of them.
            npc.become_remote(*bodies[i], false);
        }
        // Replaces the four groups set by the base constructor, so that every NPC updates in every
        // frame. The counters below rely on this when they divide by frames times NPCs.
        system.think_groups = 1;
    }
};

void BM_RemoteUpdate(benchmark::State& state) {
    RemoteLevel level(static_cast<std::size_t>(state.range(0)));
    for (int i = 0; i < 4; ++i) level.frame(0.016f);
    // Read after the warm-up, which leaves out the calls made by become_remote and the first four
    // frames.
    const std::uint64_t calls = level.link_calls;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        level.frame(0.016f);
        ++frames;
    }
    state.counters["npcs"] = static_cast<double>(state.range(0));
    // With 64 NPCs over 100 frames there are 6400 updates, so 32000 calls would report 5 per
    // update.
    state.counters["link_calls_per_update"] =
        static_cast<double>(level.link_calls - calls) /
        (static_cast<double>(frames) * static_cast<double>(state.range(0)));
    state.counters["ns_per_update"] =
        benchmark::Counter(static_cast<double>(frames) * static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RemoteUpdate)->Arg(64);

}  // namespace
