// The humans of the other consoles and the local player's accessors as the
// core serves them. The local player is no console object: it is the
// synthetic object 0x01d40000, whose placement, position and floor live in
// blocks the core keeps. A remote human is a console object the translated
// creation builds; its construction here gives it the port's human class
// table, a transform node and an inventory, and registers it with the core.

#include "lan_net_humans.h"
#include "camera_view.h"
#include "console_address.h"
#include "human_sync.h"
#include "lan_net_c_library.h"
#include "lan_net_core.h"
#include "lan_net_engine_objects.h"
#include "lan_net_generic_messages.h"
#include "lan_net_journal.h"
#include "lan_net_journal_event.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"
#include "lan_net_received.h"
#include "lan_net_world_receives.h"
#include "message_class_support.h"
#include "network_human.h"
#include "path_world.h"
#include "weapon_inventory.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tovik::lan {
namespace {

// The handlers take a console routine's register arguments, work on emulated memory through
// LevelLoadMemory and return the value for the result register, or stop through throw_unhosted
// when the request is outside what they cover. A remote human's life runs through several of them:
// serve_create_network_human runs the translated creation, construct_human builds the block and
// queues a creation record, and serve_01d38f0c queues the removal, which serve_00257040 then
// completes. They share remote_humans, the maps keyed by object address and the journal, so the
// order of these calls matters. The local player's handlers only read its fixed blocks and the
// published floor record.
constexpr std::uint32_t kLocalPlayer = 0x01D40000;
constexpr std::uint32_t kLocalPlacement = 0x01D43610;
// This is kLocalPlacement + 0x30, the translation row of the same matrix, so position and
// placement cannot disagree.
constexpr std::uint32_t kLocalPosition = 0x01D43640;
// Here only the address matters, as a non-zero answer meaning "on a floor"; the four floor words
// come from local_floor_record.
constexpr std::uint32_t kLocalFloor = 0x01D44000;
// One fixed area holds the result of serve_004073c0, so a second call overwrites the bytes the
// first one returned.
constexpr std::uint32_t kCompactScratch = 0x70000000;
// The port's class tables of a human object and of its transform node.
constexpr std::uint32_t kHumanClass = 0x01D38000;
constexpr std::uint32_t kNodeClass = 0x01D38100;
// The size must cover the highest field used in a human block, such as the inventory word at
// +0x3524 (13604), and be a multiple of 4 because the block is cleared by words.
constexpr std::uint32_t kHumanSize = 13728;
constexpr std::uint32_t kLiveHumanTag = 0xBEBAAFDE;
constexpr std::uint32_t kNodeSize = 96;
constexpr std::uint32_t kInventorySize = 256;
constexpr std::uint32_t kSideRecordSize = 16;
constexpr std::uint32_t kAppearanceBlock = 1088;
constexpr std::uint32_t kCompactBytes = 1024;
constexpr std::uint32_t kWeaponSlots = 6;
// The local player's inventory word and owner byte.
constexpr std::uint32_t kLocalInventory = 0x01D43524;
constexpr std::uint32_t kLocalOwner = 0x00494178;
constexpr std::uint32_t kNoSlot = 6;
constexpr std::uint32_t kHudTextLimit = 4096;

// Reading goes byte by byte, so neither the address nor the count needs alignment; a count of 0
// gives an empty vector.
std::vector<std::uint8_t> read_bytes(LevelLoadMemory& m, std::uint32_t at, std::uint32_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(m.read(at + i, 1));
    return bytes;
}

void write_bytes(LevelLoadMemory& m, std::uint32_t at, std::span<const std::uint8_t> bytes) {
    for (std::uint32_t i = 0; i < bytes.size(); ++i) m.write(at + i, 1, bytes[i]);
}

}  // namespace

// Only queued news is dropped. remote_humans and its object maps stay as they are, so humans
// already built go on being updated.
void LanHumans::discard_pending_messages() {
    core_.journal().remote_records.clear();
    core_.world_receives().trigger_events.clear();
    core_.world_receives().hotbox_messages.clear();
    core_.world_receives().lift_locks.clear();
    core_.world_receives().add_checkpoints.clear();
    core_.world_receives().respawns.clear();
    core_.world_receives().received_body_natives.clear();
    received_damage.clear();
    core_.generic_messages().discard_received_generic_records();
}

