/*
 * Checks how a level's tanks are installed, stepped and reported. TankLevel builds a small level
 * and passes install_level_tanks the script world, the NI event world and, if asked for, the
 * combat session. The tank list and its services are then reached through the script world until
 * the LevelTanks object goes. A tank is created on an NI event object, told to move, and stepped
 * after the event world. The last tests check the report's text and the errors for what the level
 * does not have.
 */
#include "level_tanks.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "combat_pilot_fixture.h"
#include "error_text.h"
#include "level_host_objects.h"
#include "ni_event_world.h"
#include "ni_fixtures.h"
#include "simulation_script_world.h"

namespace level_tanks_test {
namespace {

using namespace tovik;
using tovik::test::error_of;

// Messages print these NIE IDs in decimal, so 0x000c0001 appears as 786433, while a tank's ID is
// printed in hex.
constexpr std::uint32_t kBody = 0x000c0001;
constexpr std::uint32_t kChild = 0x000c0002;
constexpr std::uint32_t kTank = 0x7001;

// The pilot's level with one NI event object, the tank body, moving 1 unit
// along +x a second once played, and a child of it; the script world over
// the player; the combat session when asked for, which knows the body as a
// host object through the level's host objects.
struct TankLevel {
    test::PilotLevel pilot;
    Population population;
    std::unique_ptr<NiEventWorld> ni_world;
    std::ostringstream out;
    // This takes the pilot's player, its random state and the stream by reference or value from
    // members above it, so those must be declared first.
    play::SimulationScriptWorld scripts{pilot.world.actor(0), *pilot.world.random_state(), out};
    std::unique_ptr<CombatPlaySession> session;
    std::unique_ptr<play::LevelHostObjects> host_objects;
    // Declared last, so it is destroyed first: its end takes the list and services back from the
    // script world, which must still exist then.
    std::unique_ptr<play::LevelTanks> tanks;

