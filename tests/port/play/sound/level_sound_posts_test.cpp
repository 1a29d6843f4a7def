/*
 * Checks the calls that turn level events into sounds: projectile events, effect call texts, a
 * lift's door extra and a pathed object's trigger event. Each test makes its calls and then
 * compares what they left behind. The projectile, star and effect calls post messages to the
 * manager's queue, which queued() flattens into strings. The door extra delivers at once and
 * leaves that queue empty, so the host's recorded calls are looked at instead. The trigger test
 * needs no level: the call appends object ids to a plain vector.
 */
#include "level_sound_posts.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "game_sound_fake_host.h"

namespace level_sound_posts_test {

using tovik::game_sound_name;
using tovik::GameSoundMessage;
using tovik::Population;
using tovik::PopulationObject;
using tovik::gsm_test::kActorOwner;
using tovik::gsm_test::LoadedLevel;
using tovik::test::error_of;
namespace play = tovik::play;

// Each queued message as "kind owner name".
std::vector<std::string> queued(const tovik::GameSoundManager& manager) {
    std::vector<std::string> out;
    for (const GameSoundMessage& m : manager.queue()) {
        // The message's own kind comes first and the request's kind last, so a play of BOUNCE on
        // owner 77 reads "0 77 BOUNCE kind 1".
        out.push_back(std::to_string(m.kind) + " " + std::to_string(m.request.owner) + " " +
                      std::string(game_sound_name(m.request.name)) + " kind " +
                      std::to_string(m.request.kind));
    }
    return out;
}

TEST(LevelSoundPosts, FramePostsQueueKindOneSoundsOnTheirOwner) {
    LoadedLevel level;
    // Only projectile 900 has an owner; 901 and 902 below are deliberately left out.
    const play::ProjectileOwners owners{{900, kActorOwner}};
    // The SILENT event of 901 is passed over before its owner is looked up, so the missing owner
    // does not throw and only two messages result.
    play::post_projectile_sounds(level.manager, owners,
                                 {{900, 4, "BOUNCE"}, {901, 7, "SILENT"}, {900, 11, "LAND"}});
    // The star release takes the actor itself, so no owner entry is needed.
    play::post_star_release_sound(level.manager, kActorOwner);
    const std::string owner = std::to_string(kActorOwner);
    EXPECT_EQ(queued(level.manager),
              (std::vector<std::string>{"0 " + owner + " BOUNCE kind 1",
                                        "0 " + owner + " LAND kind 1",
                                        "0 " + owner + " G_THROWING_STAR kind 1"}));

    // A bounce of a projectile nobody launched is refused; earlier events
    // of the list are already posted.
    EXPECT_EQ(error_of([&] {
                  play::post_projectile_sounds(level.manager, owners,
                                               {{900, 4, "BOUNCE"}, {902, 4, "BOUNCE"}});
              }),
              "0025ad80: projectile sound owner is not retained");
    // Three messages from above plus the BOUNCE of 900 that stands ahead of the refused 902: 3 + 1
    // = 4.
    EXPECT_EQ(level.manager.queue().size(), 4u);
}

// The throws' effect calls: a burning actor's fire sound starts on it and
// stops with its fire, and the sound an effect slot stops is stopped; the
// calls that ask for no sound post nothing.
TEST(LevelSoundPosts, EffectCallsStartAndStopTheirSoundsOnTheActor) {
    LoadedLevel level;
    struct Case {
        const char* text;
        bool sound;
    };
    // The part before the colon decides the result: "unknown" names a sound as well, yet returns
    // false.
    const std::vector<Case> cases = {{"fire_sound:G_TASER_BODY", true},
                                     {"create", false},
                                     {"selection_sound", false},
                                     {"fire_sound_stop:G_TASER_BODY", true},
                                     {"stop_sound:G_TASER_BODY", true},
                                     {"unknown:G_TASER_BODY", false}};
    // One manager serves all cases, so the queue fills in case order: the start at index 0, the
    // two stops at 1 and 2.
    for (const Case& c : cases)
        EXPECT_EQ(play::post_effect_call_sound(level.manager, c.text, kActorOwner), c.sound) << c.text;
    const std::string owner = std::to_string(kActorOwner);
    const std::vector<std::string> posted = queued(level.manager);
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0], "0 " + owner + " G_TASER_BODY kind 1");
    // The two stops are another message kind than the start, on the same sound.
    EXPECT_NE(posted[1], posted[0]);
    EXPECT_EQ(posted[1], posted[2]);
    // The search begins with the space after the message kind, so it holds whatever number a stop
    // has, while owner, name and request kind must still match.
    EXPECT_NE(posted[1].find(" " + owner + " G_TASER_BODY kind 1"), std::string::npos);
}