// The order inside is deliberate: both refusals come before the first write, the key and
// appearance are read before the block is cleared, and the block, node and inventory are complete
// before the human is entered in any list or journal.
std::uint32_t LanHumans::construct_human(LevelLoadMemory& m, std::span<const std::uint32_t> args,
                                          std::uint32_t caller_sp) {
    constexpr std::uint32_t address = 0x001B8130;
    // The console passes the construction in exactly eight registers; any
    // other count is a caller out of step with it, refused before anything
    // is allocated.
    if (args.size() != 8)
        LanNetCore::throw_unhosted(address, "a human constructor without its eight register arguments");
    const std::uint32_t human = arg(args, 0);
    const std::uint32_t transform = arg(args, 1);
    if (human == 0 || core_.c_library().heap_allocated.find(human) == core_.c_library().heap_allocated.end() ||
        core_.c_library().heap_allocated[human] < kHumanSize)
        LanNetCore::throw_unhosted(address, "a human construction outside a game heap block of its size");
    // Two reads are needed because the word at the caller's stack pointer is the address of the
    // key, not the key itself.
    const std::uint32_t key = m.read(m.read(caller_sp, 4), 4);
    // The creation's expanded appearance block, kept before the human's
    // block is cleared (the two never overlap, but the record should not
    // depend on it). A block no expansion rebuilt holds whatever the stack
    // held: the human then has no appearance and keeps its default look.
    const std::uint32_t appearance_at = m.read(caller_sp + 24, 4);
    std::optional<std::array<std::uint8_t, kAppearanceBlock>> appearance;
    // The address must match the block serve_00406ec0 last expanded. A non-zero pointer alone
    // proves nothing, since the stack slot may hold leftovers.
    if (appearance_at != 0 && appearance_cache && appearance_at == expanded_appearance_block) {
        appearance.emplace();
        for (std::uint32_t i = 0; i < kAppearanceBlock; ++i)
            (*appearance)[i] = static_cast<std::uint8_t>(m.read(appearance_at + i, 1));
    }
    // Cleared after one use, with or without a match, so a later human whose appearance block lies
    // at the same stack address cannot inherit this one's look.
    expanded_appearance_block = 0;
    for (std::uint32_t i = 0; i < kHumanSize; i += 4) m.write(human + i, 4, 0);
    m.write(human, 4, kHumanClass);
    // Tagged as a live block of the core, with its key twice, like every
    // block the core builds: the routines that may meet a dead human (the
    // weapon message, the ordered events, the journal's receivers) test it.
    m.write(human + 4, 4, kLiveHumanTag);
    m.write(human + 12, 4, key);
    m.write(human + 16, 4, key);
    // Health arrives as a signed integer and is stored as float bits: 100 becomes 100.0f, written
    // as 0x42C80000. The signed cast keeps 0xFFFFFFFF at -1.0f instead of about 4.29 billion.
    m.write(
        human + 64, 4,
        std::bit_cast<std::uint32_t>(static_cast<float>(static_cast<std::int32_t>(arg(args, 4)))));

    // Its transform node: the port's node class, the transform at +16.
    const std::uint32_t node = core_.c_library().heap_allocate(kNodeSize);
    for (std::uint32_t i = 0; i < kNodeSize; i += 4) m.write(node + i, 4, 0);
    m.write(node, 4, kNodeClass);
    copy_words(m, node + 16, transform, 0, 60);
    m.write(human + 80, 4, node);

    // An empty inventory replica in the console's whole layout (the held
    // item routine reads its locks as far as +0xef): every weapon slot
    // free, nothing held, with its side record unlocked.
    const std::uint32_t inventory = core_.c_library().heap_allocate(kInventorySize);
    for (std::uint32_t i = 0; i < kInventorySize; i += 4) m.write(inventory + i, 4, 0);
    const std::uint32_t side = core_.c_library().heap_allocate(kSideRecordSize);
    for (std::uint32_t i = 0; i < kSideRecordSize; i += 4) m.write(side + i, 4, 0);
    // The side record points back to the human, and its word at +8, the side lock, keeps the 0 of
    // the clearing loop.
    m.write(side + 4, 4, human);
    m.write(inventory, 4, side);
    // Eight slot records of 16 bytes are set up, two more than kWeaponSlots, because the play's
    // slot binding may choose slots 6 and 7. Slot s has its byte at 16s + 4 and its class word at
    // 16s + 8.
    for (std::uint32_t s = 0; s < kWeaponSlots + 2; ++s) {
        m.write(inventory + 4 + 16 * s, 1, tovik::weapon_slot_category(s) < 8 ? 1 : 0);
        // All ones marks a free slot; serve_put_weapon_class tests for exactly this value, so a
        // zeroed word would count as taken by class 0.
        m.write(inventory + 16 * s + 8, 4, 0xFFFFFFFFu);
    }
    // Offset 0x78 is 120, which is 16 * 7 + 8, the class word of slot 7. This write replaces the
    // free mark the loop has just put there, so it has to come after the loop.
    m.write(inventory + 0x78, 4, 103);
    m.write(inventory + 0x84, 1, kNoSlot);
    m.write(inventory + 0x85, 1, kNoSlot);
    m.write(inventory + 0x88, 4, human);
    m.write(inventory + 0x94, 4, 0xFFFFFFFFu);
    m.write(inventory + 0xB4, 4, std::bit_cast<std::uint32_t>(10000.0f));
    m.write(inventory + 0xB8, 4, std::bit_cast<std::uint32_t>(10000.0f));
    m.write(inventory + 0xE8, 4, std::bit_cast<std::uint32_t>(180.0f));
    // 13604 is 0x3524, the word by which serve_put_weapon_class later finds the human that owns an
    // inventory.
    m.write(human + 13604, 4, inventory);

    RemoteHuman record;
    record.key = key;
    record.block = human;
    record.appearance = appearance;
    // Appending at the end is relied on: serve_create_network_human takes remote_humans.back() as
    // the human just built.
    remote_humans.push_back(record);
    // Assignment rather than insertion, so that a heap address used again for a new human takes
    // the new entry instead of keeping the old one.
    remote_humans_by_object[human] = record.entry();
    // The three words are kept as raw float bits. They are the position serve_01d38f1c falls back
    // on when no provider gives a newer one.
    remote_human_set[human] = {m.read(transform + 48, 4), m.read(transform + 52, 4),
                               m.read(transform + 56, 4)};
    const auto coordinate = [&](std::uint32_t at) {
        return static_cast<double>(std::bit_cast<float>(m.read(transform + at, 4)));
    };
    char line[256];
    std::snprintf(line, sizeof line,
                  "002c6b70: remote human key %08x from client %u at (%.2f %.2f %.2f) health %d",
                  key, static_cast<unsigned>(core_.dispatch_client), coordinate(48), coordinate(52),
                  coordinate(56), static_cast<int>(static_cast<std::int32_t>(arg(args, 4))));
    core_.log_lines.push_back(std::string(line).substr(0, 159));
    // Any older mapping of this key goes first, so the key names just the new object and that
    // mapping stands last in the list.
    std::erase_if(core_.object_manager().key_map, [&](const auto& e) { return e.first == key; });
    core_.object_manager().key_map.emplace_back(key, human);
    // The journal gets its own copy of the record. Token, position and hit points are filled in on
    // that copy here, after the plain record was stored in remote_humans.
    RemoteHumanLifecycle created;
    created.human = record;
    created.human.token = core_.object_manager().bind_incarnation(key);
    created.human.position = {static_cast<float>(coordinate(48)),
                              static_cast<float>(coordinate(52)),
                              static_cast<float>(coordinate(56))};
    created.human.hit_points = static_cast<std::int32_t>(arg(args, 4));
    // Exactly one creation record per construction is a rule: serve_create_network_human compares
    // the record count before and after and refuses any other difference.
    core_.journal().append_journal_event(std::move(created));
    return human;
}

