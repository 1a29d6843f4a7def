/*
 * Fills the received-objective queues of a receiving core by hand, hands them to the script host
 * through deliver_received_objectives, and compares the printed lines or the exception text. State
 * reports, outcomes and added objectives sit in three separate queues, and one delivery call
 * drains them all for the frame number it is given. The host must be in a network context with its
 * scripts started before that call.
 */
#include "received_objectives.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "lan_net_received.h"
#include "play_lan_fixture.h"
#include "lan_net_engine_objects.h"
#include "lan_net_generic_messages.h"
#include "lan_net_typed_receives.h"

namespace received_objectives_test {

using tovik::play_lan_test::PeerCores;
using tovik::play_lan_test::ScriptLevel;

// Catches std::exception and its subclasses; a throw of another type passes through and fails the
// calling test.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Received changes of objectives the scripts no longer have change nothing
// and say so; an added objective without the mission's objective inputs
// says that.
TEST(ReceivedObjectives, ChangesOfObjectivesThatAreGoneSaySoInArrivalOrder) {
    PeerCores cores;
    ScriptLevel level;
    tovik::lan::LanNetCore& core = *cores.receiver.core;
    // Both this and the started flag are set before delivery; the test below sets neither and gets
    // an exception instead of lines.
    level.host->set_network_context(true, false);
    level.host->started = true;
    // The middle number picks the wording: 1 prints as activated for objective 7, 0 as deactivated
    // for objective 8.
    core.engine_objects().objective_state_reports = {{7, 1, 0x00F60001}, {8, 0, 0x00F60002}};
    tovik::lan::RemoteObjectiveOutcome outcome;
    outcome.registration = 7;
    outcome.succeeded = true;
    outcome.objective_key = 0x00F60001;
    // Shares registration 7 and its key with the first state report, yet its line is expected
    // after both reports.
    core.typed_receives().received_objective_outcomes = {outcome};
    tovik::lan::RemoteAddObjective added;
    added.head.client = 1;
    added.value = 12;
    core.generic_messages().generic_queues().received_add_objectives = {added};
    std::ostringstream lines;
    tovik::play::netbind::deliver_received_objectives(core, *level.host, 40, lines);
    EXPECT_EQ(
        lines.str(),
        "LAN objective 7 key 0x00f60001 activated at frame 40 (deleted before queue delivery)\n"
        "LAN objective 8 key 0x00f60002 deactivated at frame 40 (deleted before queue delivery)\n"
        "LAN objective 7 key 0x00f60001 succeeded at frame 40 (deleted before queue delivery)\n"
        "LAN (134lt12): cNetAddObjectiveMsg from client 1: string index 12 at frame 40: no "
        "objective inputs\n");
    // Taken: the next frame has nothing.
    lines.str("");
    tovik::play::netbind::deliver_received_objectives(core, *level.host, 41, lines);
    EXPECT_EQ(lines.str(), "");
}

// Before the scripts started a received change stops the level.
TEST(ReceivedObjectives, AChangeBeforeTheScriptsStartedIsRefused) {
    PeerCores cores;
    ScriptLevel level;
    tovik::lan::LanNetCore& core = *cores.receiver.core;
    core.engine_objects().objective_state_reports = {{7, 1, 0x00F60001}};
    std::ostringstream lines;
    EXPECT_EQ(error_of([&] {
                  tovik::play::netbind::deliver_received_objectives(core, *level.host, 3, lines);
              }),
              "Network objective delivery requires a started multiplayer mission");
}

}  // namespace received_objectives_test
