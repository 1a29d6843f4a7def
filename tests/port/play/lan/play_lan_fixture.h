#pragma once
// Two LAN cores of one network game, a sender and a receiver, where every
// message the sender hands the console's send routine can be delivered to the
// receiver's receive routine as a peer's message; and a mission script host
// over a recording world with a few localized texts, the mission's level for
// the received records.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hud_object.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "mission_script_host.h"
#include "recording_mission_world.h"

namespace tovik::play_lan_test {

// A message the sender gave the send routine: its registration, size,
// target and bytes.
struct SentMessage {
    std::uint32_t registration = 0;
    std::uint32_t target = 0;
    std::vector<std::uint8_t> bytes;
};

struct PeerCores {
    lan::test::BuiltCore sender;    // client 1
    lan::test::BuiltCore receiver;  // client 0, the session host
    std::vector<SentMessage> sent;

    PeerCores();
    // The session host's sends are recorded too, after the client's.
    void record_host_sends();
    // Lays the bytes out in the receiver's memory and runs the receive
    // routine for them, as the engine does for a message of client 1.
    std::uint32_t deliver(const std::vector<std::uint8_t>& bytes, std::uint32_t routine);
    // The generic cNetMsg of one inner ID: stamp, target key, body.
    std::uint32_t deliver_generic(std::int16_t id, std::uint32_t target,
                                  const std::vector<std::uint8_t>& body);
};

// Little-endian bytes of words.
std::vector<std::uint8_t> le_words(std::initializer_list<std::uint32_t> words);

// The tags the level's texts know, by localization ID: 0 "gate", 1 "docks",
// 2 "30_2_1" (a quick chat), 3 "pdamsg".
struct ScriptLevel {
    test::RecordingMissionWorld world;
    Population population;
    HudObject hud;
    std::unique_ptr<MissionScriptHost> host;

    // Player 1, NPCs 2 and 3, objects 4 and 5, the NI event object 40.
    explicit ScriptLevel(bool localized = true);
};

}  // namespace tovik::play_lan_test