    // With combat false or with_world false the matching pointer stays null, and that null is how
    // the install learns that the part is absent.
    explicit TankLevel(bool combat, bool with_world = true) {
        PopulationEventObject body = test::with_children(test::ni_object(kBody, 1), {kChild});
        body.position_track = test::ni_move_track({0, 0, 0}, {10, 0, 0}, 10.0f);
        population.event_objects = {test::ni_object(kChild, 1), body};
        if (with_world) ni_world = std::make_unique<NiEventWorld>(population, NiEventWorldHost{});
        if (combat) {
            session =
                std::make_unique<CombatPlaySession>(pilot.world, pilot.database, pilot.config());
            test::install_quiet_tracers(session->combat_world().effect_services);
            host_objects = std::make_unique<play::LevelHostObjects>(
                *session, play::LevelHostObjectInputs{population, ni_world.get()});
        }
        // The level keeps the ownership of what it passes here as raw pointers and references, so
        // it has to outlive the tanks.
        tanks = play::install_level_tanks({scripts,
                                           population,
                                           pilot.world,
                                           ni_world.get(),
                                           session.get(),
                                           &pilot.database,
                                           nullptr,
                                           nullptr,
                                           false,
                                           {},
                                           out});
    }
};

TEST(LevelTanks, TheListAndServicesAreLentToTheScriptWorldWhileTheyLast) {
    TankLevel level(false);
    ASSERT_NE(level.tanks, nullptr);
    // The addresses are compared, since the script world must work on the level's own list and not
    // on a copy.
    EXPECT_EQ(level.scripts.tank_list(), &level.tanks->list);
    EXPECT_EQ(level.scripts.tank_services(), &level.tanks->host);
    level.tanks.reset();
    // Both pointers have to be null again; left as they were, they would point into the destroyed
    // object.
    EXPECT_EQ(level.scripts.tank_list(), nullptr);
    EXPECT_EQ(level.scripts.tank_services(), nullptr);
    // Without NI event objects no tank can be made.
    TankLevel bare(false, false);
    EXPECT_EQ(bare.tanks, nullptr);
    EXPECT_EQ(bare.scripts.tank_list(), nullptr);
}

TEST(LevelTanks, ATankBodyIsRegisteredWithTheCombatAndMovesWhenToldTo) {
    TankLevel level(true);
    play::LevelTanks& t = *level.tanks;
    // Creating the tank registers its body through the host, which is why this test needs the
    // combat session.
    ScriptTank& tank = t.list.create(kTank, kBody, 0, t.host);
    EXPECT_EQ(level.out.str(), "Tank body NIE 786433: 0022c650(004f77c0) (00284100)\n");
    // The 2 is the play rate: the track's 1 unit a second becomes 2.
    tank.move(2.0f, t.host);
    test::ni_deliver(*level.ni_world);  // the play order is a message of the world
    // Drops the line of the creation so that the first report starts at position 0 of the text.
    level.out.str("");
    // Reported at its first step, then only every 300th frame while its
    // enemy stays the same.
    for (std::uint32_t frame = 1; frame <= 300; ++frame) {
        // The world steps first, so the report of frame 300 has the same body position as the one
        // read after the loop.
        level.ni_world->step(0.1f);
        play::step_level_tanks(t, 0.1f, frame, level.out);
    }
    const std::string lines = level.out.str();
    EXPECT_EQ(lines.find("Tank 0x7001 at frame 1: enemy none, yaw 0 (0/s), pitch 0 (0/s), shots 0, "
                         "auto-target, body ("),
              0u)
        << lines;
    const std::size_t second = lines.find("Tank 0x7001 at frame 300: ");
    ASSERT_NE(second, std::string::npos) << lines;
    // The search starts past the first report, so the next one found being frame 300 shows that no
    // frame between reported. It also falls on 300 itself, not on 301, which would be 300 frames
    // after the first.
    EXPECT_EQ(lines.find("Tank 0x7001 at frame", 1), second) << lines;
    // The body has moved along +x at twice its track's rate.
    const CombatMatrix at = play::tank_body_position(t, kBody);
    EXPECT_GT(at[3][0], 5.0f);
    EXPECT_NE(lines.find("body (" +
                         [&] {
                             // A stream with the default format writes the floats with the same
                             // digits as the report.
                             std::ostringstream x;
                             x << at[3][0] << ", " << at[3][1] << ", " << at[3][2] << ")\n";
                             return x.str();
                         }()),
              std::string::npos)
        << lines;
}

TEST(LevelTanks, AReportSaysTheTurretsStateAndTheEnemy) {
    CombatMatrix body{};
    // The fourth row holds the translation, which is the part the report prints.
    body[3] = {1.5f, -2, 0.25f, 1};
    ScriptTank plain;
    plain.id = 0x2a;
    plain.auto_target = false;
    // Copied before set_turret, so the plain tank keeps no turret and its report falls back to no
    // enemy and zeros.
    ScriptTank aiming = plain;
    aiming.set_turret(1, 2, 3);
    // The report names the enemy by the second number, 101.
    aiming.turret->enemy = {0x100000, 101};
    aiming.turret->heading = 0.5f;
    aiming.turret->heading_speed = -1.25f;
    aiming.turret->pitch_angle = 0.02f;
    aiming.turret->pitch_speed = 0.5f;
    aiming.turret->shots = 3;
    // Holding fire adds "stopped" ahead of "auto-target"; with neither set, the body follows the
    // shots directly.
    aiming.turret->hold_fire = true;
    aiming.auto_target = true;
    struct Case {
        const char* what;
        const ScriptTank& tank;
        std::string line;
    };
    const Case cases[] = {
        {"no turret", plain,
         "Tank 0x2a at frame 9: enemy none, yaw 0 (0/s), pitch 0 (0/s), shots 0, body (1.5, -2, "
         "0.25)\n"},
        {"a turret holding fire at an enemy", aiming,
         "Tank 0x2a at frame 9: enemy 101, yaw 0.5 (-1.25/s), pitch 0.02 (0.5/s), shots 3, "
         "stopped, auto-target, "
         "body (1.5, -2, 0.25)\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(play::tank_report_line(c.tank, 9, body), c.line) << c.what;
}

TEST(LevelTanks, TheTanksRefuseWhatTheLevelDoesNotHost) {
    TankLevel bare(false);
    play::LevelTanks& t = *bare.tanks;
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a tank made without the combat session", [&] { t.list.create(kTank, kBody, 0, t.host); },
         "Tank 00285810 without the combat session (--combat)"},
        {"a tank received without the combat session",
         [&] {
             // A copy of the services with an empty registration lets the creation pass without
             // combat, so the error comes from the step instead. The level's own services stay as
             // they were for the next case.
             ScriptTankHost received = t.host;
             received.register_body = [](std::uint32_t) {};
             t.list.create(kTank + 1, kBody, 0, received);
             play::step_level_tanks(t, 0.1f, 1, bare.out);
         },
         "Tank 00285810 without the combat session (--combat)"},
        {"a parent of the top NIE", [&] { t.host.nie_parent(kBody); },
         "Tank 00286a3c: NIE 786433 has no parent (+94 null)"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.run), c.error) << c.what;
    // The child's parent is found, so the error above is about the top of the hierarchy and not
    // about the lookup.
    EXPECT_EQ(t.host.nie_parent(kChild), kBody);
    // Combat is needed here, because without it the registration fails before the body's ID is
    // looked at.
    TankLevel fighting(true);
    play::LevelTanks& f = *fighting.tanks;
    EXPECT_EQ(error_of([&] { f.host.register_body(0x000c0009); }),
              "Tank 002841d8: the body 786441 is not an NIE record");
    const TankWeapon gun = f.host.weapon(test::kGun);
    // The expected range is read from the same database record, so the check does not depend on
    // the number stored there.
    EXPECT_EQ(gun.range, weapon_record_i32(fighting.pilot.database.record(test::kGun), 60));
}

}  // namespace
}  // namespace level_tanks_test