// A lift (GOB kind 3) whose links name the door object 77 (0:77).
Population lift_population() {
    Population population;
    PopulationObject lift;
    lift.kind = 3;
    lift.id = 0x00020011;
    // kActorOwner is 77, the number the log line of the door extra prints.
    lift.references_a = {{0, kActorOwner}};
    population.objects.push_back(lift);
    return population;
}

TEST(LevelSoundPosts, LiftDoorExtraPlaysAtOnce) {
    LoadedLevel level;
    const Population population = lift_population();
    std::ostringstream out;
    // No lift link names 78, so the call neither prints nor plays.
    play::play_lift_door_extra(&level.manager, population, 78, "x", out);
    EXPECT_EQ(out.str(), "") << "not a door extra";
    EXPECT_TRUE(level.host.take_calls().empty());

    // The routine text is passed through and ends up in the brackets of the line.
    play::play_lift_door_extra(&level.manager, population, kActorOwner, "00219070", out);
    EXPECT_EQ(out.str(), "Pathed object 77 (00219070): play 0020f990 +e4 'O_PASSENG_OPEN' (lift "
                         "door extra) -> 004ffb50\n");
    EXPECT_TRUE(level.manager.queue().empty()) << "delivered, not posted";
    EXPECT_FALSE(level.host.take_calls().empty());

    // Without the manager only the line.
    out.str("");
    play::play_lift_door_extra(nullptr, population, kActorOwner, "00219070", out);
    EXPECT_NE(out.str(), "");
}

TEST(LevelSoundPosts, PathedTriggerQueuesSoundObjectsAndRefusesUnknownReferences) {
    const Population population = lift_population();
    const std::set<std::uint32_t> sounds{0x00060001, 0x00060002};
    // The first list puts the higher sound id ahead of the lower one, which shows that the queue
    // follows the reference order and not the sorted order of the set.
    const std::map<std::uint32_t, std::vector<std::uint32_t>> references{
        {0x00030001, {0x00060002, 0x00040001, 0x00060001}},
        {0x00030002, {0x00060001, 0x00099999}}};
    play::PathedTriggerTargets targets;
    targets.population = &population;
    targets.sound_objects = &sounds;
    targets.references = &references;
    // An id this hook accepts is passed without a line or a queue entry, as 0x00040001 is in the
    // first list.
    targets.hosted_object = [](std::uint32_t id) { return id == 0x00040001; };

    std::vector<std::uint32_t> queue;
    std::ostringstream out;
    play::route_pathed_trigger_event(nullptr, targets, 0x00030001, queue, out);
    EXPECT_EQ(queue, (std::vector<std::uint32_t>{0x00060002, 0x00060001}));
    EXPECT_EQ(out.str(),
              "Pathed object 196609 (00219070): GOBJTriggerEventMsg -> sound object 393218 "
              "(queued)\n"
              "Pathed object 196609 (00219070): GOBJTriggerEventMsg -> sound object 393217 "
              "(queued)\n");

    struct Case {
        std::uint32_t pathed;
        std::string error;
    };
    // 0x00030002 reaches 0x00099999, printed as 629145, which none of the targets knows.
    // 0x00030003 has no entry in the reference map, so the map's own lookup throws, with the text
    // of the MSVC standard library.
    const Case cases[] = {
        {0x00030002, "Pathed object 196610: 00219194 reads the class (+49) of reference 629145, "
                     "which the port does not establish (a null or unhosted record)"},
        {0x00030003, "invalid map<K, T> key"},
    };
    for (const Case& c : cases) {
        // Both cases go on writing to the queue that already holds two ids; the first adds
        // 0x00060001 before it throws and the second adds nothing.
        EXPECT_EQ(error_of([&] {
                      play::route_pathed_trigger_event(nullptr, targets, c.pathed, queue, out);
                  }),
                  c.error);
    }
    // The sound object before the unknown reference was queued.
    EXPECT_EQ(queue.size(), 3u);
}

}  // namespace level_sound_posts_test