void LanHumans::sync_human_states() {
    // The addresses are gathered before the first update, so a step that changes remote_humans
    // cannot invalidate the loop that runs the updates.
    std::vector<std::uint32_t> characters;
    if (local_human_bound) characters.push_back(kLocalPlayer);
    // serve_01d38f0c takes a departed human out of the map but not out of this vector, so the map
    // decides which entries are still stepped.
    for (const RemoteHuman& human : remote_humans)
        if (remote_humans_by_object.contains(human.block)) characters.push_back(human.block);
    for (const std::uint32_t character : characters) update_character_network_object(character);
}

void LanHumans::update_character_network_object(std::uint32_t block) {
    if (core_.memory.read(block + 0x3269, 1) != 0) {
        ++humans_skipped;
        return;
    }
    {
        // The previous value is put back instead of 0, so an update started inside another one
        // leaves the outer human marked as the stepped one.
        const std::uint32_t saved_human = stepped_human;
        // Restoring in a destructor also covers a throw from sync_human_state; otherwise a failed
        // step would leave its human marked. The stack frame, declared later, is released before
        // this runs.
        struct Restore {
            LanNetCore& core;
            std::uint32_t human;
            ~Restore() { core.humans().stepped_human = human; }
        } restore{core_, saved_human};
        const LanNetCore::StackFrame frame(core_, 1024);
        stepped_human = block;
        sync_human_state(core_.memory, core_, block, frame.top());
    }
    // Reached only when the step finished: a skipped human returned earlier, and a throw passes
    // this line by.
    ++network_updates;
}

