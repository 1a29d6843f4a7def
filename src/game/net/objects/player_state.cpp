/*
 * Joins two things that may turn up in either order: a human player's state record, held in an
 * engine object, and the character it belongs to. create_net_human publishes a record under the
 * character's key and asks for ownership. The created and changed callbacks look the character up
 * by that key and link both sides, or park the record in a netmap slot at +16, the offset from
 * which bind_state_record takes one. The ownership helpers change byte +40 when the engine call
 * returns 0, and the headset callbacks follow a semaphore object in a similar way. State lives in
 * console memory, with results passed through words below `frame`.
 */
#include "player_state.h"

#include "message_class_support.h"
#include "netmap.h"

#include <bit>

namespace tovik::lan {

using namespace console_words;

namespace {

constexpr std::uint32_t kNetHumanClassId = 0x51F078;
constexpr std::uint32_t kLocalAwaitsOwnership = 0x51F080;
constexpr std::uint32_t kCreatedCount = 0x51F088;
constexpr std::uint32_t kSemaphoreHandle = 0x583870;
constexpr std::uint32_t kSemaphoreData = 0x582CF0;
constexpr std::uint32_t kSemaphoreAsked = 0x583860;
constexpr std::uint32_t kHeadsetStarted = 0x582B88;
constexpr std::uint32_t kHeadsetState = 0x497548;
constexpr std::uint32_t kServiceGone = 0x80000006;

constexpr std::uint32_t kPlayerStateFindObject = 0x2EB650;
constexpr std::uint32_t kRequestOwnership = 0x2EC3C8;
constexpr std::uint32_t kReleaseOwnership = 0x2EC460;
constexpr std::uint32_t kCreateObject = 0x2EAF28;
constexpr std::uint32_t kPlayerStateLookupById = 0x40C540;

// The engine object of a handle, found into `out`; 0 when there is none.
std::uint32_t player_state_find_object(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t handle,
                                       std::uint32_t out) {
    // The host routine returns nonzero on failure, so `out` is read only after a zero return and a
    // stale stack word is never taken for an object.
    if (host_call(h, m, kPlayerStateFindObject, out, handle) != 0) return 0;
    return rd(m, out);
}

std::uint32_t control_mode(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t controller) {
    // The mode is the low byte of the result, so 0x102 counts as mode 2.
    return host_call(h, m, virtual_of(m, controller, 136), controller) & 0xFF;
}

// Links a state record to its character and the character's controller.
void link_character(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t record,
                    std::uint32_t character) {
    // For a character without a controller both setters write nothing, but +13700 is still set.
    // remote_controller_init and remote_controller_update read the record from there, so a
    // controller attached later can still pick it up.
    controller_set_weapon_record(m, h, record + 28, character);
    controller_set_state_record(m, h, record, character);
    wr(m, character + 13700, record);
}

// Writes `value` at the offset that fits the controller's mode. In a mode other than 2 or 4, or
// without a controller, nothing is written and the caller is not told.
void set_controller_field(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t character,
                          std::uint32_t mode4, std::uint32_t mode2, std::uint32_t value) {
    const std::uint32_t controller = rd(m, character + 88);
    if (controller == 0) return;
    const std::uint32_t mode = control_mode(m, h, controller);
    if (mode == 4) wr(m, controller + mode4, value);
    if (mode == 2) wr(m, controller + mode2, value);
}

}  // namespace

// Touches bytes 0 to 27 only, so a fresh record has to be zeroed first for the rest to be defined.
// All ones at +8 stands for no target key, and the 255 in byte +12 becomes -1 when post_target
// sign-extends it.
void init_net_human_head(LevelLoadMemory& m, std::uint32_t record) {
    wr(m, record + 8, 0xFFFFFFFFu);
    wr(m, record, 0, 1);
    wr(m, record + 1, 0, 1);
    wr(m, record + 4, 0xFFFFFFFFu);
    wr(m, record + 8, 0xFFFFFFFFu);
    wr(m, record + 12, 255, 1);
    for (std::uint32_t offset = 16; offset <= 24; offset += 4) wr(m, record + offset, 0);
}

void create_net_human(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t key,
                      std::uint32_t frame) {
    if (!session_running(m)) return;
    // The record takes frame - 96 up to frame - 8, which leaves frame - 4 free for the handle that
    // the create call returns.
    const std::uint32_t record = frame - 96;
    for (std::uint32_t offset = 0; offset < 88; offset += 4) wr(m, record + offset, 0);
    wr(m, record + 48, 4, 2);
    wr(m, record + 4, 0xFFFFFFFFu);
    wr(m, record + 56, std::bit_cast<std::uint32_t>(1000.0f));
    init_net_human_head(m, record);
    wr(m, record + 44, key);
    // Has to be set before the record is handed to the create call: net_human_changed links a
    // character only while this byte is nonzero.
    wr(m, record + 41, 1, 1);
    const std::uint32_t class_id = rd(m, kNetHumanClassId);
    wr(m, frame - 144, 0x4AD588);
    wr(m, frame - 140, 0);
    wr(m, frame - 136, class_id);
    // Sign-extends the class id to 64 bits: 0x80000001 gets a high word of 0xFFFFFFFF, while
    // 0x00000001 gets 0.
    wr(m, frame - 132, sgn(class_id) < 0 ? 0xFFFFFFFFu : 0);
    if (host_call_sp(h, m, kCreateObject, frame - 144, frame - 4, 2, 4, 0, 0, 0, 0, record) == 0) {
        // Raised ahead of the request because net_human_changed ignores an ownership change while
        // this byte is 0.
        wr(m, kLocalAwaitsOwnership, 1, 1);
        host_call(h, m, kRequestOwnership, rd(m, frame - 4));
        wr(m, kCreatedCount, rd(m, kCreatedCount) + 1);
    }
    delete_if_owned(m, h, record, 0);
}

// Runs when the engine object exists. The record inside the object (its pointer at +28) is the one
// that gets linked, not the stack copy used to create it. Both flag bytes are cleared, so
// ownership starts out as neither asked for nor held.
void net_human_created(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t client,
                       std::uint32_t handle, std::uint32_t frame) {
    const Busy busy(m);
    const std::uint32_t object = player_state_find_object(m, h, handle, frame - 8);
    if (object == 0) return;
    const std::uint32_t record = rd(m, object + 28);
    wr(m, record + 41, 0, 1);
    wr(m, record + 40, 0, 1);
    wr(m, record + 36, handle);
    const std::uint32_t key = rd(m, record + 44);
    // The lookup takes the key by address, so it has to be copied to console memory first.
    wr(m, frame - 12, key);
    if (const std::uint32_t character = host_call(h, m, kPlayerStateLookupById, frame - 12);
        character != 0) {
        link_character(m, h, record, character);
        return;
    }
    // The character is not registered yet. An existing slot for the key is reused, otherwise one
    // is bound for `client`, and the record waits there at +16.
    std::uint32_t slot = netmap_object_slot(m, key);
    if (slot == 0) slot = netmap_bind(m, h, key, client, 0);
    wr(m, slot + 16, record);
}

// Acts on one event: change code 0xFFFFFFFE, with this client now the owner, while the global
// waiting byte is set. Anything else leaves the record as it is.
void net_human_changed(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t handle,
                       std::uint32_t what, std::uint32_t frame) {
    const Busy busy(m);
    const std::uint32_t object = player_state_find_object(m, h, handle, frame - 8);
    if (object == 0) return;
    const std::uint32_t record = rd(m, object + 28);
    if (what != 0xFFFFFFFEu || rd(m, object + 4) != my_client_index(m, h) ||
        rd(m, kLocalAwaitsOwnership, 1) == 0)
        return;
    wr(m, record + 36, handle);
    wr(m, record + 40, 1, 1);
    if (rd(m, record + 41, 1) == 0) return;
    wr(m, frame - 12, rd(m, record + 44));
    // Both waiting marks are cleared only after the character has been found and linked. If it is
    // not registered yet they stay set, so a later callback can still finish the link.
    if (const std::uint32_t character = host_call(h, m, kPlayerStateLookupById, frame - 12);
        character != 0) {
        link_character(m, h, record, character);
        wr(m, kLocalAwaitsOwnership, 0, 1);
        wr(m, record + 41, 0, 1);
    }
}

// Does no work beyond holding Busy for the length of the call, as the other callbacks here do.
void ignore_object_callback(LevelLoadMemory& m) {
    const Busy busy(m);
}

// Byte +40 is set once the engine accepts the request, not when ownership arrives, so repeated
// calls do not send a second request. A refused request leaves it 0 and can be tried again.
void net_human_request_ownership(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t record) {
    if (rd(m, record + 40, 1) != 0) return;
    if (host_call(h, m, kRequestOwnership, rd(m, record + 36)) == 0) wr(m, record + 40, 1, 1);
}

// An object that nobody owns (0xFFFFFFFF) counts as owned here on the host or offline. A handle
// with no object behind it is never owned.
bool net_human_owned_here(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t record,
                          std::uint32_t frame) {
    const std::uint32_t object = player_state_find_object(m, h, rd(m, record + 36), frame - 4);
    if (object == 0) return false;
    const std::uint32_t owner = rd(m, object + 4);
    if (owner == my_client_index(m, h)) return true;
    return owner == 0xFFFFFFFFu && is_host_or_offline(m) != 0;
}

void net_human_release_ownership(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t record,
                                 std::uint32_t frame) {
    if (!net_human_owned_here(m, h, record, frame)) return;
    // If the release call fails, +40 stays set and the record still counts as held.
    if (host_call(h, m, kReleaseOwnership, rd(m, record + 36)) == 0) wr(m, record + 40, 0, 1);
}

void controller_set_state_record(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t record,
                                 std::uint32_t character) {
    set_controller_field(m, h, character, 68, 480, record);
}

void controller_set_weapon_record(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t record,
                                  std::uint32_t character) {
    set_controller_field(m, h, character, 72, 484, record);
}

void set_network_key(LevelLoadMemory& m, std::uint32_t object, std::uint32_t key) {
    // A key of 0xFFFFFFFF means none of its own: the object's key at +12 is used instead.
    wr(m, object + 16, key == 0xFFFFFFFFu ? rd(m, object + 12) : key);
}

// Takes a record parked at the holder's +16 and links it from the character's side. An empty
// holder changes nothing. Unlike set_controller_field, every mode other than 2 uses the +68/+72
// pair here.
void bind_state_record(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t character,
                       std::uint32_t holder) {
    const std::uint32_t record = rd(m, holder + 16);
    if (record == 0) return;
    wr(m, character + 13700, record);
    const std::uint32_t controller = rd(m, character + 88);
    if (controller == 0) return;
    const bool mode2 = control_mode(m, h, controller) == 2;
    wr(m, controller + (mode2 ? 480 : 68), record);
    wr(m, controller + (mode2 ? 484 : 72), record + 28);
}

void headset_semaphore_created(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t handle,
                               std::uint32_t frame) {
    const Busy busy(m);
    const std::uint32_t object = player_state_find_object(m, h, handle, frame - 8);
    if (object == 0) return;
    wr(m, kSemaphoreHandle, handle);
    wr(m, kSemaphoreData, rd(m, object + 28));
}

// Handles this client gaining the semaphore. If it was asked for, the headset call is made and the
// asked byte is cleared; if not, the semaphore is released again.
void headset_semaphore_changed(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t handle,
                               std::uint32_t what, std::uint32_t frame) {
    const Busy busy(m);
    const std::uint32_t object = player_state_find_object(m, h, handle, frame - 8);
    if (object == 0 || what != 0xFFFFFFFEu || rd(m, object + 4) != my_client_index(m, h)) return;
    const auto headset_call = [&](std::uint32_t routine) {
        const std::uint32_t result = host_call(h, m, routine, rd(m, kHeadsetState));
        // This result clears the started byte, so later callbacks skip the headset calls while it
        // stays 0.
        if (result == kServiceGone) wr(m, kHeadsetStarted, 0, 1);
        return result;
    };
    if (rd(m, kSemaphoreAsked, 1) != 0) {
        // 0x583050 is set only if the headset was started and its call returned 0, whereas
        // 0x582D20 below is set either way.
        if (rd(m, kHeadsetStarted, 1) != 0 && headset_call(0x325960) == 0) wr(m, 0x583050, 1, 1);
        wr(m, kSemaphoreAsked, 0, 1);
        wr(m, 0x582D20, 1, 1);
        return;
    }
    // The semaphore came here unasked: give it back.
    const std::uint32_t semaphore =
        player_state_find_object(m, h, rd(m, kSemaphoreHandle), frame - 12);
    // Looks at the stored handle's object again, which need not be the one this callback is about,
    // and releases it only if this client owns it.
    if (semaphore != 0 && rd(m, semaphore + 4) == my_client_index(m, h)) {
        host_call(h, m, kReleaseOwnership, rd(m, kSemaphoreHandle));
        wr(m, 0x582D28, 1, 1);
    }
    if (rd(m, kHeadsetStarted, 1) != 0) {
        headset_call(0x325A28);
        // Stores a time 2000 past the current network time: 5000 now gives 7000.
        wr(m, 0x582D08, host_call(h, m, net::kNetworkTime, 1) + 2000);
    }
    wr(m, kSemaphoreAsked, 0, 1);
}

// Drops the data pointer, which belonged to the deleted object. kSemaphoreHandle keeps its old
// value.
void headset_semaphore_deleted(LevelLoadMemory& m) {
    const Busy busy(m);
    wr(m, kSemaphoreData, 0);
}

}  // namespace tovik::lan
