/*
 * Drives the per-actor morph callbacks through stubbed combat and weapon hosts and checks the step
 * state, the step input, the shared counters and the log text. A step goes through
 * morph_host_prepare, which reads the combat state and sets up expressions, blinks, flash flags
 * and grips, and then morph_host_report, which writes results back. A Session owns what the
 * callbacks share: frame number, random state, counters, resources and log. A Step holds what one
 * actor carries from call to call, so tests reuse it to check carry-over and take a fresh one to
 * start clean.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "actor_world_random.h"
#include "error_text.h"
#include "morph_host_callbacks.h"

namespace tovik::morph_callback_tests {
namespace {

using test::error_of;

// The per-actor vectors are indexed alike, and draw_modes sets the actor count. A test with more
// actors must extend the others as well, since at() throws on a missing entry.
struct StubCombat final : MorphCombatHost {
    std::vector<std::uint8_t> draw_modes{1};
    std::vector<std::uint8_t> expressions{0};
    std::vector<CombatFrameEvent> events;
    std::vector<AttachedModels> models{AttachedModels{}};

    std::size_t actor_count() const override { return draw_modes.size(); }
    std::uint8_t draw_mode(std::size_t a) const override { return draw_modes.at(a); }
    std::uint8_t expression(std::size_t a) const override { return expressions.at(a); }
    void set_expression(std::size_t a, std::uint8_t v) override { expressions.at(a) = v; }
    std::span<const CombatFrameEvent> frame_events() const override { return events; }
    AttachedModels attached_models(std::size_t a) const override { return models.at(a); }
};

// An unknown handle throws, so a test also notices when a model is looked up that should have been
// ignored.
struct StubWeapons final : WeaponGripHost {
    std::map<std::uint32_t, GunGripBytes> records;
    GunGripBytes grip_bytes(std::uint32_t handle) const override {
        const auto found = records.find(handle);
        if (found == records.end()) {
            throw std::runtime_error("weapon model handle " + std::to_string(handle) +
                                     " not loaded");
        }
        return found->second;
    }
};

MorphResources resources() {
    MorphResources r;
    for (int sex = 0; sex < 2; ++sex) {
        // Both maps have the same contents. Key k gives shape k in the first row and k + 5 in the
        // second, so key 4 yields 4 or 9 and the result shows which row was used.
        GripMap& map = r.grip_maps[sex];
        map.shape_counts = {30, 30};
        for (std::uint8_t k = 0; k < kGripKeys; ++k) {
            map.shapes[0][k] = k;
            map.shapes[1][k] = static_cast<std::uint8_t>(k + 5);
        }
    }
    // Different shapes per table, so the log line shows which morph set was picked.
    r.morph_sets[0].sequence_shape = 7;
    r.morph_sets[1].sequence_shape = 9;
    return r;
}

// One session with its shared state and the callbacks of one actor.
struct Session {
    StubCombat combat;
    StubWeapons weapons;
    std::uint32_t frame = 12;
    // Starting at 1 makes the first draw 0x5851F42D, the second value in the known sequence test.
    std::uint64_t random_state = 1;
    MorphReportCounters counters;
    MorphResources morph = resources();
    std::ostringstream log;
    bool with_weapons = true;

    // The callbacks work on this session's members and see later changes to them, such as a new
    // frame number or model, so the session must outlive them.
    ActorMorphCallbacks callbacks(std::size_t actor = 0, std::uint32_t table = 1) {
        return ActorMorphCallbacks(
            actor, table,
            {combat, frame, random_state, counters, morph, with_weapons ? &weapons : nullptr, log});
    }
    // An empty log gives an empty list, so a comparison with one line also proves that nothing
    // else was logged.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(log.str());
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
};

struct Step {
    MorphHostState state;
    MorphHostInput input;
    AnimatedCharacterResourceInput resources;
};

// Fixes the byte order the expected arrays use: hand 0's key, its support key and enable flag,
// then hand 1's key, the unused byte and its flag.
std::array<std::uint8_t, 6> grip_bytes(const GripRequest& r) {
    return {r.hand0_key, r.support_key, r.hand0_enabled, r.hand1_key, r.unused, r.hand1_enabled};
}

TEST(ActorRandom, KnownSequence) {
    std::uint64_t state = 0;
    // The result comes from the high half of the new state: state 0 becomes 1, whose high half is
    // 0, and state 1 becomes 0x5851F42D4C957F2E, which returns 0x5851F42D.
    EXPECT_EQ(next_random(state), 0u);
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(next_random(state), 0x5851F42Du);
    EXPECT_EQ(state, 0x5851F42D4C957F2EULL);
    state = 0xFFFFFFFFFFFFFFFFULL;  // bit 63 of the product never shows
    EXPECT_LE(next_random(state), 0x7FFFFFFFu);
}

// Draw mode 0 suppresses the expression start and the blink, but the expression byte is still
// copied to sequence_phase and the held models are still processed.
TEST(MorphCallbacks, InactiveActorStillRefreshesGrips) {
    Session s;
    s.combat.draw_modes = {0};
    s.combat.expressions = {1};
    // Attach point 0 carries hand 0's model; point 1, left empty here, carries hand 1's.
    s.combat.models[0][0] = 5;
    s.weapons.records[5] = {3, 4};
    ActorMorphCallbacks callbacks = s.callbacks();
    Step step;
    step.state.periodic_counter = 400;  // a blink would be due
    step.state.periodic_period = 400;
    // Set beforehand to show that prepare clears a leftover value, not merely that it leaves it
    // unset.
    step.input.random_present = true;
    callbacks.morph_host_prepare(step.state, step.input, step.resources);

    EXPECT_FALSE(step.input.animate);
    EXPECT_FALSE(step.input.random_present);
    EXPECT_EQ(step.state.sequence_phase, 1);
    EXPECT_EQ(s.counters.emo_shot_starts, 0u);
    EXPECT_EQ(s.counters.blink_resets, 0u);
    EXPECT_EQ(s.counters.draw_mode_zero_steps, 1u);
    EXPECT_EQ(s.counters.actor_steps, 1u);
    EXPECT_EQ(s.counters.grip_refreshes, 1u);
    EXPECT_EQ(step.state.hands[0].shape_a, 3);
    EXPECT_EQ(step.state.hands[0].shape_b, 4);
    EXPECT_EQ(step.state.hands[1].shape_a, 9);  // the support grip of hand 0's weapon
    EXPECT_TRUE(step.resources.grip_map_present);
    // The session's callbacks use table 1 by default, hence the second map.
    EXPECT_EQ(step.resources.grip_map, s.morph.grip_maps[1]);
    EXPECT_EQ(grip_bytes(step.resources.grip_request),
              (std::array<std::uint8_t, 6>{3, 4, 1, 0, 0, 0}));
    EXPECT_EQ(s.lines(),
              std::vector<std::string>{"Morph grips (0038c5e0) at frame 12: actor 0 items 5 / 0; "
                                       "hand 0 3/4 w 1/0; hand 1 9/9 w 1/0"});

    // The same models again: the bytes are handed on, the grips not redone.
    step.state.hands[0].weight_a = 0.25f;
    callbacks.morph_host_prepare(step.state, step.input, step.resources);
    EXPECT_EQ(s.counters.grip_refreshes, 1u);
    // A refresh would have put the weight back to 1, as in the log line above.
    EXPECT_EQ(step.state.hands[0].weight_a, 0.25f);
    EXPECT_EQ(grip_bytes(step.resources.grip_request),
              (std::array<std::uint8_t, 6>{3, 4, 1, 0, 0, 0}));
}

TEST(MorphCallbacks, PickupsAndGripBytes) {
    struct Case {
        std::string name;
        std::uint32_t hand0, hand1;
        std::array<std::uint8_t, 6> bytes;
    };
    const std::vector<Case> cases = {
        {"hand 1 only", 0, 6, {0, 0, 0, 2, 0, 1}},
        {"hand 0 only", 5, 0, {3, 4, 1, 0, 0, 0}},
        {"both", 5, 6, {3, 4, 1, 2, 0, 1}},
        {"none", 0, 0, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.weapons.records[5] = {3, 4};
        // Hand 1 needs only its first grip byte; the same record in hand 0 would be refused.
        s.weapons.records[6] = {2, std::nullopt};  // hand 1 reads no second grip
        s.combat.models[0][0] = c.hand0;
        s.combat.models[0][1] = c.hand1;
        // Handle 99 has no weapon record, so looking it up would throw. It still makes the
        // attached models differ from the initial empty set.
        s.combat.models[0][2] = 99;  // other attach points only count as a change
        Step step;
        s.callbacks().morph_host_prepare(step.state, step.input, step.resources);
        EXPECT_EQ(grip_bytes(step.resources.grip_request), c.bytes);
        // Hand 1 gets full weight from its own weapon or, when it is empty, from the support grip
        // of hand 0's weapon. The whole "or" is the condition of the conditional expression.
        EXPECT_EQ(step.state.hands[1].weight_a, c.hand0 != 0 || c.hand1 != 0 ? 1.0f : 0.0f);
    }
}

// Each case sets up one reason for prepare to throw and compares the full message, so a step that
// fails for a different reason does not pass.
TEST(MorphCallbacks, RefusedSteps) {
    struct Case {
        std::string name;
        std::function<void(Session&, Step&)> setup;
        std::uint32_t table;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"hand 0 without +40e",
         [](Session& s, Step&) {
             // Hand 0 needs both bytes, because the second one supplies the support grip.
             s.combat.models[0][0] = 7;
             s.weapons.records[7] = {3, std::nullopt};
         },
         1, "0038c5e0: hand 0 model 7 without +40d / +40e"},
        {"hand 1 without +40d",
         [](Session& s, Step&) {
             s.combat.models[0][1] = 8;
             s.weapons.records[8] = {std::nullopt, 1};
         },
         0, "0038c5e0: hand 1 model 8 without +40d / +40e"},
        {"unloaded model", [](Session& s, Step&) { s.combat.models[0][1] = 9; }, 1,
         "weapon model handle 9 not loaded"},
        {"grips past the tables",
         [](Session& s, Step&) {
             // The weapon record is valid for hand 1 here; table 2 is what fails, as there are
             // grip maps for tables 0 and 1 only.
             s.combat.models[0][1] = 8;
             s.weapons.records[8] = {1, std::nullopt};
         },
         2,
         "0038c5e0: actor 0 with shape table +2c0c 2 reads past the grip tables 00571510 (not "
         "hosted)"},
        {"expression past the shapes", [](Session& s, Step&) { s.combat.expressions = {5}; }, 2,
         "0038b530: actor 0 with shape table +2c0c 2 reads its shapes past 0053b340 / 0053b348 "
         "(not hosted)"},
        {"blink past the shapes", [](Session&, Step& step) { step.state.periodic_counter = 0; }, 3,
         "0038b530: actor 0 with shape table +2c0c 3 reads its shapes past 0053b340 / 0053b348 "
         "(not hosted)"},
        {"flash from a third hand",
         [](Session& s, Step&) {
             // The third number is the hand, and 2 lies outside the two hands a model has.
             s.combat.events = {{0, 8, 2, 1}};
         },
         1, "0013ff40: flash hand outside 0..1 (model +2d90 / +2d91)"},
        {"grip byte past the map",
         [](Session& s, Step&) {
             s.combat.models[0][1] = 8;
             // The byte is present, so the missing-byte check passes and the lookup in the map is
             // what refuses key 23.
             s.weapons.records[8] = {23, std::nullopt};
         },
         1, "Equipment grip lookup outside recovered table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        Step step;
        c.setup(s, step);
        EXPECT_EQ(
            error_of([&] {
                // The callbacks are built inside the lambda, after setup has changed the session,
                // so an error at construction would be caught as well.
                s.callbacks(0, c.table).morph_host_prepare(step.state, step.input, step.resources);
            }),
            c.error);
    }
    // An inactive actor of an unknown table steps while it shows no expression.
    Session s;
    // Expression 5 with table 2 is refused above for an active actor. Draw mode 0 skips that check
    // and the blink, and with no model held the grip tables are not needed either.
    s.combat.draw_modes = {0};
    s.combat.expressions = {5};
    Step step;
    step.state.periodic_counter = 0;
    s.callbacks(0, 2).morph_host_prepare(step.state, step.input, step.resources);
    EXPECT_FALSE(step.resources.grip_map_present);
}

TEST(MorphCallbacks, ExpressionsAndSlotLines) {
    for (const std::uint8_t e :
         {std::uint8_t{1}, std::uint8_t{12}, std::uint8_t{13}, std::uint8_t{25}, std::uint8_t{0}}) {
        SCOPED_TRACE(static_cast<int>(e));
        Session s;
        // Starts from a nonzero expression, so reporting phase 0 is a change to zero and counts as
        // one end.
        s.combat.expressions = {4};
        Step step;
        step.state.sequence_phase = e;
        step.state.active_count = 2;
        step.state.active[0] = {7, 0.5f};
        step.state.active[1] = {3, 1.0f};
        s.callbacks().morph_host_report(step.state);
        EXPECT_EQ(s.combat.expressions[0], e);
        EXPECT_EQ(s.counters.expression_ends, e == 0 ? 1u : 0u);
        if (e == 13 || e == 25) {
            EXPECT_EQ(s.lines(), std::vector<std::string>{"Morph slots (0038b530) at frame 12: "
                                                          "actor 0 +2d92 " +
                                                          std::to_string(e) + ", 7@0.5 3@1"});
        } else {
            EXPECT_EQ(s.log.str(), "");
        }
    }

    // An active actor whose expression byte is 1 starts EMO_SHOT.
    Session s;
    s.combat.expressions = {1};
    Step step;
    // Table 0 selects the first morph set, whose sequence shape is 7. No weapon is attached, so no
    // grip line joins the log.
    s.callbacks(0, 0).morph_host_prepare(step.state, step.input, step.resources);
    EXPECT_TRUE(step.input.animate);
    EXPECT_EQ(s.counters.emo_shot_starts, 1u);
    EXPECT_EQ(s.lines(), std::vector<std::string>{
                             "Morph EMO_SHOT (0038b530) at frame 12: actor 0 table 0 shape 7"});
}

TEST(MorphCallbacks, BlinkResetsDrawTheWorldsRandom) {
    Session s;
    ActorMorphCallbacks callbacks = s.callbacks();
    Step step;
    // A counter equal to its period is enough to trigger the reset.
    step.state.periodic_counter = 300;
    step.state.periodic_period = 300;
    callbacks.morph_host_prepare(step.state, step.input, step.resources);
    EXPECT_TRUE(step.input.random_present);
    // The input receives the low 16 bits of the draw. Masked with 0x3FF, 0xF42D leaves 0x2D = 45,
    // and 45 + 300 gives the 345 frames in the log.
    EXPECT_EQ(step.input.random, 0xF42D);  // 0x5851F42D from state 1
    EXPECT_EQ(s.random_state, 0x5851F42D4C957F2EULL);
    EXPECT_EQ(s.counters.blink_resets, 1u);
    EXPECT_EQ(s.lines(), std::vector<std::string>{"Morph blink reset (0038b530, 00127dd0) at "
                                                  "frame 12: actor 0 next in 345 frames"});

    // Whatever the world's state, the delay lies in 300..1323 frames and the
    // morph host gets the low bits it turns into that delay.
    for (std::uint64_t seed = 2; seed < 200; ++seed) {
        Session t;
        // The multiplication wraps modulo 2^64 and spreads the small seeds over the whole state,
        // so the high bits that the generator returns vary too.
        t.random_state = seed * 0x9E3779B97F4A7C15ULL;
        Step blink;
        blink.state.periodic_counter = 0;
        t.callbacks().morph_host_prepare(blink.state, blink.input, blink.resources);
        const std::string line = t.lines().at(0);
        // "next in " is eight characters long, so this is where the number starts; stoi stops at
        // the space after it.
        const std::size_t at = line.find("next in ") + 8;
        const int delay = std::stoi(line.substr(at));
        EXPECT_GE(delay, 300);
        // The mask leaves 0 to 1023, and 1023 + 300 = 1323.
        EXPECT_LE(delay, 1323);
        EXPECT_EQ(delay, (blink.input.random & 0x3FF) + 300);
    }

    // No blink while an expression runs or the counter is below its period.
    for (const auto& [phase, counter] : {std::pair{3, 500}, std::pair{0, 10}, std::pair{0, -1}}) {
        Session t;
        t.combat.expressions = {static_cast<std::uint8_t>(phase)};
        Step quiet;
        // Phase 3 blocks the blink although 500 is past the period of 20; with phase 0, counters
        // of 10 and -1 are below it.
        quiet.state.periodic_counter = static_cast<std::int16_t>(counter);
        quiet.state.periodic_period = 20;
        t.callbacks().morph_host_prepare(quiet.state, quiet.input, quiet.resources);
        EXPECT_FALSE(quiet.input.random_present);
        // An untouched state proves that nothing was drawn. A needless draw would shift the shared
        // sequence for later users.
        EXPECT_EQ(t.random_state, 1u);
    }
}

TEST(MorphCallbacks, FlashFlagsCarryOverSteps) {
    Session s;
    s.combat.draw_modes = {1, 1, 1};
    s.combat.expressions = {0, 0, 0};
    s.combat.models.assign(3, AttachedModels{});
    // Just the first two events matter to actor 2: hand 1 on and hand 0 off. The third belongs to
    // actor 1, and the fourth has kind 5 instead of 8, so it must not switch hand 0 on.
    s.combat.events = {{2, 8, 1, 1}, {2, 8, 0, 0}, {1, 8, 0, 1}, {2, 5, 0, 1}};
    ActorMorphCallbacks third = s.callbacks(2);
    Step step;
    third.morph_host_prepare(step.state, step.input, step.resources);
    EXPECT_EQ(step.state.hands[0].phase, 0);
    EXPECT_EQ(step.state.hands[1].phase, 1);

    step.state.hands[1].phase = 2;  // the step moved the blend on
    third.morph_host_report(step.state);
    // Reporting actor 2 extends the list to three entries. Actors 0 and 1 have not reported yet
    // and hold -1 in both hands.
    EXPECT_EQ(s.counters.flash_records,
              (std::vector<std::array<std::int16_t, 2>>{{-1, -1}, {-1, -1}, {0, 2}}));

    s.combat.events.clear();
    // Prepare restores the phase from the record, so this 7 is replaced by the 2 reported above
    // even with no event this time.
    step.state.hands[1].phase = 7;
    third.morph_host_prepare(step.state, step.input, step.resources);
    EXPECT_EQ(step.state.hands[1].phase, 2);
    // An actor without a record yet starts clear.
    Step first;
    // Actor 0's record still holds -1, which must become phase 0, neither passing through as -1
    // nor leaving this 4 in place.
    first.state.hands[0].phase = 4;
    s.callbacks(0).morph_host_prepare(first.state, first.input, first.resources);
    EXPECT_EQ(first.state.hands[0].phase, 0);

    // Without a weapon library the hands are left alone.
    Session bare;
    bare.with_weapons = false;
    // This event would set hand 0 to phase 1 if a weapon library were present.
    bare.combat.events = {{0, 8, 0, 1}};
    Step alone;
    alone.state.hands[0].phase = 3;
    bare.callbacks().morph_host_prepare(alone.state, alone.input, alone.resources);
    EXPECT_EQ(alone.state.hands[0].phase, 3);
    EXPECT_FALSE(alone.resources.grip_map_present);
}

TEST(MorphCallbacks, DetailLinesStopAtSixtyCountersDoNot) {
    Session s;
    s.weapons.records[5] = {3, 4};
    ActorMorphCallbacks callbacks = s.callbacks();
    Step step;
    for (int i = 0; i < 70; ++i) {
        // Alternating between a weapon and an empty hand changes the models in every pass, the
        // first included, so all 70 passes refresh the grips.
        s.combat.models[0][0] = i % 2 == 0 ? 5 : 0;
        // Raised before the call, so the first line shows frame 13 and the sixtieth frame 72.
        ++s.frame;
        callbacks.morph_host_prepare(step.state, step.input, step.resources);
    }
    EXPECT_EQ(s.counters.grip_refreshes, 70u);
    EXPECT_EQ(s.counters.detail_lines, 60u);
    const std::vector<std::string> lines = s.lines();
    ASSERT_EQ(lines.size(), 60u);
    // The prefix is 36 characters long, up to the space after the frame number; the later text
    // depends on which model was held.
    EXPECT_EQ(lines.back().substr(0, 36), "Morph grips (0038c5e0) at frame 72: ");
}

TEST(MorphCallbacks, ActorsPastTheCombatListAndTheClosingLine) {
    Session s;
    Step step;
    step.input.random_present = true;
    step.input.animate = true;
    // The combat list has one actor, so index 1 is past its end. Both callbacks must cope with
    // that without reading the per-actor vectors, whose at() would throw.
    ActorMorphCallbacks outside = s.callbacks(1);
    outside.morph_host_prepare(step.state, step.input, step.resources);
    outside.morph_host_report(step.state);
    EXPECT_FALSE(step.input.animate);
    EXPECT_FALSE(step.input.random_present);
    // No record is added for an actor that combat does not know, and with no steps counted the
    // summary is absent rather than a line of zeros.
    EXPECT_TRUE(s.counters.flash_records.empty());
    EXPECT_EQ(morph_report_summary(s.counters), std::nullopt);

    MorphReportCounters c;
    // Every counter gets a different value, so two swapped numbers in the sentence would fail the
    // comparison.
    c.actor_steps = 10;
    c.draw_mode_zero_steps = 2;
    c.emo_shot_starts = 3;
    c.expression_ends = 4;
    c.blink_resets = 5;
    c.grip_refreshes = 6;
    c.grip_counters_equal = 7;
    c.grip_counters_different = 8;
    EXPECT_EQ(morph_report_summary(c),
              "Morph expressions (0038b530): 10 actor steps (2 with draw mode 0), 3 EMO_SHOT "
              "starts, 4 ends, 5 blink resets (00127dd0), 6 grip refreshes (0038c5e0); grip "
              "counters equal to the draw's in 7 actor frames, different in 8 (a flash after the "
              "actor's model update)");
}

}  // namespace
}  // namespace tovik::morph_callback_tests