std::uint32_t LanHumans::drop_client_records(std::vector<RemoteHumanLifecycle>& records,
                                              std::uint32_t human) {
    // Kind 0 is a creation. The test on kind matters because serve_01d38f0c queues its removal
    // record before calling this, and removals must stay.
    return static_cast<std::uint32_t>(std::erase_if(records, [human](const RemoteHumanLifecycle& r) {
        return r.kind == 0 && r.human.block == human;
    }));
}

// The console routines this part serves, one line an address: its row in
// the core's handler table.
std::span<const LanHandler> LanHumans::handlers() {
    // Static storage keeps the table alive after the return, which the returned span depends on.
    static constexpr LanHandler kHandlers[] = {
        {0x002C6B70, lan_serve<&LanHumans::serve_create_network_human>},
        {0x002C6690, lan_serve<&LanHumans::serve_002c6690>},
        {0x01D38F0C, lan_serve<&LanHumans::serve_01d38f0c>},
        {0x00257040, lan_serve<&LanHumans::serve_00257040>},
        {0x003C8C70, lan_serve<&LanHumans::serve_003c8c70>},
        {0x01D38F18, lan_serve<&LanHumans::serve_copy_words>},
        {0x01D38F1C, lan_serve<&LanHumans::serve_01d38f1c>},
        {0x00132280, lan_serve<&LanHumans::serve_00132280>},
        {0x0013E020, lan_serve<&LanHumans::serve_0013e020>},
        {0x0014D3D0, lan_serve<&LanHumans::serve_0014d3d0>},
        {0x001BD590, lan_serve<&LanHumans::serve_001bd590>},
        {0x003FA3F0, lan_serve<&LanHumans::serve_hud_message>},
        {0x00406EC0, lan_serve<&LanHumans::serve_00406ec0>},
        {0x004073C0, lan_serve<&LanHumans::serve_004073c0>},
        {0x001B8130, lan_serve<&LanHumans::serve_001b8130>},
        {0x001AE450, lan_serve<&LanHumans::serve_controller_hand_over>},
        {0x00143DF0, lan_serve<&LanHumans::serve_put_weapon_class>},
        {0x001439B0, lan_serve<&LanHumans::serve_hold_item>},
    };
    return kHandlers;
}

