// The door of the kinds that have a receive routine of their own: every
// check of a kind's row, made before its routine runs. A message that fails
// one is the sender's fault (`PeerMessageRejected`): the engine drops it
// with a line naming the sender and the game goes on.

#include "lan_net_core.h"

#include "character_creation.h"
#include "console_address.h"
#include "lan_net_ai_notices.h"
#include "lan_net_receive_support.h"
#include "lan_net_received_kinds.h"
#include "peer_message_rejected.h"
#include "received_number.h"
#include "lan_net_generic_messages.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

namespace tovik::lan {
namespace {

constexpr std::uint32_t kUnknownLength = 0xFFFFFFFFu;
constexpr std::uint32_t kNetworkGameRunning = 0x005721D0;
// The session host is client 0.
constexpr std::uint16_t kSessionHostClient = 0;
// The players of a game: the host and up to three joiners.
constexpr std::uint32_t kMaxPlayers = 4;

// A plane normal is a unit vector; a little slack for the sender's rounding.
constexpr float kReceivedNormalLimit = 2.0f;
// Euler angles in radians: many turns, but far from the range where the
// console's sine and cosine lose every digit.
constexpr float kReceivedAngleLimit = 1024.0f;

constexpr ReceivedFloat kCreationFloats[] = {
    {8, "first angle", kReceivedAngleLimit},      {12, "second angle", kReceivedAngleLimit},
    {16, "third angle", kReceivedAngleLimit},     {20, "position x", kReceivedCoordinateLimit},
    {24, "position y", kReceivedCoordinateLimit}, {28, "position z", kReceivedCoordinateLimit},
};
constexpr ReceivedFloat kDestinationPoint[] = {
    {8, "destination x", kReceivedCoordinateLimit},
    {12, "destination y", kReceivedCoordinateLimit},
    {16, "destination z", kReceivedCoordinateLimit},
};
constexpr ReceivedFloat kDestinationPlane[] = {
    {20, "plane normal x", kReceivedNormalLimit},
    {24, "plane normal y", kReceivedNormalLimit},
    {28, "plane normal z", kReceivedNormalLimit},
    {32, "plane distance", kReceivedCoordinateLimit},
};
// The point an NPC's route request steers the remote controller to.
constexpr ReceivedFloat kPathPoint[] = {
    {20, "route point x", kReceivedCoordinateLimit},
    {24, "route point y", kReceivedCoordinateLimit},
    {28, "route point z", kReceivedCoordinateLimit},
};
constexpr ReceivedFloat kTargetRelativePlane[] = {
    {28, "plane normal z", kReceivedNormalLimit},
    {32, "plane distance", kReceivedCoordinateLimit},
};

// The destination's point and plane, in either form: the target-relative
// form packs the normal's x and y as 16-bit fractions and the target's key
// where the plain form has the normal's x, so only its floats are checked.
void check_destination_floats(LevelLoadMemory& memory, std::uint32_t address, std::uint32_t body) {
    constexpr std::string_view kMessage = "cCharActionMsg_DestinationParams";
    check_received_floats(memory, address, body, kMessage, kDestinationPoint);
    check_received_floats(memory, address, body, kMessage,
                          memory.read(body + 38, 2) == 0xFFFF
                              ? std::span<const ReceivedFloat>(kTargetRelativePlane)
                              : std::span<const ReceivedFloat>(kDestinationPlane));
}

// The float words of an NPC method message ({class, key, type byte at +8,
// words at +12, +16, +20}), by its method type; none for the rest.
constexpr float kReceivedSpeedLimit = 1000.0f;
constexpr ReceivedFloat kLookTime[] = {{16, "look time", kReceivedValueLimit}};
constexpr ReceivedFloat kTravelSpeed[] = {{12, "travel speed", kReceivedSpeedLimit}};
constexpr ReceivedFloat kFiringThreshold[] = {{12, "firing threshold", kReceivedValueLimit}};
// The aggressiveness and the skill reach the controller's weights and the
// combat's aim as they come.
constexpr ReceivedFloat kAggressiveness[] = {{12, "aggressiveness", kReceivedValueLimit}};
constexpr ReceivedFloat kSkill[] = {{12, "skill", kReceivedValueLimit}};
// A follow's offsets from the followed object place the follower.
constexpr ReceivedFloat kFollowOffsets[] = {{16, "follow offset x", kReceivedValueLimit},
                                            {20, "follow offset y", kReceivedValueLimit}};
std::span<const ReceivedFloat> npc_message_floats(std::uint8_t type) {
    switch (type) {
        case 8:
            return kAggressiveness;
        case 50:
            return kFollowOffsets;
        case 55:
            return kSkill;
        case 14:
        case 15:
            return kLookTime;
        case 18:
            return kTravelSpeed;
        case 26:
            return kFiringThreshold;
        default:
            return {};
    }
}

// The float words of a typed character action, by its receive routine:
// the vectors and values its class carries to the actor's routines (the
// locomotion's move, the interact's two points, the object action's value,
// the vector message's vector), which take finite numbers within the
// level only. The byte class carries a float (the sensory action's) only
// in parameter kind 3.
constexpr ReceivedFloat kInteractFloats[] = {
    {20, "first point x", kReceivedCoordinateLimit},
    {24, "first point y", kReceivedCoordinateLimit},
    {28, "first point z", kReceivedCoordinateLimit},
    {32, "first point w", kReceivedCoordinateLimit},
    {36, "second point x", kReceivedCoordinateLimit},
    {40, "second point y", kReceivedCoordinateLimit},
    {44, "second point z", kReceivedCoordinateLimit},
};
constexpr ReceivedFloat kLocomotionFloats[] = {
    {12, "move x", kReceivedCoordinateLimit},      {16, "move y", kReceivedCoordinateLimit},
    {20, "move z", kReceivedCoordinateLimit},      {24, "move w", kReceivedCoordinateLimit},
    {28, "first value", kReceivedCoordinateLimit}, {32, "second value", kReceivedCoordinateLimit},
};
constexpr ReceivedFloat kObjectActionFloats[] = {{20, "value", kReceivedCoordinateLimit}};
constexpr ReceivedFloat kVectorFloats[] = {
    {12, "vector x", kReceivedCoordinateLimit},
    {16, "vector y", kReceivedCoordinateLimit},
    {20, "vector z", kReceivedCoordinateLimit},
    {24, "vector w", kReceivedCoordinateLimit},
};
constexpr ReceivedFloat kSensoryFloats[] = {{12, "sensory value", kReceivedCoordinateLimit}};
constexpr std::uint32_t kSensoryKind = 3;
std::span<const ReceivedFloat> typed_action_floats(LevelLoadMemory& memory, std::uint32_t routine,
                                                   std::uint32_t body) {
    switch (routine) {
        case 0x003E4240:
            return kInteractFloats;
        case 0x003E49B0:
            return kLocomotionFloats;
        case 0x003E4AF0:
            return kObjectActionFloats;
        case 0x003E4DA0:
            return kVectorFloats;
        case 0x003E4E90:
            if (memory.read(body + 9, 1) == kSensoryKind) return kSensoryFloats;
            return {};
        default:
            return {};
    }
}

// A received health (a whole number of hit points) becomes an actor's hit
// points as a float. No routine of the game leaves hit points below 0 (a
// kill sets them to 0; below it an actor would count as alive while no
// damage reached it), and the damage and burning routines turn hit points
// back into whole numbers and those into floats again, which they refuse
// past 2^24 (the whole numbers a float holds exactly): such a health
// would end the level at the actor's next hit. A value above the
// character's maximum stays, since the scripts' SetHitPoints gives one.
constexpr std::int32_t kReceivedHealthLimit = 16777216;
// The health message's health (+16), the compact creation's (+32) and an
// NPC method SetHitPoints' (type 56, its first word at +12).
constexpr std::uint32_t kHealthMessageHealth = 16;
constexpr std::uint32_t kCreationHealth = 32;
constexpr std::uint8_t kSetHitPoints = 56;
constexpr std::uint32_t kNpcMethodFirstWord = 12;

void check_received_health(LevelLoadMemory& memory, std::uint32_t address, std::uint32_t at,
                           std::string_view message) {
    const auto health = static_cast<std::int32_t>(memory.read(at, 4));
    if (health < 0 || health > kReceivedHealthLimit)
        throw PeerMessageRejected("unhosted(0x" + hex8(address) + "): a " + std::string(message) +
                                  " with its health out of range (" + std::to_string(health) + ")");
}

// A GeneratorData message's notice kind (+8), which the generator's
// notice routine takes as one of four and refuses past them.
constexpr std::uint32_t kGeneratorDataKind = 8;
constexpr std::uint32_t kGeneratorNoticeKinds = 4;
// An NI shuttle's play mode (+8): play, stop or reset; the NI event
// object's play routine refuses any other, and it would stop every message
// queued behind it.
constexpr std::uint32_t kNiPlayMode = 8;
constexpr std::uint32_t kNiPlayModes = 3;
// The client word of a system enable, disable or activation message.
constexpr std::uint32_t kSwitchClient = 8;
// A blast's centre (+16, +20, +24): the blast measures every object's
// distance from it.
constexpr ReceivedFloat kBlastCentre[] = {
    {16, "centre x", kReceivedCoordinateLimit},
    {20, "centre y", kReceivedCoordinateLimit},
    {24, "centre z", kReceivedCoordinateLimit},
};

// A routine is in one list only, so its size and checks are read from one
// row.
constexpr bool notices_apart() {
    for (const AiNoticeClass& c : kAiNoticeClasses)
        if (received_kind_index(c.receive_routine) != kReceivedKindCount) return false;
    return true;
}
static_assert(notices_apart(), "an AI notice's routine has no row in kReceivedKinds");

}  // namespace

void check_received_floats(LevelLoadMemory& memory, std::uint32_t address, std::uint32_t body,
                           std::string_view message, std::span<const ReceivedFloat> fields) {
    for (const ReceivedFloat& f : fields) {
        const std::uint32_t bits = memory.read(body + f.offset, 4);
        if (!received_float_ok(bits, f.limit))
            throw PeerMessageRejected("unhosted(0x" + hex8(address) + "): a " +
                                      std::string(message) + " with its " + f.field +
                                      " out of range (" + received_number_text(bits, false) + ")");
    }
}

void refuse_wrong_sender(std::uint32_t address, std::uint16_t client, ReceivedSender sender) {
    const auto refuse = [&](const char* who) {
        throw PeerMessageRejected("unhosted(0x" + hex8(address) + "): a message from client " +
                                  std::to_string(client) + ", which only " + who + " sends");
    };
    switch (sender) {
        case ReceivedSender::any:
            return;
        case ReceivedSender::host:
            if (client != kSessionHostClient) refuse("the session host");
            return;
        case ReceivedSender::joiner:
            if (client == kSessionHostClient) refuse("a joiner, to the session host,");
            return;
    }
}

void LanNetCore::check_at_door(LevelLoadMemory& memory_in, std::uint32_t address,
                               std::span<const std::uint32_t> args) {
    const ReceivedKind* kind = find_received_kind(address);
    std::uint32_t size = 0;
    const char* size_text = nullptr;
    if (kind != nullptr) {
        size = kind->size;
        size_text = kind->size_text;
    } else {
        const auto notice =
            std::find_if(std::begin(kAiNoticeClasses), std::end(kAiNoticeClasses),
                         [&](const AiNoticeClass& c) { return c.receive_routine == address; });
        if (notice == std::end(kAiNoticeClasses)) return;
        size = notice->size;
        size_text = "a truncated AI notice";
    }
    const auto refuse = [&](const std::string& text) {
        throw PeerMessageRejected("unhosted(0x" + hex8(address) + "): " + text);
    };
    const std::uint32_t length = generic_messages().delivered_message_length(address);
    if (length != kUnknownLength && length < size) refuse(size_text);
    // The AI notices go from a joiner to the session host alone.
    refuse_wrong_sender(address, static_cast<std::uint16_t>(arg(args, 2)),
                        kind != nullptr ? kind->sender : ReceivedSender::joiner);
    if (kind == nullptr) return;
    const std::uint32_t body = arg(args, 3);
    switch (kind->check) {
        case ReceivedCheck::none:
            return;
        case ReceivedCheck::npc_copy: {
            const std::uint32_t key_cell[] = {body + 8};
            const std::uint32_t object = call(memory_in, 0x0040C540, key_cell);
            if (object == 0) return;
            const auto npc = object_manager().npc_blocks.find(memory_in.read(object + 0x0C, 4));
            if (npc == object_manager().npc_blocks.end() || npc->second != object)
                refuse("a cNetCopyMsg for an object that is not an NPC block");
            return;
        }
        case ReceivedCheck::path_point:
            check_received_floats(memory_in, address, body, "cNetPathMsg", kPathPoint);
            return;
        case ReceivedCheck::named_creation:
            if (!named_character_terminated(memory_in, body))
                refuse("a NetCreateNamedCharacterMsg with an unterminated 32-byte name");
            // The angles and the position become the NPC's transform here,
            // as a human's creation's do: numbers within the level only.
            check_received_floats(memory_in, address, body, "NetCreateNamedCharacterMsg",
                                  kCreationFloats);
            return;
        case ReceivedCheck::compact_creation: {
            // The angles and the position become the human's transform: the
            // console's sine and cosine take finite values only.
            check_received_floats(memory_in, address, body, "NetCreateCompactAppearanceMsg",
                                  kCreationFloats);
            check_received_health(memory_in, address, body + kCreationHealth,
                                  "NetCreateCompactAppearanceMsg");
            const std::uint32_t key = memory_in.read(body + 4, 4);
            // A human's key names its owning client plus one in bits 24 to
            // 30 (an NPC's names none). A joiner creates only its own
            // humans (the host also relays the others'), and no peer this
            // console's player: a creation under an NPC's key, or another
            // console's, would build a second figure for it.
            const std::uint32_t owner = (key >> 24) & 0x7F;
            const auto sender = static_cast<std::uint16_t>(arg(args, 2));
            if ((key & 0x80000000u) != 0 || owner == 0 || owner > kMaxPlayers ||
                (sender != 0 && owner != sender + 1u) || key == object_manager().local_player_key())
                refuse("a NetCreateCompactAppearanceMsg from client " + std::to_string(sender) +
                       " for key 0x" + hex8(key) + ", which is no player key it may create");
            // A second creation of a human that is still here has no
            // rebuild to go to (its figure is active): the repeat is the
            // sender's, and the human it already has stays as it is.
            if (memory_in.read(kNetworkGameRunning, 1) != 0 &&
                std::any_of(humans().remote_humans.begin(), humans().remote_humans.end(),
                            [key](const RemoteHuman& h) { return h.key == key; }))
                refuse("a repeated NetCreateCompactAppearanceMsg for key 0x" + hex8(key) +
                       ", whose human is here already");
            return;
        }
        case ReceivedCheck::destination:
            check_destination_floats(memory_in, address, body);
            return;
        case ReceivedCheck::typed_action:
            check_received_floats(memory_in, address, body, "typed cCharActionMsg",
                                  typed_action_floats(memory_in, address, body));
            return;
        case ReceivedCheck::npc_method: {
            // The methods whose words are numbers the NPC's controller
            // steers by: a NaN travel speed or look time would reach its
            // navigation.
            const auto type = static_cast<std::uint8_t>(memory_in.read(body + 8, 1));
            check_received_floats(memory_in, address, body, "cNetNPCMsgs", npc_message_floats(type));
            if (type == kSetHitPoints)
                check_received_health(memory_in, address, body + kNpcMethodFirstWord,
                                      "cNetNPCMsgs SetHitPoints");
            return;
        }
        case ReceivedCheck::health:
            check_received_health(memory_in, address, body + kHealthMessageHealth,
                                  "health message");
            return;
        case ReceivedCheck::generator_data:
            if (const std::uint32_t notice = memory_in.read(body + kGeneratorDataKind, 1);
                notice >= kGeneratorNoticeKinds)
                refuse("a GeneratorData message of notice kind " + std::to_string(notice) +
                       ", outside the generator's four");
            return;
        case ReceivedCheck::ni_play_mode:
            if (const std::uint32_t mode = memory_in.read(body + kNiPlayMode, 4); mode >= kNiPlayModes)
                refuse("an NI shuttle message of play mode " + std::to_string(mode) +
                       ", outside play, stop and reset");
            return;
        case ReceivedCheck::blast:
            check_received_floats(memory_in, address, body, "cNetCreateBlastMsg", kBlastCentre);
            return;
        case ReceivedCheck::client_slot:
            // A generator's enable or disable names the client it is for, an
            // activation its new owner: a negative word names none.
            if (const auto client = static_cast<std::int32_t>(memory_in.read(body + kSwitchClient, 4));
                client >= static_cast<std::int32_t>(kMaxPlayers))
                refuse("a system message naming client " + std::to_string(client) + ", outside the four");
            return;
    }
}

}  // namespace tovik::lan
