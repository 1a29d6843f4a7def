/*
 * Advances a fire effect by one frame: each emitter state is paired with the descriptor record of
 * the same index, placed on the body, given an emitter if it has none, and its new level is passed
 * to the host. Handles, levels and last positions live in the FireEffect between frames. Apart
 * from the node position, a host callback is checked only where it is used, so a missing one
 * throws midway and the states already handled keep their changes.
 */
#include "fire_effect.h"

#include <array>
#include <stdexcept>

#include "burning_arithmetic.h"
#include "console_float.h"

namespace tovik {

namespace {

[[noreturn]] void fire_effect_fail(const std::string& message) {
    throw std::runtime_error("Actor burning: " + message);
}

template <class F>
const F& fire_effect_member(const F& member, const char* name) {
    if (!member) fire_effect_fail(std::string(name) + " is not hosted");
    return member;
}

constexpr std::string_view kFlames = "FireHuman";
constexpr std::string_view kSmoke = "FireHumanSmoke";
constexpr std::string_view kShock = "Tazer_Shock1";

// The decay is a rate per second. At 0.031 a dead owner's flames need about 32 seconds to fall
// from 1 to 0, while a living owner's rise three times as fast, at 0.093. The last two values make
// strength follow the level and turn motion tracking on.
constexpr FireDescriptorRecord flames(std::uint32_t node, std::uint32_t second, float size) {
    return {kFlames, node, second, size, 0.0f, 0.031f, 1, 1};
}
// Sparks change level far faster than flames and do not track motion, so their emitters get a zero
// motion vector.
constexpr FireDescriptorRecord shock(std::uint32_t node, std::uint32_t second, float size) {
    return {kShock, node, second, size, 0.0f, 0.9f, 1, 0};
}

// The node numbers are indices into kBodyNodes, not body nodes: the pair 7, 6 means body nodes 17
// and 13.
constexpr std::array<FireDescriptorRecord, 10> kFlamesTable{
    flames(0, 21, 4.0f),  flames(4, 21, 3.0f),  flames(7, 6, 2.0f),  flames(8, 7, 2.0f),
    flames(6, 21, 2.0f),  flames(11, 10, 2.0f), flames(12, 11, 2.0f), flames(10, 21, 2.0f),
    flames(18, 17, 3.0f), flames(14, 13, 3.0f)};
constexpr std::array<FireDescriptorRecord, 1> kSmokeTable{
    FireDescriptorRecord{kSmoke, 0, 21, 4.0f, 0.0f, 0.031f, 0, 1}};
constexpr std::array<FireDescriptorRecord, 13> kShockTable{
    shock(4, 21, 1.0f),  shock(8, 21, 0.5f),  shock(12, 21, 0.5f), shock(13, 21, 1.2f),
    shock(17, 21, 1.2f), shock(14, 21, 0.8f), shock(18, 21, 0.8f), shock(15, 21, 0.7f),
    shock(19, 21, 0.7f), shock(9, 10, 1.0f),  shock(5, 6, 1.0f),   shock(7, 21, 0.7f),
    shock(11, 21, 0.7f)};

// Entry 21 can be read and gives body node 0, but as a second node 21 means none and is tested
// before the lookup.
constexpr std::array<std::int8_t, 22> kBodyNodes{0,  2, 5, 9,  14, 8,  13, 17, 19, 10, 15,
                                                 18, 20, 1, 4, 7,  12, 3,  6,  11, 16, 0};

float fire_mul(float a, float b) {
    return burning_checked(mul_flush_denormal(a, b));
}
float fire_add(float a, float b) {
    return burning_checked(add_flush_denormal(a, b));
}
float fire_sub(float a, float b) {
    return burning_checked(sub_flush_denormal(a, b));
}

}  // namespace

// An unknown descriptor throws in fire_descriptor_records, so the last return can only mean the
// shock table. The reference points into a constant table and stays valid.
const FireDescriptorRecord& fire_descriptor_record(std::uint32_t descriptor, std::uint32_t index) {
    const std::uint32_t count = fire_descriptor_records(descriptor);
    if (index >= count) fire_effect_fail("record outside the descriptor");
    if (descriptor == kFlamesDescriptor) return kFlamesTable[index];
    if (descriptor == kSmokeDescriptor) return kSmokeTable[index];
    return kShockTable[index];
}

std::int8_t fire_body_node(std::uint32_t index) {
    if (index >= kBodyNodes.size())
        fire_effect_fail("node index " + std::to_string(index) + " outside the node table 0049d020");
    return kBodyNodes[index];
}

void update_fire_effect(FireEffect& f, float dt, const FireEffectHost& h) {
    // Checked up front; otherwise fire_descriptor_record would throw in the middle of the loop,
    // after earlier emitters had already moved.
    if (f.emitters.size() > fire_descriptor_records(f.descriptor))
        fire_effect_fail("more states than the descriptor's records");
    const auto& node_position =
        fire_effect_member(h.node_position, "the node position (00132a30 + 00132910)");
    float a = 0.0f;
    float b = 0.0f;
    for (std::uint32_t i = 0; i < f.emitters.size(); ++i) {
        FireEmitterState& e = f.emitters[i];
        const FireDescriptorRecord& r = fire_descriptor_record(f.descriptor, i);
        CombatMatrix t{CombatPoint{1, 0, 0, 0}, CombatPoint{0, 1, 0, 0}, CombatPoint{0, 0, 1, 0},
                       CombatPoint{0, 0, 0, 1}};
        const CombatPoint p = node_position(fire_body_node(r.node));
        if (r.second_node != 21) {
            const CombatPoint q = node_position(fire_body_node(r.second_node));
            // Places the emitter halfway between the two nodes: 2 and 6 on one axis give 4.
            for (std::size_t k = 0; k < 4; ++k) t[3][k] = fire_mul(fire_add(p[k], q[k]), 0.5f);
        } else {
            t[3] = p;
        }
        bool made = true;
        if (e.emitter == 0) {
            e.emitter = fire_effect_member(
                h.emitter_create, "the particle emitter (0036b180 + 003a35c0 + 003a2dd0)")(
                r.name, t, r.size);
            // Starting from the current place makes the first frame's motion zero instead of a
            // jump from the origin.
            e.position = t[3];
            // If the host returns 0, the level is left as it is and creation is tried again next
            // frame.
            made = e.emitter != 0;
        }
        if (made) {
            // The rate is what the level loses per second, so a negative one raises it. Quenching
            // wins over the life state, which is then not asked. For flames on a living owner, a
            // level of 0.5 with dt 0.5 becomes 0.5465.
            float rate = 0.2f;
            if (!fire_effect_member(h.quenched, "the actor's +3204 bit 5 / +346d")()) {
                rate = r.decay;
                if (fire_effect_member(h.life_state, "the actor's virtual +108")() != 3)
                    rate = -fire_mul(r.decay, 3.0f);
            }
            e.level = fire_sub(e.level, fire_mul(dt, rate));
            if (e.level < 0.0f) {
                fire_effect_member(h.emitter_release, "the emitter release (003a2ba0 + 0036b130)")(
                    e.emitter);
                // Clearing the handle keeps the released emitter out of the host calls below and
                // out of the sum in a.
                e.emitter = 0;
            } else if (e.level < 0.2f) {
                fire_effect_member(h.emitter_fade, "the emitter +6a")(e.emitter);
            } else if (e.level > 1.0f) {
                e.level = 1.0f;
            }
        }
        // Old position minus new, so the vector points back along the path: going from 3 to 5
        // gives -2.
        CombatPoint motion{};
        if (r.track_motion != 0)
            for (std::size_t k = 0; k < 4; ++k) motion[k] = fire_sub(e.position[k], t[3][k]);
        if (e.emitter != 0) {
            fire_effect_member(h.emitter_move, "the emitter move (003a2400)")(e.emitter, dt, t,
                                                                             motion);
            fire_effect_member(h.emitter_strength, "the emitter strength (003a2680)")(
                e.emitter, r.scale_by_level != 0 ? fire_mul(r.size, e.level) : r.size);
            fire_effect_member(h.emitter_level, "the emitter +5c")(
                e.emitter, e.level > r.minimum_level ? e.level : r.minimum_level);
            a = fire_add(a, fire_mul(e.level, r.size));
        }
        // The size counts even without an emitter, so a lost one pulls the intensity down: sizes 4
        // and 2 with only the first burning, at level 1, give 4 / 6, about 0.67.
        b = fire_add(b, r.size);
        e.position = t[3];
    }
    // An effect with no states has a size sum of 0 and gets intensity 0 instead of a division by
    // zero.
    f.intensity = b != 0.0f ? burning_checked(div_flush_denormal(a, b)) : 0.0f;
}

}  // namespace tovik