std::optional<std::uint32_t> LanHumans::serve_create_network_human(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    const LanNetCore::StackFrame frame(core_, 0x1000);
    // swapped_word names the client only while its message is handled. It is saved here and put
    // back by the guard below, also when the creation throws.
    const std::uint16_t saved = swapped_word;
    swapped_word = static_cast<std::uint16_t>(a1);
    struct Restore {
        LanNetCore& core;
        std::uint16_t word;
        ~Restore() { core.humans().swapped_word = word; }
    } restore{core_, saved};
    // The six halfwords lie at message offsets +0x24 to +0x2E. They are held here because the
    // human they belong to does not exist yet.
    std::array<std::uint16_t, 6> appearance{};
    for (std::uint32_t i = 0; i < 6; ++i)
        appearance[i] = static_cast<std::uint16_t>(m.read(a0 + 0x24 + 2 * i, 2));
    // A key built again takes its old human out of the list first,
    // so the list of humans need not grow; every construction queues
    // its creation record, so the queued records count the new ones.
    const std::size_t queued = core_.journal().remote_human_record_count();
    create_network_human(m, core_, a0, a1, frame.top());
    // This catches both a creation that built nothing, after which back() would name some older
    // human or none at all, and one that built more than one.
    if (core_.journal().remote_human_record_count() != queued + 1)
        LanNetCore::throw_unhosted(address, "creation did not produce exactly one human");
    RemoteHuman& created = remote_humans.back();
    created.items = appearance;
    // The queued creation record was copied before the items were known, so it needs them as well.
    // It is matched by entry, because the journal may hold records of other humans.
    for (RemoteHumanLifecycle& record : core_.journal().remote_records)
        if (record.kind == 0 && record.human.entry() == created.entry())
            record.human.items = appearance;
    return 0u;
}

std::optional<std::uint32_t> LanHumans::serve_002c6690(LevelLoadMemory& m, std::uint32_t address,
                                                       std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    RemoteNamedNpc named;
    named.client = static_cast<std::uint16_t>(a1);
    named.key = m.read(a0 + 4, 4);
    // Angles and positions are two runs of three floats, starting at +8 and +20; for i = 2 the
    // reads are at +16 and +28.
    for (std::uint32_t i = 0; i < 3; ++i) {
        named.angles[i] = std::bit_cast<float>(m.read(a0 + 8 + 4 * i, 4));
        named.position[i] = std::bit_cast<float>(m.read(a0 + 20 + 4 * i, 4));
    }
    for (std::uint32_t i = 0; i < 6; ++i)
        named.weapons[i] = static_cast<std::uint16_t>(m.read(a0 + 32 + 2 * i, 2));
    // The name field runs from +44 to +75, so the longest name accepted is 31 characters and a
    // zero. A name without its zero is refused before anything is registered.
    bool terminated = false;
    for (std::uint32_t i = 0; i < 32; ++i) {
        const auto c = static_cast<char>(m.read(a0 + 44 + i, 1));
        if (c == '\0') {
            terminated = true;
            break;
        }
        named.name.push_back(c);
    }
    if (!terminated)
        LanNetCore::throw_unhosted(
            address, "a NetCreateNamedCharacterMsg with an unterminated 32-byte name");
    named.activated = m.read(a0 + 76, 1) != 0;
    named.death_state = static_cast<std::uint8_t>(m.read(a0 + 77, 1));
    named.health = static_cast<std::int16_t>(m.read(a0 + 78, 2));
    // True when this message introduces the key, not when the key was known before. Only in that
    // case may a refusal further down undo the registration.
    const bool registered = !core_.object_manager().npc_blocks.contains(named.key);
    // Registered with block 0 before the receiver is called, so the key is already known while the
    // play decides.
    if (registered) core_.object_manager().register_npc(named.key, 0);
    // Without an installed receiver the NPC counts as not handled. The engine objects are told of
    // it either way, and only then is a key introduced here unregistered.
    const bool handled = named_npc_receiver && named_npc_receiver(named);
    core_.engine_objects().bind_received_npc(named.key, named.client, handled);
    if (!handled && registered) core_.object_manager().unregister_npc(named.key);
    ++named_npc_creations;
    return 0u;
}

