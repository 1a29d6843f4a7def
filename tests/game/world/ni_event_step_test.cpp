/*
 * Runs NiEventWorld frame by frame on small hand-built populations and checks what the steps write
 * and what they hand to the host. A step advances objects, fires events and works lights, cameras
 * and beams; messages it queues take effect at a delivery, unless the host's shared queue applies
 * them at once. Results are read back through the take_ calls, which empty what they return, so
 * their order in a test matters. The last two tests compare many frames bit for bit against a
 * second way of reaching the same state.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "error_text.h"
#include "ni_event_world.h"
#include "ni_fixtures.h"

namespace tovik::ni_event_step_test {

using test::error_of;
using test::ni_deliver;
using test::ni_light;
using test::ni_object;

// Compares floats as bit patterns, which tells -0 from +0, where == would call them equal.
constexpr auto bits = test::float_bits;

TEST(NiEventStep, EventsFireOnceInListOrderAndStopAtTheNextDelivery) {
    Population p;
    auto o = ni_object(0x10001, 0);
    o.position_track = test::ni_move_track({0, 0, 0}, {4, 0, 0}, 2.0f);
    // An event is a type and its values, the first value being its time. The list is not sorted by
    // time: 0.5, 0.5, 0.0.
    o.events = {{3, {0.5f}}, {0, {0.5f}}, {3, {0.0f}}};
    p.event_objects = {o};
    NiEventWorld world(p, NiEventWorldHost{});
    world.play(0x10001);
    ni_deliver(world);
    // A zero step fires nothing, not even an event at time 0.
    world.step(0.0f);
    EXPECT_EQ(world.take_pending(), 0u);
    world.step(0.5f);
    // Until the Stop is delivered the object keeps advancing, and the events
    // at the clock's value do not fire again.
    world.step(0.25f);
    EXPECT_EQ(world.node_position(0x10001)[0], world.objects()[0].position_track.value[0]);
    // Four units in two seconds make 1.0 at 0.5 s when moving evenly, so a value above 1.0 shows
    // that the extra quarter second moved the object too.
    const float moved = world.node_position(0x10001)[0];
    EXPECT_GT(moved, 1.0f);
    // Three messages for three events, although two steps have run since the count was last taken.
    EXPECT_EQ(world.take_pending(), 3u);
    world.deliver_all();
    EXPECT_EQ(world.take_notices(),
              (std::vector<NiNoticeResult>{{0x10001, 0, false}, {0x10001, 1, false}}));
    EXPECT_FALSE(world.objects()[0].playing);
    // With the stop delivered, a further step neither moves the object nor queues anything.
    world.step(0.25f);
    EXPECT_EQ(world.node_position(0x10001)[0], moved);
    EXPECT_EQ(world.take_pending(), 0u);
}

TEST(NiEventStep, AnObjectStoppedDuringItsAdvanceReportsNoticeZero) {
    Population p;
    auto o = ni_object(0x10001, 0);
    o.position_track = test::ni_move_track({0, 0, 0}, {4, 0, 0}, 1.0f);
    o.events = {{0, {0.5f}}};
    p.event_objects = {o};
    NiEventWorldHost host;
    // A shared queue that applies each message at once: the type-0 event
    // stops the object inside the step.
    host.shared_queue = [](std::function<void()> deliver) {
        deliver();
        return 0;
    };
    host.pending_clear = [] {};
    NiEventWorld world(p, host);
    // No delivery is needed after this call: the queue above has already applied the start, so the
    // object is playing on the next line.
    world.play(0x10001);
    EXPECT_TRUE(world.objects()[0].playing);
    // The step goes past the event at 0.5, so the stop arrives while the object is still being
    // advanced.
    world.step(0.75f);
    EXPECT_FALSE(world.objects()[0].playing);
    EXPECT_EQ(world.take_notices(),
              (std::vector<NiNoticeResult>{{0x10001, 1, false}, {0x10001, 0, false}}));
    EXPECT_EQ(world.queued(), 0u);
}

TEST(NiEventStep, BlastAndSoundEventsReachTheirHosts) {
    Population p;
    p.nis_list.names = {"SIREN"};
    p.nis_list.first_word = 1;
    auto o = ni_object(0x10001, 0, {1, 2, 3});
    // The blast's 2.9 reaches the record as 2, its fraction dropped, and 4, 5, 6 follow as a
    // vector. In the sound events the second value picks the name, here entry 0, and the third
    // goes through as a number; type 4 sets the record's last flag.
    o.events = {
        {1, {0.1f, 2.9f, 4.0f, 5.0f, 6.0f}}, {2, {0.2f, 0.0f, 3.0f}}, {4, {0.3f, 0.0f, 1.0f}}};
    p.event_objects = {o};
    std::vector<NiBlastRecord> blasts;
    std::vector<NiSoundRecord> sounds;
    NiEventWorldHost host;
    host.blast = [&](const NiBlastRecord& r) { blasts.push_back(r); };
    host.sound_manager = [&](const NiSoundRecord& r) { sounds.push_back(r); };
    NiEventWorld world(p, host);
    world.play(0x10001);
    ni_deliver(world);
    // A single step passes all three event times, 0.1, 0.2 and 0.3.
    world.step(1.0f);
    const std::vector<NiBlastRecord> want_blasts = {{0x10001, 2, {4, 5, 6}, {1, 2, 3, 1}}};
    const std::vector<NiSoundRecord> want_sounds = {{0x10001, "SIREN", true, 3, false},
                                                    {0x10001, "SIREN", true, 1, true}};
    EXPECT_EQ(blasts, want_blasts);
    // A record goes two ways, to the host's callback and into the world's own list, and both must
    // hold the same.
    EXPECT_EQ(world.take_blasts(), want_blasts);
    EXPECT_EQ(sounds, want_sounds);
    EXPECT_EQ(world.take_sounds(), want_sounds);
    // The take just before has emptied the list.
    EXPECT_TRUE(world.take_sounds().empty());
}

TEST(NiEventStep, UnhostedServicesNameTheirRoutines) {
    // One service left out or one bad index per case; host fills in just enough for the step to
    // get as far as the error that is expected.
    struct Case {
        const char* name;
        std::vector<PopulationEvent> events;
        std::uint32_t kind;
        std::function<void(NiEventWorldHost&)> host;
        std::string error;
    };
    // With a manager in place the step gets beyond the check for a missing one and reaches the
    // lookup of the name.
    const auto sounds = [](NiEventWorldHost& h) { h.sound_manager = [](const NiSoundRecord&) {}; };
    const Case cases[] = {
        {"blast",
         {{1, {0.1f, 0, 0, 0, 0}}},
         0,
         [](NiEventWorldHost&) {},
         "NI event object: 00239960: the blast 0021a200 is not hosted"},
        {"sound",
         {{2, {0.1f, 0, 0}}},
         0,
         [](NiEventWorldHost&) {},
         "NI event object: 00239780: the sound manager 004ffb50 is not hosted"},
        {"sound stop",
         {{4, {0.1f, 0, 0}}},
         0,
         [](NiEventWorldHost&) {},
         "NI event object: 002395a0: the sound manager 004ffb50 is not hosted"},
        {"sound past the table",
         {{2, {0.1f, 5, 0}}},
         0,
         sounds,
         "NI event object: 002397f0/001ca010: a sound index outside the name table copies the "
         "name from address 0 (not hosted)"},
        {"sound stop past the table",
         {{4, {0.1f, 5, 0}}},
         0,
         sounds,
         "NI event object: 00239610/001ca010: a sound index outside the name table copies the "
         "name from address 0 (not hosted)"},
        {"camera",
         {},
         5,
         [](NiEventWorldHost&) {},
         "NI event object: 0017e1b0: the kind-5 camera of 00010001 without hosted player slots "
         "003fb8d0 / the LOS service 003caa50"},
        {"camera environment",
         {},
         5,
         [](NiEventWorldHost& h) {
             // With players and line of sight supplied, the environment is the next thing the
             // camera lacks. CameraRig below supplies it through light_manager.
             h.camera_player_slot = [](int) { return NiCameraPlayer{0x100000, {0, 0, 0, 1}}; };
             h.line_of_sight = [](const NiLineOfSightQuery&) { return false; };
         },
         "NI event object: 0017a228: the camera of 00010001 reads the current environment "
         "(*004ffbd4 +c), which is not hosted"},
        {"beam",
         {},
         6,
         [](NiEventWorldHost&) {},
         "NI event object: 0023a6f4: the kind-6 beam of 00010001 without hosted asset bounds "
         "0023a250 / player slots 003fb8d0 / hit volumes 00188140 / BeamMsg 003c9420"},
    };
    for (const Case& c : cases) {
        Population p;
        // One name only, so index 0 is in the table and index 5 is outside it.
        p.nis_list.names = {"SIREN"};
        auto o = ni_object(0x10001, c.kind);
        o.events = c.events;
        p.event_objects = {o};
        NiEventWorldHost host;
        c.host(host);
        NiEventWorld world(p, host);
        // The event cases need a playing object, while the camera and beam tests below set
        // presence alone. Doing both lets one loop serve every case.
        world.set_present(0x10001, true);
        world.play(0x10001);
        ni_deliver(world);
        EXPECT_EQ(error_of([&] { world.step(0.5f); }), c.error) << c.name;
    }
    Population p;
    p.event_lights = {ni_light(0x20001)};
    NiEventWorld world(p, NiEventWorldHost{});
    // Presence is enough to make the light ask for its manager; it is not played.
    world.set_present(0x20001, true);
    EXPECT_EQ(error_of([&] { world.step(0.5f); }),
              "NI event object: the light manager 00535d20 (00373e70) is not hosted");
}

TEST(NiEventStep, LightsClaimMoveAndReleasePoolEntries) {
    Population p;
    auto moving = ni_light(0x20001, {1, 2, 3});
    moving.position_track = test::ni_move_track({1, 2, 3}, {5, 2, 3}, 1.0f);
    moving.byte_a = 1;
    p.event_lights = {moving, ni_light(0x20002)};
    LevelLights lights;
    // Two entries, so that the light can move to the second and the pool can then be filled.
    lights.point_pool.resize(2);
    NiEventWorldHost host;
    host.light_manager = &lights;
    NiEventWorld world(p, host);
    world.set_present(0x20001, true);
    // Claiming an entry takes no time to pass: a zero step does it.
    world.step(0.0f);
    // A reference into the pool, read again after later steps; it holds only as long as the vector
    // is not resized.
    const LevelLight& first = lights.point_pool[0];
    EXPECT_EQ(first.id, 1u);
    EXPECT_EQ(first.class_code, 0x004d9200u);
    EXPECT_EQ(first.enabled, 1);
    EXPECT_EQ(first.flags, 0x0B);
    EXPECT_EQ(first.type, 4);
    EXPECT_EQ(first.inverse_intensity, 1.0f / 9.0f);
    EXPECT_EQ(first.position, (std::array<float, 4>{1, 2, 3, 1}));
    EXPECT_EQ(bits(first.attenuation_start), bits(0.5f));
    EXPECT_EQ(bits(first.range), bits(0.25f));
    EXPECT_TRUE(lights.lights_changed);
    EXPECT_EQ(
        world.take_light_changes(),
        (std::vector<NiLightChange>{{0x20001, true, 0, {1, 2, 3, 1}, {bits(0.5f), bits(0.25f)}}}));

    // Playing, the light moves its entry.
    lights.lights_changed = false;
    // The changed flag was cleared by hand just before, so finding it set after this step shows
    // that the move set it.
    world.play(0x20001);
    ni_deliver(world);
    world.step(0.5f);
    EXPECT_EQ(first.position[0], world.node_position(0x20001)[0]);
    EXPECT_GT(first.position[0], 1.0f);
    EXPECT_TRUE(lights.lights_changed);
    // Moving an entry makes no change record; those seen here come from taking an entry and giving
    // one back.
    EXPECT_TRUE(world.take_light_changes().empty());

    // Absent, it gives the entry back the same frame.
    world.set_present(0x20001, false);
    world.step(0.0f);
    // An entry given back has this id. The id 7 written below makes the same entry count as taken.
    EXPECT_EQ(first.id, 0xFFFFFFFFu);
    EXPECT_EQ(first.class_code, 0x004d9280u);
    EXPECT_EQ(first.enabled, 0);
    const auto off = world.take_light_changes();
    ASSERT_EQ(off.size(), 1u);
    EXPECT_FALSE(off[0].on);
    EXPECT_EQ(off[0].pool_index, 0u);

    // Someone else took entry 0: back on, the light takes entry 1.
    lights.point_pool[0].id = 7;
    world.set_present(0x20001, true);
    world.step(0.0f);
    // The entry's id is not part of the light's own id: the same light 0x20001 had id 1 in entry 0
    // and has id 2 in entry 1.
    EXPECT_EQ(lights.point_pool[1].id, 2u);
    EXPECT_EQ(world.take_light_changes()[0].pool_index, 1u);

    // A full pool leaves a present light without an entry, silently.
    world.set_present(0x20002, true);
    world.step(0.0f);
    // Entry 0 has the foreign id 7 and entry 1 belongs to 0x20001, so nothing is left for this
    // light.
    EXPECT_FALSE(world.objects()[world.find(0x20002)].holds_pool_entry);
    EXPECT_TRUE(world.take_light_changes().empty());
}

// The host it makes points back into the rig, at its lights and its list of queries, so the rig
// must stay in place and outlive the world that uses that host.
struct CameraRig {
    LevelLights lights;
    int asked = 0;
    std::vector<NiLineOfSightQuery> queries;
    NiEventWorldHost host(bool networked) {
        EnvRecord environment;
        environment.far_distance = 100.0f;
        lights.environments = {environment};
        lights.current_environment = 0;
        NiEventWorldHost h;
        h.light_manager = &lights;
        h.networked = networked;
        // The camera stands at z 10 and looks towards lower z. Slot 1 at z 0 is in front of it,
        // slot 2 at z 30 behind, and the other slots are empty.
        h.camera_player_slot = [](int slot) -> std::optional<NiCameraPlayer> {
            if (slot == 1) return NiCameraPlayer{0x100001, {0, 0, 0, 1}};
            if (slot == 2) return NiCameraPlayer{0x100002, {0, 0, 30, 1}};  // behind
            return std::nullopt;
        };
        // Answering false lets the player be seen.
        h.line_of_sight = [this](const NiLineOfSightQuery& q) {
            queries.push_back(q);
            return false;
        };
        return h;
    }
};

TEST(NiEventStep, CamerasSeePlayersEverySixteenthFrameAtMost) {
    Population p;
    p.event_objects = {ni_object(0x10001, 5, {0, 0, 10})};
    CameraRig rig;
    NiEventWorld world(p, rig.host(false));
    world.set_present(0x10001, true);
    std::vector<int> seen_frames;
    // The steps have zero length, so the wait between sightings is counted in frames and not in
    // seconds.
    for (int frame = 1; frame <= 33; ++frame) {
        world.step(0.0f);
        ni_deliver(world);
        for (const NiHumanSeenResult& r : world.take_human_seen()) {
            EXPECT_EQ(r.actor, 0x100001u);
            seen_frames.push_back(frame);
        }
    }
    // Sixteen frames lie between sightings: 1 + 16 = 17 and 17 + 16 = 33. The countdown read at
    // the end of the test stands at 15 after the first frame.
    EXPECT_EQ(seen_frames, (std::vector<int>{1, 17, 33}));
    // An assert, because the first query is indexed below and an empty list has none.
    ASSERT_FALSE(rig.queries.empty());
    NiLineOfSightQuery want;
    // The ray starts 2 units in front of the camera, at 10 - 2 = 8, but its direction is the whole
    // way from camera to player, 0 - 10 = -10. The w values mark a point (1) and a direction (0).
    want.start = {0, 0, 8, 1};
    want.direction = {0, 0, -10, 0};
    want.actor = 0x100001;
    EXPECT_EQ(rig.queries[0], want);

    // Networked: the countdown runs, nothing is queued here.
    CameraRig remote;
    NiEventWorld networked(p, remote.host(true));
    networked.set_present(0x10001, true);
    networked.step(0.0f);
    // No sighting waits for delivery, although the same player stands in view as in the first
    // world.
    EXPECT_EQ(networked.take_pending(), 0u);
    EXPECT_EQ(networked.objects()[0].camera_countdown, 15);
}

TEST(NiEventStep, BeamsReportEveryPlayerTheyTouchEveryFrame) {
    Population p;
    p.event_objects = {ni_object(0x10001, 6)};
    std::vector<std::uint64_t> routed;
    std::vector<std::pair<std::uint64_t, ZhVector>> asked;
    NiEventWorldHost host;
    // The box is 2 long in x and 0.2 in the other two, so the beam runs along x from -1 to 1.
    host.beam_bounds = [](std::uint32_t) {
        return WxmBounds{{-1, -0.1f, -0.1f, 1}, {1, 0.1f, 0.1f, 1}, true};
    };
    // The frames are identity, so the boxes count as they are written. Slots 0 and 1 lie across
    // the beam; slot 2 spans y from 4.5 to 5.5, far from the beam's 0.1, and slot 3 is empty.
    host.player_slot = [](int slot) -> std::optional<NiBeamPlayer> {
        if (slot == 3) return std::nullopt;
        ZhMatrix frame{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        const float y = slot == 2 ? 5.0f : 0.0f;  // slot 2 stands aside
        return NiBeamPlayer{
            0x100000u + slot, frame,
            WxmBounds{{-0.5f, y - 0.5f, -0.5f, 1}, {0.5f, y + 0.5f, 0.5f, 1}, true}};
    };
    // The 5 returned here comes back as the third field of the hit result, and the true of the
    // handler below as the last.
    host.hit_volumes = [&](std::uint64_t actor, const ZhVector& start, const ZhVector& direction) {
        asked.push_back({actor, direction});
        EXPECT_EQ(start, (ZhVector{-1, 0, 0, 1}));
        return 5;
    };
    host.beam_hit_handler = [](std::uint32_t, std::uint64_t) { return true; };
    NiEventWorld world(p, host);
    world.set_present(0x10001, true);
    // The second frame must give the same two hits again: beams have no countdown like the
    // cameras'.
    for (int frame = 0; frame < 2; ++frame) {
        world.step(0.0f);
        ni_deliver(world);
        EXPECT_EQ(world.take_beam_hits(),
                  (std::vector<NiBeamHitResult>{{0x10001, 0x100000, 5, true},
                                                {0x10001, 0x100001, 5, true}}));
    }
    // Two frames with two touched players each. The player standing aside is not asked about.
    ASSERT_EQ(asked.size(), 4u);
    // The direction is end minus start, 1 - (-1) = 2 in x, and is not scaled to unit length.
    EXPECT_EQ(asked[0].second, (ZhVector{2, 0, 0, 0}));

    // A networked joiner hands hits to the session host.
    host.networked = true;
    // Networked without authority is what makes a joiner. Its hits need the route, and without one
    // the step raises an error.
    host.default_authority = false;
    NiEventWorld joiner(p, host);
    joiner.set_present(0x10001, true);
    EXPECT_EQ(error_of([&] { joiner.step(0.0f); }),
              "NI event object: 0023af4c: multiplayer joiner beam needs 003c9420 host route");
    host.beam_host_route = [&](std::uint32_t, std::uint64_t actor) { routed.push_back(actor); };
    NiEventWorld routed_joiner(p, host);
    routed_joiner.set_present(0x10001, true);
    routed_joiner.step(0.0f);
    EXPECT_EQ(routed, (std::vector<std::uint64_t>{0x100000, 0x100001}));
    // The route got the hits directly, so none waits for a delivery here.
    EXPECT_EQ(routed_joiner.take_pending(), 0u);
}

TEST(NiEventStep, BeamSegmentsAndBoxTests) {
    const ZhMatrix identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    struct Case {
        WxmBounds bounds;
        ZhVector a, b;
    };
    // The segment follows the longest side through the middle of the other two. The second box
    // measures 2, 6, 2, so its beam runs in y from -3 to 3 at x 1 and z 1; the third runs in z
    // from -1 to 5.
    const Case cases[] = {
        {{{-1, -1, -1, 1}, {1, 1, 1, 1}, true}, {-1, 0, 0, 1}, {1, 0, 0, 1}},  // a cube: axis 0
        {{{0, -3, 0, 1}, {2, 3, 2, 1}, true}, {1, -3, 1, 1}, {1, 3, 1, 1}},
        {{{0, 0, -1, 1}, {2, 2, 5, 1}, true}, {1, 1, -1, 1}, {1, 1, 5, 1}},
    };
    for (const Case& c : cases) {
        const auto [a, b] = ni_beam_segment(c.bounds, identity);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
    }
    const WxmBounds box{{0, 0, 0, 1}, {1, 1, 1, 1}, true};
    // A hit need not cross a face: both ends lie inside the box. The next segment points at the
    // box but ends at x -1, before reaching it, and the one after passes right through.
    EXPECT_TRUE(ni_segment_hits_box(box, {0.5f, 0.5f, 0.5f, 1}, {0.25f, 0.5f, 0.5f, 1}));
    EXPECT_FALSE(ni_segment_hits_box(box, {-2, 0.5f, 0.5f, 1}, {-1, 0.5f, 0.5f, 1}));
    EXPECT_TRUE(ni_segment_hits_box(box, {-1, 0.5f, 0.5f, 1}, {2, 0.5f, 0.5f, 1}));
    EXPECT_FALSE(ni_segment_hits_box(box, {-1, 3, 0.5f, 1}, {2, 3.5f, 0.5f, 1}));
    EXPECT_FALSE(ni_segment_hits_box(box, {-1, 0, 3, 1}, {0, -1, 3, 1}));
    // The start's x less the box's lower bound is -0 - 0, which is -0 in floating point. That sign
    // is refused with an error; no hit or miss is given for it.
    EXPECT_EQ(error_of([&] {
                  ni_segment_hits_box(box, {-0.0f, 0.5f, 0.5f, 1}, {2, 2, 2, 1});
              }),
              "NI event object: 0023a930: -0 difference (WX sign flag not established)");
}

namespace tovik::ni_event_step_test {

// Turning objects' worlds, frame after frame, are their angles' axis
// matrices turned one by the next (the product checked step by step through
// zh_rotate_rows) with the position below: over 600 frames of looping
// tracks with angles of either sign beyond a quarter turn, and angles small
// enough that their products are checked.
TEST(NiEventStep, TurningObjectsWorldsAreTheirAxisMatricesTurnedFrameAfterFrame) {
    // An angle of 1e-20 degrees is about 1.7e-22 radians, and the product of two such values, near
    // 3e-44, lies below the smallest normal float, about 1.2e-38.
    const float starts[] = {0.0f, 37.5f, -81.0f, 130.0f, -200.0f, 1e-20f, -3e-21f, 89.99f};
    Population p;
    for (std::uint32_t i = 0; i < 24; ++i) {
        auto o = ni_object(0x10000 + i, 0);
        o.position_track =
            test::ni_move_track({0, 0, 0}, {static_cast<float>(i), 1.0f, -2.0f}, 3.0f);
        for (int axis = 0; axis < 3; ++axis) {
            // The two picks lie 2 * axis + 1 places apart, that is 1, 3 or 5 of the 8, so from and
            // to are different entries in every track.
            const float from = starts[(i + 3 * static_cast<std::uint32_t>(axis)) % 8];
            const float to = starts[(i + 5 * static_cast<std::uint32_t>(axis) + 1) % 8];
            // Key 0 to key 1 and back to key 0's value at key 2, looping to key 0.
            o.rotation_tracks[axis] = PopulationTrack{4,
                                                      1.0f,
                                                      {0.0f, from, 3.0f, -2.0f, 1.5f + 0.1f * axis,
                                                       to, -1.0f, 0.5f, 2.5f, from, 0.0f, 0.0f}};
        }
        o.byte_a = 1;
        p.event_objects.push_back(o);
    }
    NiEventWorld world(p, NiEventWorldHost{});
    ni_deliver(world);
    constexpr float kDegree = 0.017453292f;
    // 600 frames make ten seconds, about four rounds of the rotation tracks, whose last key is at
    // 2.5.
    for (int frame = 0; frame < 600; ++frame) {
        world.step(1.0f / 60.0f);
        for (const NiObject& o : world.objects()) {
            ZhMatrix want, turn;
            const auto angle = [&](int axis) {
                return ni_checked(o.rotation_tracks[axis].value * kDegree);
            };
            // The order of the axes, 0 then 1 then 2, is part of the result: turned in another
            // order, the matrix would differ.
            zh_unit_axis_angle_matrix(want, 0, angle(0));
            zh_rotate_rows(want, zh_unit_axis_angle_matrix(turn, 1, angle(1)));
            zh_rotate_rows(want, zh_unit_axis_angle_matrix(turn, 2, angle(2)));
            // Set last and as a whole row, so the turns above leave no trace in the position.
            want[3] = o.position_track.value;
            const std::optional<ZhMatrix> got = world.node_world(o.id);
            ASSERT_TRUE(got.has_value());
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ(bits((*got)[i / 4][i % 4]), bits(want[i / 4][i % 4]))
                    << "frame " << frame << " object " << o.id << " element " << i;
        }
    }
}

}  // namespace tovik::ni_event_step_test

namespace {

// Everything a step writes of an object, as bits.
std::vector<std::uint32_t> stepped_state(const NiObject& o) {
    std::vector<std::uint32_t> out;
    // As bits, a NaN equals itself and -0 differs from +0, so the comparison is stricter than one
    // of floats.
    const auto add = [&](float v) { out.push_back(bits(v)); };
    const auto add_matrix = [&](const ZhMatrix& m) {
        for (const auto& row : m)
            for (const float v : row) add(v);
    };
    const auto add_rows = [&](const std::array<bool, 4>& rows) {
        for (const bool r : rows) out.push_back(r ? 1u : 0u);
    };
    out.push_back(o.playing);
    out.push_back(o.events_armed);
    out.push_back(o.has_last_world);
    out.push_back(o.switch_track.state);
    add(o.event_clock);
    add(o.position_track.time);
    for (const float v : o.position_track.value) add(v);
    for (const RotationTrack& r : o.rotation_tracks) {
        add(r.time);
        add(r.value);
        out.push_back(r.active);
    }
    add(o.switch_track.time);
    add_matrix(o.local);
    add_rows(o.local_rows_set);
    add_matrix(o.world);
    add_rows(o.world_rows_set);
    add_matrix(o.last_world);
    // The text goes last because its length can vary; placed earlier, a difference in it would
    // shift all the fields after it. The cast keeps a negative char from widening to a huge
    // number.
    for (const char ch : o.world_reason) out.push_back(static_cast<unsigned char>(ch));
    return out;
}

// Four keys a second apart; `tiny` keys take the checked way (their values
// flush along it).
PopulationTrack moving_track(std::uint32_t n, bool tiny, float loop_word) {
    // The first word is the number of floats in a key: 10 here, a time and nine values. The
    // rotation tracks use 4, so their 12 floats make three keys.
    PopulationTrack t{10, loop_word, {}};
    // 2^-122 is 16 times the smallest normal float. Even 0.1 of it is still normal, about 1.6 *
    // 2^-126, but multiplying by a small fraction takes it below.
    const float scale = tiny ? 0x1.0p-122f : 1.0f;
    for (int k = 0; k < 4; ++k) {
        const float v = static_cast<float>(n % 7) * 0.37f + static_cast<float>(k);
        for (const float f : {v, v * 0.5f, -v, 0.5f, 0.25f, -0.5f, 0.75f, 0.1f, -0.2f})
            t.values.push_back(f * scale);
        // The time goes in front of the nine values just pushed, so end minus 9 must come after
        // that loop. It is not scaled, so tiny keys keep ordinary times; the spacing is 1.0, 1.1
        // or 1.2 depending on n.
        t.values.insert(t.values.end() - 9, static_cast<float>(k) * (1.0f + 0.1f * (n % 3)));
    }
    return t;
}

}  // namespace

// A world of plain roots (kinds 0, 1 and 4, turning, moving, with events, a
// slower rate, tracks that end and tracks that loop) among trees, billboards
// and lights steps bit for bit as the same world with every root walked
// through update_object, and hands the host the same sounds, blasts and
// notices in the same order, frame after frame.
TEST(NiEventStep, PlainRootsStepAsEveryRootWalkedThroughUpdateObject) {
    Population p;
    p.nis_list.names = {"TICK", "TOCK"};
    for (std::uint32_t n = 0; n < 48; ++n) {
        // Of every six roots one has kind 3, which the count of plain roots below leaves out.
        const std::uint32_t kinds[] = {0, 1, 4, 0, 1, 3};
        auto o = ni_object(0x10000u + n, kinds[n % 6]);
        // The divisors differ from line to line, so tiny values, tracks that end, turning,
        // switches and events meet in many mixes. Here every fifth root is tiny and every fourth
        // does not loop.
        o.position_track = moving_track(n, n % 5 == 4, n % 4 == 3 ? 0.0f : 1.0f);
        if (n % 3 != 0) {
            for (int axis = 0; axis < 3; ++axis)
                o.rotation_tracks[axis] =
                    PopulationTrack{4,
                                    n % 2 == 0 ? 1.0f : 0.0f,
                                    {0.0f, 5.0f * axis, 3.0f, -2.0f, 1.5f, 20.0f + n, -1.0f, 0.5f,
                                     2.5f, 5.0f * axis, 0.0f, 0.0f}};
        }
        if (n % 7 == 2) o.switch_track = test::ni_switch_track({{0.0f, true}, {0.7f, false}}, 1.0f);
        // Eight roots get events: 1, 9, 13, 21, 25, 33, 37 and 45. The sound times depend on n, so
        // they come in different frames, and the last event, at 3.7, stops the object.
        if (n % 4 == 1 && kinds[n % 6] != 3)
            o.events = {{2, {0.4f + 0.01f * n, 1.0f, 7.0f}},
                        {3, {1.3f}},
                        {1, {2.1f, 2.0f, 1.0f, 0.5f, 3.0f}},
                        {0, {3.7f}}};
        o.byte_a = 1;
        p.event_objects.push_back(o);
    }
    // A tree: its root and child take update_object in both.
    auto child = ni_object(0x20001, 0);
    child.position_track = moving_track(5, false, 1.0f);
    child.byte_a = 1;
    auto parent = test::with_children(ni_object(0x20000, 1), {0x20001});
    parent.position_track = moving_track(2, false, 1.0f);
    parent.byte_a = 1;
    // The child is stored before its parent; the two are tied by id.
    p.event_objects.push_back(child);
    p.event_objects.push_back(parent);
    // Never made present, so it asks for no light manager, and the hosts below can do without one.
    p.event_lights = {ni_light(0x30000, {1, 2, 3})};

    struct Recorded {
        std::vector<NiSoundRecord> sounds;
        std::vector<NiBlastRecord> blasts;
    };
    // Messages queued for the next delivery, and applied at once inside the
    // step (a stop fired by an event then ends the play during the advance).
    for (const bool at_once : {false, true}) {
        SCOPED_TRACE(at_once ? "applied at once" : "queued");
        // The callbacks keep a reference to the record they are given, which therefore has to
        // outlive the world.
        const auto host_of = [at_once](Recorded& r) {
            NiEventWorldHost host;
            host.sound_manager = [&r](const NiSoundRecord& s) { r.sounds.push_back(s); };
            host.blast = [&r](const NiBlastRecord& b) { r.blasts.push_back(b); };
            if (at_once) {
                host.shared_queue = [](std::function<void()> deliver) {
                    deliver();
                    return 0;
                };
                host.pending_clear = [] {};
            }
            return host;
        };
        // One record per world, declared before the worlds, so that what each host was told can be
        // compared at the end.
        Recorded plain_recorded, walked_recorded;
        NiEventWorld plain(p, host_of(plain_recorded));
        NiEventWorld walked(p, host_of(walked_recorded));
        // Both worlds get the same calls throughout; a call made to one alone would show up as a
        // difference between the two ways of stepping.
        for (std::uint32_t n = 0; n < 48; n += 5) {
            plain.set_rate(0x10000u + n, 0.5f);
            walked.set_rate(0x10000u + n, 0.5f);
        }
        ni_deliver(plain);
        ni_deliver(walked);
        std::size_t plain_roots = 0;
        for (const NiObject& o : plain.objects())
            if (o.parent == -1 && !o.is_light && o.kind != 3 && o.children.empty()) ++plain_roots;
        // Guards the test itself: 48 roots less the 8 of kind 3 leave 40. If few plain roots were
        // left, the comparison would prove little.
        ASSERT_GT(plain_roots, 30u);
        for (int frame = 0; frame < 400; ++frame) {
            // Every fiftieth frame has zero length, 8 of the 400. The other 392 add up to about
            // 6.5 seconds, past the last event time of 3.7.
            const float dt = frame % 50 == 49 ? 0.0f : 1.0f / 60.0f;
            plain.step(dt);
            // The reference: here every root goes through update_object, the plain ones too.
            walked.step_each_root(dt);
            // Delivered before the comparison, so the effects of this frame's messages are part of
            // the state compared.
            ni_deliver(plain);
            ni_deliver(walked);
            if (frame == 200) {
                // Stopped, reset and started again, and one ended at once.
                for (NiEventWorld* w : {&plain, &walked}) {
                    // Object 0x10002 stays stopped until frame 260, when it is played again; the
                    // two others get a reset and an end state.
                    w->stop(0x10002);
                    w->reset(0x10004);
                    w->set_end_state(0x10007);
                }
                ni_deliver(plain);
                ni_deliver(walked);
            }
            // Unlike the calls at frame 200, this one has no delivery right after it. When
            // messages are queued, the start waits for the delivery of frame 261, after that
            // frame's step.
            if (frame == 260)
                for (NiEventWorld* w : {&plain, &walked}) w->play(0x10002);
            if (frame == 150 || frame == 300) {
                // Rows written from outside, on a still root and a turning
                // one: the next step that moves them makes the local rows
                // again.
                const std::array<ZhVector, 3> rows = {ZhVector{0.0f, 1.0f, 0.0f, 0.0f},
                                                      ZhVector{-1.0f, 0.0f, 0.0f, 0.0f},
                                                      ZhVector{0.0f, 0.0f, 1.0f, 0.0f}};
                // 0x10003 is the still root, as 3 is divisible by 3 and gets no rotation tracks;
                // 0x10004 is the turning one. The rows are a quarter turn about z.
                for (NiEventWorld* w : {&plain, &walked}) {
                    w->set_local_rotation_rows(0x10003, rows);
                    w->set_local_rotation_rows(0x10004, rows);
                }
            }
            ASSERT_EQ(plain.objects().size(), walked.objects().size());
            // Both worlds were built from the same population, so equal slots hold the same
            // object. Comparing in every frame names the first one that differs.
            for (std::size_t slot = 0; slot < plain.objects().size(); ++slot)
                ASSERT_EQ(stepped_state(plain.objects()[slot]),
                          stepped_state(walked.objects()[slot]))
                    << "frame " << frame << " object " << plain.objects()[slot].id;
            // Taking empties both lists, so a difference is reported in the frame where it arises.
            ASSERT_EQ(plain.take_notices(), walked.take_notices()) << "frame " << frame;
        }
        EXPECT_EQ(plain_recorded.sounds, walked_recorded.sounds);
        EXPECT_EQ(plain_recorded.blasts, walked_recorded.blasts);
        // Two empty lists would also be equal, so the sounds and blasts must really have happened.
        EXPECT_FALSE(plain_recorded.sounds.empty());
        EXPECT_FALSE(plain_recorded.blasts.empty());
    }
}

}  // namespace tovik::ni_event_step_test
