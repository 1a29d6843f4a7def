/*
 * Drives the port's cheat switches against a one-player world and compares the exact report text.
 * Two tests hand a PortCheatTarget straight to apply_port_cheat, with small lambdas or nothing in
 * place of the front end's unlock and the ignore switch. The listener test goes through the global
 * trigger and set functions instead, with a PassCheatListener in scope to carry them to a frame
 * loop. The last test checks the report of the level-start fade.
 */
#include "play_cheats.h"

#include <gtest/gtest.h>

#include <sstream>

#include "actor_world.h"
#include "level_frame_loop.h"
#include "partner_shield.h"
#include "port_cheats.h"
#include "scripted_run.h"

namespace play_cheats_test {
namespace {

using tovik::PortCheat;
using tovik::play::apply_port_cheat;
using tovik::play::PortCheatTarget;

struct CheatWorld {
    tovik::ActorWorld world{tovik::SoloCollisionWorld{}};
    // Members are initialised in declaration order, so world has to stay above player: add_player
    // is called on it here.
    std::uint64_t player = world.add_player({}, nullptr, std::nullopt, {}, true);
    tovik::SoloActorSimulation& actor() { return world.actor(player); }
};

TEST(PortCheats, SwitchesActOnThePlayerAndReportWhatTheyDid) {
    CheatWorld w;
    w.actor().health().max_hit_points = 100;
    w.actor().set_health(20.0f);
    w.actor().set_armour(5, 50);
    std::vector<bool> ignored;
    // The lambda stands in for the ignore switch: it records each on and off and leaves the real
    // perception alone.
    PortCheatTarget target{w.actor(), {}, [&](bool on) { ignored.push_back(on); }};
    std::ostringstream out;
    apply_port_cheat(target, PortCheat::InfiniteHealth, true, out);
    // Switching armour off leaves the 5 points as they are, so the refill to 50 by the next call
    // shows up as a change in the report.
    apply_port_cheat(target, PortCheat::InfiniteArmour, false, out);
    apply_port_cheat(target, PortCheat::InfiniteArmour, true, out);
    apply_port_cheat(target, PortCheat::InfiniteAmmo, true, out);
    apply_port_cheat(target, PortCheat::NpcsIgnoreYou, true, out);
    apply_port_cheat(target, PortCheat::NpcsIgnoreYou, false, out);
    apply_port_cheat(target, PortCheat::UnlockAllWeapons, false, out);  // nothing at all
    apply_port_cheat(target, PortCheat::MaxRank, true, out);
    // UnlockAllWeapons with false adds no line, so the NPC line is followed directly by Max Rank.
    // Max Rank does report, but without a front-end unlock it can only say that there is no agent
    // record.
    EXPECT_EQ(out.str(),
              "Cheat Infinite Health On: player health 100 / 100\n"
              "Cheat Infinite Armour Off: player armour 5 / 50\n"
              "Cheat Infinite Armour On: player armour 50 / 50\n"
              "Cheat Infinite Ammo On\n"
              "Cheat NPCs Ignore You On: the player is ignored by the NPC perception\n"
              "Cheat NPCs Ignore You Off: the player is no longer ignored by the NPC perception\n"
              "Cheat Max Rank: no agent record (play without --frontend)\n");
    EXPECT_EQ(ignored, (std::vector<bool>{true, false}));

    // With the front end's agent the unlock reports the front end's lines.
    target.front_end_unlock = [](PortCheat) { return std::vector<std::string>{"unlock all levels"}; };
    // A fresh stream keeps the lines above out of this comparison. Each string the unlock returns
    // becomes a "recorded" line, and the "applied" line follows them.
    std::ostringstream front;
    apply_port_cheat(target, PortCheat::UnlockAllLevels, true, front);
    EXPECT_EQ(front.str(), "Front end: recorded unlock all levels\nCheat Unlock All Levels: applied\n");
}

TEST(PortCheats, EndLevelTwiceIsIgnoredTheSecondTime) {
    CheatWorld w;
    PortCheatTarget target{w.actor(), {}, {}};
    std::ostringstream out;
    apply_port_cheat(target, PortCheat::EndLevel, false, out);
    // The first press puts the level into its ending state and the second finds it there. Both
    // still print the missing-agent line first, because the cheat ends the level even without an
    // agent.
    apply_port_cheat(target, PortCheat::EndLevel, true, out);
    apply_port_cheat(target, PortCheat::EndLevel, true, out);
    const std::string text = out.str();
    const std::string no_agent =
        "Cheat End Level: no agent record (play without --frontend); the level end only\n";
    // rfind with position 0 matches only at the start of the text, so this is a prefix test.
    // Whatever is printed after "state 0x1" is left open.
    EXPECT_EQ(text.rfind("Cheat End Level Off\n" + no_agent + "Cheat End Level: 0012fa60(G, 0) state 0x1", 0), 0u)
        << text;
    EXPECT_NE(text.find(no_agent + "Cheat End Level: 0012fa60(G, 0) ignored (already ending)\n"), std::string::npos)
        << text;
}

// The pass's listener while a level runs: the page's unlocks go to the front
// end's agent when the pass has one (the launcher's game always does), and
// NPCs Ignore You puts the player in the perception's ignore set and takes
// it out again.
TEST(PortCheats, ThePassListenerReachesTheFrontEndsAgentAndTheIgnoreSet) {
    CheatWorld w;
    std::ostringstream out;
    tovik::play::FrameLoop loop(w.world, w.player, out);
    std::vector<PortCheat> unlocked;
    {
        // The inner block ends the listener before the results are compared. Its lambda refers to
        // unlocked, which therefore has to outlive it.
        const tovik::play::PassCheatListener listener(loop, [&](PortCheat cheat) {
            unlocked.push_back(cheat);
            return std::vector<std::string>{"unlocked"};
        });
        tovik::trigger_port_cheat_action(PortCheat::UnlockAllWeapons);
        tovik::trigger_port_cheat_action(PortCheat::MaxRank);
        tovik::set_port_cheat(PortCheat::NpcsIgnoreYou, true);
        // Membership is checked between the two switches, since the state after both is the same
        // as the one before them.
        EXPECT_TRUE(tovik::is_partner_shield_member(w.player));
        tovik::set_port_cheat(PortCheat::NpcsIgnoreYou, false);
        EXPECT_FALSE(tovik::is_partner_shield_member(w.player));
    }
    EXPECT_EQ(unlocked, (std::vector<PortCheat>{PortCheat::UnlockAllWeapons, PortCheat::MaxRank}));
    EXPECT_EQ(out.str(),
              "Front end: recorded unlocked\nCheat Unlock All Weapons: applied\n"
              "Front end: recorded unlocked\nCheat Max Rank: applied\n"
              "Cheat NPCs Ignore You On: the player is ignored by the NPC perception\n"
              "Cheat NPCs Ignore You Off: the player is no longer ignored by the NPC perception\n");
    // The shield set is looked up by player id alone, with no world given, so it is shared by the
    // tests of this process. Clearing it keeps a member from leaking into the next one.
    tovik::clear_partner_shields();
}

TEST(PortCheats, TheLevelStartFadesInFromFullCover) {
    CheatWorld w;
    std::ostringstream out;
    // The frame number passed in, 0, is the one the report prints. No frame is run, so the 255 is
    // the fade quad's value straight after the start.
    tovik::play::start_level_fade_in(w.actor(), 0, out);
    EXPECT_EQ(out.str(), "Level-start fade-in (00168ba0: 0025e6e0(*(G+e8), 1, 2.0)) at frame 0: fade quad +1d4 255\n");
}

}  // namespace
}  // namespace play_cheats_test