std::optional<std::uint32_t> LanHumans::serve_01d38f0c(LevelLoadMemory& m, std::uint32_t,
                                                       std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    RemoteHumanRemoval lifecycle;
    // construct_human stored the key at +0x0C and +0x10. Its top byte, without bit 31, is the
    // client number plus one: for key 0x03000005 that is 3 - 1 = client 2. A top byte of 0 wraps
    // to client 0xFFFF.
    const std::uint32_t word = m.read(a0 + 0x0C, 4);
    lifecycle.client = static_cast<std::uint16_t>(((word >> 24) & 0x7F) - 1);
    lifecycle.key = m.read(a0 + 0x10, 4);
    lifecycle.object = a0;
    // An object that is not in the map still gets its removal queued, with entry left at its
    // default.
    if (const auto found = remote_humans_by_object.find(a0);
        found != remote_humans_by_object.end()) {
        lifecycle.entry = found->second;
        remote_humans_by_object.erase(found);
    }
    // The text comes from the last serve_hud_message call, so that call has to come before the
    // removal for the right message to be carried.
    lifecycle.text = last_hud_message;
    // The newest removal must stand last, since serve_00257040 looks only at the back of this
    // list.
    remote_human_lifecycles.push_back(lifecycle);
    RemoteHumanLifecycle removed;
    removed.kind = 1;
    removed.lifecycle = lifecycle;
    core_.journal().append_journal_event(std::move(removed));
    // A creation the play has not taken yet would build a figure for
    // a player who is already gone; the removal alone reaches it.
    drop_client_records(core_.journal().remote_records, a0);
    core_.log_lines.push_back("001b2e90: remote human key " + hex8(lifecycle.key) + " of client " +
                              std::to_string(lifecycle.client) + " removed (its client left)");
    return 0u;
}

std::optional<std::uint32_t> LanHumans::serve_00257040(LevelLoadMemory&, std::uint32_t address,
                                                       std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    // The release is valid only for the client of the most recent removal. An empty list or
    // another client means the calls came out of order.
    if (remote_human_lifecycles.empty() ||
        remote_human_lifecycles.back().client != static_cast<std::uint16_t>(a0))
        LanNetCore::throw_unhosted(address,
                                   "a backpack release for a client whose human 001b2e90 did not "
                                   "release");
    remote_human_lifecycles.back().backpack_released = 1;
    // The journal holds a separate copy of the removal, so the mark is set twice. The copy may
    // already have been taken or followed by another record, hence the check that the last one is
    // still a removal.
    if (!core_.journal().remote_records.empty() && core_.journal().remote_records.back().kind == 1)
        core_.journal().remote_records.back().lifecycle.backpack_released = 1;
    return 0u;
}

std::optional<std::uint32_t> LanHumans::serve_003c8c70(LevelLoadMemory& m, std::uint32_t address,
                                                       std::span<const std::uint32_t>) {
    // A non-zero word here means raw queued messages exist, which the purge below does not cover,
    // so the call is refused instead of leaving them behind.
    if (m.read(0x005435C0, 4) != 0)
        LanNetCore::throw_unhosted(address,
                                   "a raw queued-message list outside the retained actor-message "
                                   "adapter");
    core_.level_network().purge_handled_messages();
    return 0u;
}

std::optional<std::uint32_t> LanHumans::serve_copy_words(LevelLoadMemory& m, std::uint32_t,
                                                         std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    // +0x30 is the translation row of a transform, the same 48 from which construct_human reads
    // the position.
    copy_words(m, a0, a1 + 0x30, 0, 12);
    return a0;
}

std::optional<std::uint32_t> LanHumans::serve_01d38f1c(LevelLoadMemory& m, std::uint32_t,
                                                       std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    std::array<std::uint32_t, 3> position{};
    if (a1 == kLocalPlayer) {
        for (std::uint32_t i = 0; i < 3; ++i) position[i] = m.read(kLocalPosition + 4 * i, 4);
    } else {
        const auto found = remote_human_set.find(a1);
        if (found == remote_human_set.end())
            LanNetCore::throw_unhosted(0x003CE850, "the position of a human that is not a player");
        position = found->second;
        // The stored position is the default. The provider is asked only when the object still has
        // a key (0 means none), and an empty answer keeps the stored words.
        const std::uint32_t key = core_.object_manager().key_of_object(a1);
        if (position_provider && key != 0)
            if (const auto told =
                    position_provider(key, core_.object_manager().registered_npc_object(key)))
                position = *told;
    }
    for (std::uint32_t i = 0; i < 3; ++i) m.write(a0 + 4 * i, 4, position[i]);
    // 0x3F800000 is 1.0f, the fourth component of a point, so the destination needs room for 16
    // bytes.
    m.write(a0 + 12, 4, 0x3F800000u);
    return a0;
}

