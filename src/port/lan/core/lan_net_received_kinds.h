#pragma once
// The game messages a console receives through a routine of their own (the
// typed character actions, NPC, objective, sound, score and world messages,
// and the messages whose routines are bound translated code) as one list,
// by receive routine: the least body the routine reads, the refusal of a
// shorter one and the further checks its fields get. The core makes every
// check of a row at the door, before the routine runs, and a routine takes
// the size it consumes from its row, so a kind is received, measured and
// checked from this one place. (The AI notices have their own list, which
// the door reads the same way.)

#include <cstddef>
#include <cstdint>

namespace tovik::lan {

// What a kind's fields are checked for beyond its length.
enum class ReceivedCheck : std::uint8_t {
    none,
    npc_copy,          // the key names an NPC block (the copy carries an AI state)
    path_point,        // the route point is a position within the level
    named_creation,    // a terminated 32-byte name; angles and position in range
    compact_creation,  // angles and position in range; no second human of one key
    destination,       // the destination's point and plane, in either form
    npc_method,        // the float words of the method's type
    typed_action,      // the float words of the typed action's class
    health,            // the health is one an actor's health record holds
    generator_data,    // the generator notice's kind is one of its four
    ni_play_mode,      // the NI event object's play mode is one of its three
    blast,             // the blast's centre is a point within the level
    client_slot,       // the client word (+8) names one of four clients, or none
};

// Who may send a kind: anyone, the session host alone (client 0), or a
// joiner alone, to the session host. A kind its sender may not send is
// refused at the door.
enum class ReceivedSender : std::uint8_t { any, host, joiner };

struct ReceivedKind {
    std::uint32_t routine;
    // The least body the routine reads, which is also what it consumes
    // (the takeover request alone consumes more than it reads).
    std::uint32_t size;
    const char* size_text;
    ReceivedCheck check;
    // Only where the kind's sender requires the role it has.
    ReceivedSender sender = ReceivedSender::any;
};

// In order of routine, as the door's search needs.
// The rows stay one to a line, as the list of kinds reads.
// clang-format off
inline constexpr ReceivedKind kReceivedKinds[] = {
    {0x00170200, 24, "a truncated world message", ReceivedCheck::none},  // hotbox
    {0x0020E350, 16, "a truncated ENDLEVEL packet", ReceivedCheck::none, ReceivedSender::host},
    {0x0020E8B0, 48, "a truncated player sound message", ReceivedCheck::none},
    {0x0020EDD0, 48, "a truncated player sound message", ReceivedCheck::none},
    {0x0020F4A0, 48, "a truncated player sound message", ReceivedCheck::none},
    {0x002115E0, 16, "a truncated world message", ReceivedCheck::none},  // lift
    {0x00211700, 24, "a truncated world message", ReceivedCheck::none},  // object trigger
    {0x0021D240, 16, "a truncated GeneratorData message", ReceivedCheck::generator_data},
    {0x0021D6C0, 20, "a truncated object flag message", ReceivedCheck::none},
    {0x0022E320, 12, "a truncated world message", ReceivedCheck::none},  // respawn
    {0x0022E4F0, 8, "a truncated world message", ReceivedCheck::none},   // checkpoint notice
    {0x0022E710, 76, "a truncated world message", ReceivedCheck::none},  // checkpoint
    {0x0023F680, 12, "a truncated NI camera message", ReceivedCheck::none, ReceivedSender::host},
    {0x0023F9A0, 12, "a truncated NI shuttle message", ReceivedCheck::ni_play_mode},
    {0x0025DEF0, 12, "a truncated world message", ReceivedCheck::none},  // body change
    {0x0025E220, 16, "a truncated world message", ReceivedCheck::none},  // body change of a figure
    {0x002C50E0, 32, "a truncated NetCalloutMsg", ReceivedCheck::none},
    {0x002C5B80, 752, "a truncated cNetCopyMsg", ReceivedCheck::npc_copy},
    {0x002C6370, 36, "a truncated cNetCreateBlastMsg", ReceivedCheck::blast},
    {0x002C7630, 80, "a truncated NetCreateNamedCharacterMsg", ReceivedCheck::named_creation},
    {0x002C7810, 1072, "a truncated NetCreateCompactAppearanceMsg", ReceivedCheck::compact_creation},
    {0x002D1810, 16, "a truncated generator despawn message", ReceivedCheck::none},
    {0x002D2650, 24, "a truncated NetLabelMsg", ReceivedCheck::none},
    // The copy a previous owner sends, read from +0x30 (called with the
    // controller and the message).
    {0x002D29C0, 784, "a truncated NPC copy message", ReceivedCheck::none},
    {0x002D7190, 24, "a truncated cNetNPCMsgs", ReceivedCheck::npc_method},
    {0x002D7620, 36, "a truncated objective message", ReceivedCheck::none},
    {0x002D7A80, 32, "a truncated cNetPathMsg", ReceivedCheck::path_point},
    {0x00316480, 20, "a truncated cNetScoreMsg", ReceivedCheck::none},
    {0x003167C0, 16, "a truncated cNetShatterMsg", ReceivedCheck::none},
    {0x00316D10, 24, "a truncated cNetWeaponMsg", ReceivedCheck::none},
    {0x00324000, 12, "a truncated HUD objective removal", ReceivedCheck::none},
    {0x003E4240, 48, "a truncated typed cCharActionMsg", ReceivedCheck::typed_action},
    {0x003E4430, 40, "a truncated cCharActionMsg_DestinationParams", ReceivedCheck::destination},
    {0x003E49B0, 40, "a truncated typed cCharActionMsg", ReceivedCheck::typed_action},
    {0x003E4AF0, 28, "a truncated typed cCharActionMsg", ReceivedCheck::typed_action},
    {0x003E4BE0, 20, "a truncated typed cCharActionMsg", ReceivedCheck::none},
    {0x003E4CC0, 16, "a truncated typed cCharActionMsg", ReceivedCheck::none},
    {0x003E4DA0, 28, "a truncated typed cCharActionMsg", ReceivedCheck::typed_action},
    {0x003E4E90, 16, "a truncated typed cCharActionMsg", ReceivedCheck::typed_action},
    {0x003E4F70, 16, "a truncated cCharActionMsg_Int", ReceivedCheck::none},
    {0x003FF140, 12, "a truncated cCharActionMsg", ReceivedCheck::none},
    {0x003FF5D0, 12, "a truncated system enable/disable message", ReceivedCheck::client_slot},  // disable
    {0x003FF8B0, 12, "a truncated system enable/disable message", ReceivedCheck::client_slot},  // enable
    {0x004081E0, 24, "a truncated DamageMsg", ReceivedCheck::none},
    {0x00428EF0, 16, "a truncated system activation message", ReceivedCheck::client_slot},  // on
    {0x00429190, 8, "a truncated system activation message", ReceivedCheck::none},   // off
    {0x0042CCC0, 12, "a truncated cNetActivateAndControlMsg", ReceivedCheck::none},
    {0x00431A70, 20, "a truncated health message", ReceivedCheck::health},
    {0x00431D60, 12, "a truncated cNetTerrainActivation", ReceivedCheck::none},
    // The key at +8 and the destination, a half word, at +12; consumed
    // as 16.
    {0x004320F0, 14, "a truncated takeover request", ReceivedCheck::none},
    {0x00440100, 12, "a truncated cNetTransferRecvMsg", ReceivedCheck::none},
    {0x00440370, 12, "a truncated NetLevelInfoMsg", ReceivedCheck::none},
};
// clang-format on

constexpr bool received_kinds_in_order() {
    for (std::size_t i = 1; i < sizeof(kReceivedKinds) / sizeof(kReceivedKinds[0]); ++i)
        if (kReceivedKinds[i - 1].routine >= kReceivedKinds[i].routine) return false;
    return true;
}
static_assert(received_kinds_in_order(),
              "the received kinds are listed in order of routine, once each");

inline constexpr std::size_t kReceivedKindCount = sizeof(kReceivedKinds) / sizeof(kReceivedKinds[0]);

// The index of a receive routine's row; kReceivedKindCount for any other
// address. (An index, not a pointer: with the sanitizers a pointer into the
// list compared in a constant expression is no constant.)
constexpr std::size_t received_kind_index(std::uint32_t routine) {
    std::size_t low = 0;
    std::size_t high = kReceivedKindCount;
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        if (kReceivedKinds[mid].routine == routine) return mid;
        if (kReceivedKinds[mid].routine < routine)
            low = mid + 1;
        else
            high = mid;
    }
    return kReceivedKindCount;
}

// The row of a receive routine; null for any other address.
inline const ReceivedKind* find_received_kind(std::uint32_t routine) {
    const std::size_t i = received_kind_index(routine);
    return i == kReceivedKindCount ? nullptr : &kReceivedKinds[i];
}

// The size a receive routine consumes, from its row: a routine without a
// row does not compile.
consteval std::uint32_t received_size(std::uint32_t routine) {
    const std::size_t i = received_kind_index(routine);
    if (i == kReceivedKindCount) throw "a receive routine without its row in kReceivedKinds";
    return kReceivedKinds[i].size;
}

}  // namespace tovik::lan
