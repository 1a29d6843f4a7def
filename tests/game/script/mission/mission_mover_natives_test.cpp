/*
 * Calls the script natives for pathed objects, lifts and tanks and checks what reaches the movers
 * behind them. Level::call declares a native with the signature given as text, runs it through the
 * host and returns the answer; the host in turn asks the recording world for the lift, path and
 * tank services. These are missing until host_everything is called, so the tests can show both
 * sides: void setters go unserved, while calls that need an answer fail. Signature, record kind
 * and live handle each have their own error text.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "elevator.h"
#include "error_text.h"
#include "mission_native_level.h"
#include "mission_script_host.h"
#include "path_world.h"
#include "recording_mission_world.h"
#include "script_image_writer.h"
#include "script_tanks.h"

namespace mission_mover_natives_test {

using tovik::kTypeFloat;
using tovik::kTypeInt;
using tovik::kTypeNone;
using tovik::kTypeText;
using tovik::RuntimeObjectHandle;
using tovik::Script;
using tovik::Value;
using tovik::test::error_of;
using tovik::test::real;
using tovik::test::ScriptBuilder;
using tovik::test::word;

constexpr std::uint32_t kLift = 5, kPathed = 6, kBody = 25, kYaw = 26, kPitch = 27, kFlash = 28,
                        kOrigin = 29;

// Three stops, 4 units apart along the second axis, with one rotation per stop. The same shape
// serves the pathed object and the lift, whose tests use floors up to 2.
tovik::PopulationObject path_object(std::uint32_t id, std::uint32_t kind) {
    tovik::PopulationObject o;
    o.kind = kind;
    o.id = id;
    o.basis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    o.path_mode = 1;
    o.path_speed = 1.0f;
    o.path_points = {{0, 0, 0}, {0, 4, 0}, {0, 8, 0}};
    o.path_rotations.assign(3, {0, 0, 0, 1});
    return o;
}

// Throws when the native gave no value or something other than a word, so a wrong kind of answer
// cannot pass as a number.
std::uint32_t answer(const std::optional<Value>& value) {
    return std::get<std::uint32_t>(value.value());
}

// Player 1 and NPC 2; the lift 5 (type 3) and the pathed object 6 (type 2);
// event objects 25 to 29 for a tank's body and turret.
struct Level : tovik::test::MissionNativeLevel {
    tovik::ElevatorWorld lifts;
    tovik::PathWorld paths{tovik::PathWorld::kLevelQueueLimit};
    tovik::ScriptTankList tanks;
    tovik::ScriptTankHost tank_host;
    std::vector<std::string> tank_log;

    // Fills the lift and path worlds and sets the tank callbacks but does not connect them to the
    // recording world; a test does that with host_everything when it wants them found.
    Level() {
        add(population.npcs, {1, 2});
        add_object(kLift, 3);
        add_object(kPathed, 2);
        add(population.event_objects, {kBody, kYaw, kPitch, kFlash, kOrigin});
        open();
        lifts.add(kLift, std::make_unique<tovik::ElevatorGOBJ>(path_object(kLift, 3), 0));
        paths.register_receiver(path_object(kPathed, 2));
        // Leaves a trace of the registration, so the test can see that CreateTank registers body
        // 25 exactly once.
        tank_host.register_body = [this](std::uint32_t body) {
            tank_log.push_back("body " + std::to_string(body));
        };
        tank_host.send_update = [](std::uint32_t, std::uint8_t, std::int32_t, float) {};
    }
    void host_everything() {
        // These callables return pointers to members of this Level, so they hold only as long as
        // it stays in place.
        world.on_lift_world = [this] { return &lifts; };
        world.on_pathed_world = [this] { return &paths; };
        world.on_tank_list = [this] { return &tanks; };
        world.on_tank_services = [this] { return &tank_host; };
    }
    // Declares `name` (parameter and result types by name: "int", "float",
    // "text", "none", "enum:X" or an object type) in a script of its own and
    // calls it.
    std::optional<Value> call(const std::string& name, const std::vector<std::string>& params,
                              const std::string& result, std::vector<Value> arguments) {
        // A new builder per call lets one test declare the same native with different signatures,
        // as with State returning int and then an enumeration.
        ScriptBuilder one;
        const auto index = [&](const std::string& t) -> std::uint32_t {
            if (t == "int") return kTypeInt;
            if (t == "float") return kTypeFloat;
            if (t == "text") return kTypeText;
            if (t == "none") return kTypeNone;
            // rfind at position 0 tests for the prefix, and substr(5) drops it:
            // enum:PathedGOBJ_ObjectStates declares PathedGOBJ_ObjectStates.
            if (t.rfind("enum:", 0) == 0)
                return one.enumeration(tovik::ScriptEnum{t.substr(5), false, {}});
            // Any other text becomes an object type, so a misspelt int is not reported here but
            // declares a type of that name.
            return one.type(tovik::ScriptType{t, false, std::nullopt, {}});
        };
        std::vector<std::uint32_t> indexes;
        for (const auto& p : params) indexes.push_back(index(p));
        const std::uint32_t at = one.native(name, indexes, index(result));
        // The script is kept for the life of the Level, and behind a pointer so that its address
        // survives growth of the vector.
        scripts.push_back(std::make_unique<Script>(one.build()));
        return host->call(*scripts.back(), scripts.back()->functions.at(at), arguments);
    }
    std::string error(const std::string& name, const std::vector<std::string>& params,
                      const std::string& result, std::vector<Value> arguments) {
        return error_of([&] { call(name, params, result, std::move(arguments)); });
    }
    std::vector<std::unique_ptr<Script>> scripts;
};

TEST(MissionMoverNatives, PathedObjectMethods) {
    Level level;
    // Without the world's pathed objects: void methods go unserved, answers fail.
    EXPECT_FALSE(
        level.call("SetSpeed", {"PathedGOBJ", "float"}, "none", {level.object(kPathed), real(2)}));
    EXPECT_FALSE(level.served());
    EXPECT_EQ(level.error("GetPos", {"PathedGOBJ"}, "int", {level.object(kPathed)}),
              "GetPos(PathedGOBJ) without the world's pathed objects");
    // The result type is part of the signature: State is known with its enumeration and not with
    // int, so the error concerns the signature and not the lack of pathed objects.
    EXPECT_EQ(level.error("State", {"PathedGOBJ"}, "int", {level.object(kPathed)}),
              "Unsupported native signature: State(object:PathedGOBJ) -> primitive:1");

    level.host_everything();
    // A lift answers its floor through GetPos; SetPos refuses it.
    level.lifts.lift(kLift).go_to_floor(0, false);
    EXPECT_EQ(answer(level.call("GetPos", {"PathedGOBJ"}, "int", {level.object(kLift)})), 0u);
    // Reading the position is open to the lift, which is kind 3, while SetPos insists on kind 2.
    EXPECT_EQ(level.error("SetPos", {"PathedGOBJ", "int"}, "none", {level.object(kLift), word(1)}),
              "SetPos(PathedGOBJ) on a record that is not a kind-2 object: 5");
    EXPECT_EQ(answer(level.call("State", {"PathedGOBJ"}, "enum:PathedGOBJ_ObjectStates",
                                {level.object(kPathed)})),
              0u);
    // Takes the object from state 0, checked above, to state 1, which makes it count as moving.
    level.paths.receiver(kPathed).resume();
    // A moving object depends on the world running its update, so SetPos is refused while this
    // answers false and accepted once it answers true.
    level.world.on_runs_pathed_objects = [] { return false; };
    EXPECT_EQ(
        level.error("SetPos", {"PathedGOBJ", "int"}, "none", {level.object(kPathed), word(2)}),
        "SetPos(PathedGOBJ) on moving object 6: the world does not run its update 00216c60");
    level.world.on_runs_pathed_objects = [] { return true; };
    EXPECT_EQ(answer(level.call("State", {"PathedGOBJ"}, "enum:PathedGOBJ_ObjectStates",
                                {level.object(kPathed)})),
              1u);
    EXPECT_FALSE(
        level.call("SetPos", {"PathedGOBJ", "int"}, "none", {level.object(kPathed), word(2)}));
    EXPECT_TRUE(level.served());
    // The word 0 is no object handle, and having the paths hosted does not change that.
    EXPECT_EQ(level.error("GetPos", {"PathedGOBJ"}, "int", {word(0)}),
              "GetPos(PathedGOBJ) without a live object");
}

TEST(MissionMoverNatives, TriggerSendsThePathedNoticeOnlyInANetworkGame) {
    for (const bool networked : {false, true}) {
        SCOPED_TRACE(networked);
        Level level;
        level.host_everything();
        level.host->networked = networked;
        // The world's sender answers false: the trigger still stands.
        level.world.on_send_path_trigger = [](std::uint32_t, std::uint32_t, std::uint32_t,
                                              std::uint32_t, std::uint32_t) { return false; };
        // Makes sure that the one entry found afterwards comes from the trigger.
        ASSERT_EQ(level.paths.queued(), 0u);
        EXPECT_FALSE(level.call("Trigger", {"PathedGOBJ"}, "none", {level.object(kPathed)}));
        EXPECT_TRUE(level.served());
        EXPECT_EQ(level.paths.queued(), 1u);
        // The notice names object 6 and is sent in the network game alone; the queueing above
        // happens in both.
        EXPECT_EQ(level.world.calls_of("send_path_trigger"),
                  networked ? std::vector<std::string>{"send_path_trigger(6, 0, 0, 0, 0)"}
                            : std::vector<std::string>{});
    }
}

TEST(MissionMoverNatives, CreateTankAndItsMethods) {
    Level level;
    EXPECT_EQ(level.error("game::CreateTank", {"NIEventOBJ"}, "Tank", {level.object(kBody)}),
              "game::CreateTank 002840d0: the tanks (00284100) are not hosted");
    level.host_everything();
    // The same native with GOBJ as its result is a different signature, so it is refused even
    // though the tanks are now hosted.
    EXPECT_EQ(level.error("game::CreateTank", {"NIEventOBJ"}, "GOBJ", {level.object(kBody)}),
              "Unsupported native signature: game::CreateTank(object:NIEventOBJ) -> object:GOBJ");
    // The lift is a live object but not one of the event objects, which a tank body has to be.
    EXPECT_EQ(level.error("game::CreateTank", {"NIEventOBJ"}, "Tank", {level.object(kLift)}),
              "game::CreateTank 002840d0 on a record that is not an NIE: 5");
    const auto created =
        level.call("game::CreateTank", {"NIEventOBJ"}, "Tank", {level.object(kBody)});
    ASSERT_TRUE(created.has_value());
    const auto tank_handle = std::get<RuntimeObjectHandle>(*created);
    // ASSERT, because the next line indexes the list.
    ASSERT_EQ(level.tanks.tanks().size(), 1u);
    // Refers to the record in the list, so the checks after later calls read the changed values.
    const tovik::ScriptTank& tank = level.tanks.tanks()[0];
    EXPECT_EQ(tank.id, tank_handle.id);
    EXPECT_EQ(tank.id & 0xFFFF0000u, 0x00F90000u);
    EXPECT_EQ(tank.body, kBody);
    // The handle keeps the low 24 bits of the ID under the top byte 0x9C: an ID of 0x00F90001
    // would give 0x9CF90001.
    EXPECT_EQ(tank.object_handle, 0x9C000000u | (tank.id & 0xFFFFFFu));
    EXPECT_EQ(level.tank_log, std::vector<std::string>{"body 25"});
    const Value self = Value{tank_handle};

    // Five parameters pass the fourth NIE as the origin; four leave none.
    level.call("SetTurret", {"Tank", "NIEventOBJ", "NIEventOBJ", "NIEventOBJ", "NIEventOBJ"},
               "none",
               {self, level.object(kYaw), level.object(kPitch), level.object(kFlash),
                level.object(kOrigin)});
    EXPECT_EQ(tank.turret->origin, kOrigin);
    level.call("SetTurret", {"Tank", "NIEventOBJ", "NIEventOBJ", "NIEventOBJ"}, "none",
               {self, level.object(kYaw), level.object(kPitch), level.object(kFlash)});
    // With four parameters the origin becomes the pitch object, 27, replacing the 29 set by the
    // previous call.
    EXPECT_EQ(tank.turret->origin, kPitch);
    EXPECT_EQ(tank.turret->yaw, kYaw);

    level.call("SetRotLimit", {"Tank", "float", "float"}, "none", {self, real(-30), real(30)});
    // Limits are passed in degrees and stored in radians: 30 * pi / 180 = 0.5235988.
    EXPECT_EQ(tank.turret->rotation_max, 0.5235988f);

    // A stale target clears the enemy without asking the world.
    level.call("AimAt", {"Tank", "GOBJ"}, "none", {self, Value{RuntimeObjectHandle{0, 9999, 77}}});
    EXPECT_EQ(tank.turret->enemy, tovik::kNoTankTarget);
    EXPECT_FALSE(tank.auto_target);
    // The log also holds earlier calls, so the search is for the text tank_target and not for an
    // empty log.
    for (const auto& line : level.world.call_texts())
        EXPECT_EQ(line.find("tank_target"), std::string::npos);

    // Hit points have no default: reading them before the first SetHitpoints is an error.
    EXPECT_EQ(level.error("GetHitpoints", {"Tank"}, "int", {self}),
              "GetHitpoints(Tank) 00282ab0: the body's +40 read before any SetHitpoints: 25");
    // 16777219 is 2^24 + 3, which a 32-bit float cannot hold; its neighbours there are 16777218
    // and 16777220. The answer is the lower one, as cutting toward zero gives, where rounding a
    // tie to even would give 16777220.
    level.call("SetHitpoints", {"Tank", "int"}, "none", {self, word(16777219)});
    EXPECT_EQ(answer(level.call("GetHitpoints", {"Tank"}, "int", {self})), 16777218u);
    // Fire is void yet raises an error, unlike the void setters for paths and lifts, which go
    // unserved when their world is missing.
    EXPECT_EQ(level.error("Fire", {"Tank"}, "none", {self}),
              "Unhosted Tank native Fire(object:Tank) -> primitive:4");
    EXPECT_EQ(std::get<RuntimeObjectHandle>(*level.call("GetGobj", {"Tank"}, "GOBJ", {self})),
              std::get<RuntimeObjectHandle>(level.object(kBody)));
}

TEST(MissionMoverNatives, LiftMethods) {
    Level level;
    EXPECT_FALSE(level.call("SetDingSound", {"ElevatorGOBJ", "text"}, "none",
                            {level.object(kLift), Value{std::string("DING")}}));
    EXPECT_FALSE(level.served());
    EXPECT_EQ(level.error("GetCurrentFloor", {"ElevatorGOBJ"}, "int", {level.object(kLift)}),
              "GetCurrentFloor(ElevatorGOBJ) without the world's lifts");
    level.host_everything();
    tovik::ElevatorGOBJ& lift = level.lifts.lift(kLift);
    level.call("SetDingSound", {"ElevatorGOBJ", "text"}, "none",
               {level.object(kLift), Value{std::string("DING")}});
    EXPECT_EQ(lift.sound(336), "DING");
    EXPECT_EQ(level.error("SetLoopSound", {"ElevatorGOBJ", "text"}, "none",
                          {level.object(kLift), word(3)}),
              "SetLoopSound(ElevatorGOBJ) without a string argument");
    level.call("SetFloorName", {"ElevatorGOBJ", "int", "text"}, "none",
               {level.object(kLift), word(2), Value{std::string("Roof")}});
    EXPECT_EQ(lift.floor_name(2), "Roof");
    level.call("LockFloor", {"ElevatorGOBJ", "int"}, "none", {level.object(kLift), word(1)});
    EXPECT_TRUE(lift.locked(1));

    // An NPC choosing does nothing, and the call is served.
    level.call("ChooseFloor", {"ElevatorGOBJ", "GOBJ"}, "none",
               {level.object(kLift), level.object(2)});
    EXPECT_TRUE(level.served());
    // The NPC's choice leaves no event, so the single event found after the next call belongs to
    // the player's choice.
    EXPECT_TRUE(lift.events().empty());
    level.call("ChooseFloor", {"ElevatorGOBJ", "GOBJ"}, "none",
               {level.object(kLift), level.object(1)});
    EXPECT_EQ(lift.events(), (std::vector<tovik::LiftEvent>{{8, 0, 0, 0, {}, 0}}));

    // Sets the destination at once; the current floor stays 0 because nothing advances the lift in
    // this test.
    level.call("SeekFloor", {"ElevatorGOBJ", "int", "int"}, "none",
               {level.object(kLift), word(2), word(0)});
    EXPECT_EQ(answer(level.call("GetDestFloor", {"ElevatorGOBJ"}, "int", {level.object(kLift)})),
              2u);
    EXPECT_EQ(answer(level.call("GetCurrentFloor", {"ElevatorGOBJ"}, "int", {level.object(kLift)})),
              0u);
    EXPECT_EQ(answer(level.call("Passengers", {"ElevatorGOBJ"}, "int", {level.object(kLift)})), 0u);
    EXPECT_EQ(answer(level.call("GetState", {"ElevatorGOBJ"}, "enum:ElevatorGOBJ_ElevatorStates",
                                {level.object(kLift)})),
              0u);
    // As with State, the enumeration is part of the signature, so the same method declared with
    // int is refused.
    EXPECT_EQ(level.error("GetState", {"ElevatorGOBJ"}, "int", {level.object(kLift)}),
              "Unsupported native signature: GetState(object:ElevatorGOBJ) -> primitive:1");
    // The kind check works both ways: lift methods want kind 3 and refuse the pathed object, which
    // is kind 2.
    EXPECT_EQ(
        level.error("LockFloor", {"ElevatorGOBJ", "int"}, "none", {level.object(kPathed), word(1)}),
        "LockFloor(ElevatorGOBJ) on a record that is not a kind-3 object: 6");
}

}  // namespace mission_mover_natives_test