std::optional<std::uint32_t> LanHumans::serve_00132280(LevelLoadMemory& m, std::uint32_t address,
                                                       std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    if (a1 != kLocalPlayer)
        LanNetCore::throw_unhosted(address,
                                   "the placement of an actor other than the local player");
    copy_words(m, a0, kLocalPlacement, 0, 60);
    return a0;
}

std::optional<std::uint32_t> LanHumans::serve_0013e020(LevelLoadMemory&, std::uint32_t address,
                                                       std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    if (a0 != kLocalPlayer)
        LanNetCore::throw_unhosted(address,
                                   "the floor record of an actor other than the local player");
    return local_floor_record ? kLocalFloor : 0u;
}

std::optional<std::uint32_t> LanHumans::serve_0014d3d0(LevelLoadMemory& m, std::uint32_t address,
                                                       std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    if (a0 != kLocalPlayer)
        LanNetCore::throw_unhosted(address,
                                   "the floor plane of an actor other than the local player");
    // Without a floor the answer is 0 and the destination is left untouched, so a caller must test
    // the result before reading the plane.
    if (!local_floor_record) return 0u;
    for (std::uint32_t i = 0; i < 4; ++i) m.write(a1 + 4 * i, 4, (*local_floor_record)[i]);
    return 1u;
}

std::optional<std::uint32_t> LanHumans::serve_001bd590(LevelLoadMemory& m, std::uint32_t,
                                                       std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    // Three rows of four floats with a stride of 16 bytes; the last one read is at 2 * 16 + 3 * 4
    // = +44. Only three words of the view are written back, so the word at a0 + 12 keeps its
    // value.
    CameraRows3 rows{};
    for (std::uint32_t r = 0; r < 3; ++r)
        for (std::uint32_t c = 0; c < 4; ++c)
            rows[r][c] = std::bit_cast<float>(m.read(a1 + r * 16 + c * 4, 4));
    const Float4 view = player_camera_view(rows);
    for (std::uint32_t i = 0; i < 3; ++i)
        m.write(a0 + 4 * i, 4, std::bit_cast<std::uint32_t>(view[i]));
    return a0;
}

std::optional<std::uint32_t> LanHumans::serve_hud_message(LevelLoadMemory& m, std::uint32_t,
                                                          std::span<const std::uint32_t> args) {
    const std::uint32_t a1 = arg(args, 1);
    // The HUD message the departed human's record carries. A text
    // that never ends stops at the bound instead of reading on.
    last_hud_message.clear();
    for (std::uint32_t i = 0; i < kHudTextLimit; ++i) {
        const auto c = static_cast<char>(m.read(a1 + i, 1));
        if (c == 0) break;
        last_hud_message += c;
    }
    core_.log_lines.push_back("003fa3f0: HUD message \"" + last_hud_message + "\"");
    return 0u;
}

std::optional<std::uint32_t> LanHumans::serve_00406ec0(LevelLoadMemory& m, std::uint32_t,
                                                       std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    // Cleared first, so a missing hook or a failed expansion cannot leave an earlier block marked
    // as a valid appearance.
    expanded_appearance_block = 0;
    if (!compact_appearance_files) return 0u;
    const std::vector<std::uint8_t> compact = read_bytes(m, a1, kCompactBytes);
    // The hook receives the block's present contents and changes them in this local copy. Console
    // memory is written only when it reports success.
    std::vector<std::uint8_t> block = read_bytes(m, a0, kAppearanceBlock);
    if (!compact_appearance_files(compact, block)) return 0u;
    write_bytes(m, a0, block);
    expanded_appearance_block = a0;
    return 0u;
}

std::optional<std::uint32_t> LanHumans::serve_004073c0(LevelLoadMemory& m, std::uint32_t,
                                                       std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    // Without the hook the length is set to 0 and the caller gets its own block address back
    // instead of the scratch area.
    if (!appearance_file_list) {
        m.write(a1, 4, 0);
        return a0;
    }
    const std::vector<std::uint8_t> compact =
        appearance_file_list(read_bytes(m, a0, kAppearanceBlock));
    write_bytes(m, kCompactScratch, compact);
    m.write(a1, 4, static_cast<std::uint32_t>(compact.size()));
    return kCompactScratch;
}

// The key and the appearance address lie on the caller's stack, and this member signature has no
// stack pointer. A construction has to enter through construct_human, so a call by way of the
// table is refused.
std::optional<std::uint32_t> LanHumans::serve_001b8130(LevelLoadMemory&, std::uint32_t address,
                                                       std::span<const std::uint32_t>) {
    LanNetCore::throw_unhosted(address, "a human construction without its caller's stack");
}

std::optional<std::uint32_t> LanHumans::serve_controller_hand_over(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    if (a1 != 3)
        LanNetCore::throw_unhosted(address, "a controller hand-over of a mode other than 3");
    m.write(a0 + 0x58, 4, arg(args, 3));
    return 0u;
}

// The weapon slots of an inventory: the play's slot binding when it
// is installed, else the human services' own search.
std::optional<std::uint32_t> LanHumans::serve_put_weapon_class(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    if (weapon_class_slot) {
        const std::uint32_t a2 = arg(args, 2);
        std::uint32_t slot = weapon_class_slot(a1);
        // The inventory has eight slot records, 0 to 7; a higher index would write over the fields
        // behind them.
        if (slot > 7)
            LanNetCore::throw_unhosted(address, "weapon class maps outside inventory slots");
        // A second weapon of the class already in slot 0 goes to slot 1 if that is free: the words
        // at +8 and +24 are the classes of slots 0 and 1. When slot 1 is taken, slot 0 is written
        // again.
        if (slot == 0 && m.read(a0 + 8, 4) == a1 && m.read(a0 + 24, 4) == 0xFFFFFFFFu) slot = 1;
        m.write(a0 + 16 * slot + 8, 4, a1);
        if (a2 == 0) {
            m.write(a0 + 16 * slot + 12, 4, 0);
            m.write(a0 + 16 * slot + 16, 4, 0);
            return 0u;
        }
        // The class is already in its slot at this point; without the hook the two words behind it
        // keep their old values.
        if (!weapon_slot_contents) return 0u;
        // 0 means no owner was found. Bit 0x100 marks a known one, so client 0 becomes 0x100 and
        // stays distinct from none.
        std::uint32_t owner = 0;
        if (a0 == m.read(kLocalInventory, 4)) {
            owner = 0x100 | m.read(kLocalOwner, 1);
        } else {
            // The search runs from the newest mapping back, so the latest object that holds this
            // inventory decides.
            for (auto it = core_.object_manager().key_map.rbegin();
                 it != core_.object_manager().key_map.rend(); ++it) {
                const std::uint32_t client_byte = it->first >> 24;
                // The key's top byte is the client plus one, so 3 gives owner 0x102. The range
                // check comes before the read at +0x3524, so an object whose key has no client
                // byte from 1 to 0x40 is never read as a human.
                if (client_byte >= 1 && client_byte <= 0x40 &&
                    m.read(it->second + 0x3524, 4) == a0) {
                    owner = 0x100 | (client_byte - 1);
                    break;
                }
            }
        }
        const auto [first, second] = weapon_slot_contents(a1, owner);
        m.write(a0 + 16 * slot + 12, 4, first);
        m.write(a0 + 16 * slot + 16, 4, second);
        return 0u;
    }
    // Without the play's slot binding: the class goes into the first
    // free slot of 0 to 5 unless one holds it already.
    for (std::uint32_t s = 0; s < kWeaponSlots; ++s)
        if (m.read(a0 + 16 * s + 8, 4) == a1) return 0u;
    // A separate second pass, because a free slot may come before the one that already holds the
    // class; a single pass would store it twice. With all six slots taken nothing changes and the
    // answer is still 0.
    for (std::uint32_t s = 0; s < kWeaponSlots; ++s)
        if (m.read(a0 + 16 * s + 8, 4) == 0xFFFFFFFFu) {
            m.write(a0 + 16 * s + 8, 4, a1);
            return 0u;
        }
    return 0u;
}

std::optional<std::uint32_t> LanHumans::serve_hold_item(LevelLoadMemory&, std::uint32_t,
                                                        std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    // The item is passed on as a signed number, so 0xFFFFFFFF arrives as -1. The last argument is
    // hold_item's quiet flag, left off for this call.
    return hold_item(a0, static_cast<std::int32_t>(a1), false);
}

}  // namespace tovik::lan
