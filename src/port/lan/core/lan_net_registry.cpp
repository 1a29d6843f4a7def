// LAN keys, incarnation tokens and the registries of the network objects
// whose console blocks the core builds itself.

#include "lan_net_core.h"

#include "console_address.h"
#include "host_slot.h"
#include "lan_game_transport.h"
#include "lan_hne.h"
#include "lan_net_humans.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tovik::lan {
namespace {

constexpr std::string_view kLanNetRegistryLibrary = "LanNetLibrary";

constexpr std::uint32_t kLocalPlayerBlock = 0x01D40000;
constexpr std::uint32_t kCurrentCharacterList = 0x00571740;
// Written at +4 of NPC and generator blocks when they are built. The code that destroys such
// blocks first checks that the tag is still there.
constexpr std::uint32_t kOwnedTag = 0xBEBAAFDE;
// Marks an absent key. Zero is treated as absent too in block_of_key, so neither can name an
// object there.
constexpr std::uint32_t kNoKey = 0xFFFFFFFF;
// Keys from here up are not looked up among the placed objects; block_of_key answers 0 for them
// once its own tables have no entry.
constexpr std::uint32_t kFirstRuntimeKey = 0x01000000;

// The key of a network object sits twice in its block.
constexpr std::uint32_t kKeyWord = 0x0C;
constexpr std::uint32_t kKeyCopyWord = 0x10;
constexpr std::uint32_t kTagWord = 0x04;
constexpr std::uint32_t kControllerWord = 0x58;

constexpr std::uint32_t kFindObjectByKey = 0x0040C540;
constexpr std::uint32_t kActivatePlaced = 0x00428EF0;
constexpr std::uint32_t kNetmapInsert = 0x003FB650;
constexpr std::uint32_t kNetmapFind = 0x003FBB10;

// NPC blocks: 96 below 0x01ED0000, then 256 from 0x02000000.
constexpr std::uint32_t kNpcBlockSize = 0x4000;
constexpr std::uint32_t kNpcFirstRegionEnd = 0x01ED0000;
constexpr std::uint32_t kNpcSecondRegion = 0x02000000;
constexpr std::uint32_t kNpcSecondRegionEnd = 0x02400000;
constexpr std::uint32_t kCharacterClass = 0x004DA690;
constexpr std::uint32_t kAiControllerClass = 0x004D9380;
constexpr std::uint32_t kNetNpcControllerClass = 0x004DE2A0;

constexpr std::uint32_t kGeneratorBlockSize = 96;
constexpr std::uint32_t kGeneratorFirst = 0x01D39000;
// The generator area ends where the local player's block begins. Its 0x7000 bytes hold 298 blocks
// of 96 bytes, and the next registration throws.
constexpr std::uint32_t kGeneratorLimit = 0x01D40000;
constexpr std::uint32_t kGeneratorClass = 0x01D38A00;

constexpr std::uint32_t kHotboxBlockSize = 176;
constexpr std::uint32_t kHotboxLimit = 0x02500000;

constexpr std::uint32_t kObjectiveBlockSize = 64;
// Objective blocks stop here because 96 NPC blocks of 0x4000 bytes below 0x01ED0000 start at
// exactly this address.
constexpr std::uint32_t kObjectiveLimit = 0x01D50000;
constexpr std::uint32_t kObjectiveClass = 0x004DB7D0;
constexpr std::uint32_t kObjectiveKeyBase = 0x00F60000;

constexpr std::uint32_t kPlacementBlockSize = 48;
constexpr std::uint32_t kPlacementLimit = 0x01D38000;
constexpr std::uint32_t kPlacementClass = 0x01D38B00;

constexpr std::uint32_t kLanNetRegistryHostsGame = 0x005721C0;
constexpr std::uint32_t kSessionValue = 0x005721A8;
constexpr std::uint32_t kOutCell = 0x01D43D84;

// Clears in words of four bytes, so the size has to be a multiple of 4, as all the block sizes
// above are.
void zero_block(LevelLoadMemory& memory, std::uint32_t block, std::uint32_t size) {
    for (std::uint32_t offset = 0; offset < size; offset += 4) memory.write(block + offset, 4, 0);
}

void write_key_words(LevelLoadMemory& memory, std::uint32_t block, std::uint32_t key) {
    memory.write(block + kKeyWord, 4, key);
    memory.write(block + kKeyCopyWord, 4, key);
}

// Copies the bits through memcpy, since reading a float through an integer pointer is undefined.
// 1.0f gives 0x3F800000.
std::uint32_t float_bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

}  // namespace

std::uint16_t LanObjectManager::local_client_index() {
    return host_slot(core_.library_.local_client_index, kLanNetRegistryLibrary,
                     "local_client_index")(core_.hne_.get());
}

std::uint32_t LanObjectManager::peer_count() const {
    return static_cast<std::uint32_t>(core_.transport.connected_peers().size());
}

// Answers 0 when there is no HNE object or the client lies past the end of the list, so 0 does not
// prove that a reason was recorded.
std::uint8_t LanObjectManager::leave_reason(std::uint16_t client) const {
    return core_.hne_ && client < core_.hne_->leave_reasons.size() ? core_.hne_->leave_reasons[client] : 0;
}

// Entries without a block are in the list but are not counted.
std::uint32_t LanObjectManager::remote_human_count() const {
    return static_cast<std::uint32_t>(
        std::count_if(core_.humans().remote_humans.begin(), core_.humans().remote_humans.end(),
                      [](const RemoteHuman& human) { return human.block != 0; }));
}

std::uint32_t LanObjectManager::local_player_key() {
    return lan_player_key(local_client_index());
}

// Each bind gives the key a fresh token, so targets that stored an earlier token for the same key
// stop matching. Counting up before use keeps 0 free as object_for_key's answer for an unbound
// key.
std::uint64_t LanObjectManager::bind_incarnation(std::uint32_t key) {
    incarnations[key] = ++incarnation_counter;
    return incarnation_counter;
}

// Covers humans only. The result is 0 both for an unknown key and for a remote human whose block
// is not set.
std::uint32_t LanObjectManager::human_block_of_key(std::uint32_t key) {
    if (key == 0) return 0;
    if (key == local_player_key()) return kLocalPlayerBlock;
    for (const auto& human : core_.humans().remote_humans)
        if (human.key == key) return human.block;
    return 0;
}

std::uint32_t LanObjectManager::key_of_remote_human_block(std::uint32_t block) const {
    for (const auto& human : core_.humans().remote_humans)
        if (human.block == block) return human.key;
    return 0;
}

// The local player and the remote humans are answered from the core's own records; only other
// blocks have their key read from console memory.
std::uint32_t LanObjectManager::key_of_block(std::uint32_t block) {
    if (block == kLocalPlayerBlock) return local_player_key();
    if (const std::uint32_t key = key_of_remote_human_block(block); key != 0) return key;
    return core_.memory.read(block + kKeyWord, 4);
}

std::uint32_t LanObjectManager::client_player_block(std::int32_t client) {
    if (client < 0) return 0;
    if (core_.humans().local_human_bound && client == static_cast<std::int32_t>(local_client_index()))
        return kLocalPlayerBlock;
    for (const auto& human : core_.humans().remote_humans) {
        const std::uint32_t word = core_.memory.read(human.block + kKeyWord, 4);
        // The top byte of the key, without bit 31, is the client index plus one: 0x83000000 gives
        // 3 and so client 2. A key whose top byte is zero gives -1, which cannot match because
        // negative clients were turned away above.
        if (static_cast<std::int32_t>((word >> 24) & 0x7F) - 1 == client) return human.block;
    }
    return 0;
}

std::uint64_t LanObjectManager::object_for_key(std::uint32_t key) const {
    const auto found = incarnations.find(key);
    return found == incarnations.end() ? 0 : found->second;
}

// Looks through remote_humans, not npc_blocks, and gives a token only when the matching entry has
// a block.
std::uint64_t LanObjectManager::registered_npc_object(std::uint32_t key) const {
    for (const auto& human : core_.humans().remote_humans)
        if (human.key == key && human.block != 0) return object_for_key(key);
    return 0;
}

// Three answers: no value when the token is stale or the block lacks the owned tag, otherwise
// whether the controller word points somewhere other than the block itself.
std::optional<bool> LanObjectManager::npc_block_owner_differs(std::uint32_t key, std::uint64_t token) {
    // The zero test is needed because registered_npc_object also answers 0 for an unknown key, and
    // a zero token would then pass as equal.
    if (token == 0 || token != registered_npc_object(key)) return std::nullopt;
    for (const auto& human : core_.humans().remote_humans) {
        if (human.key != key) continue;
        if (core_.memory.read(human.block + kTagWord, 4) != kOwnedTag) return std::nullopt;
        std::uint32_t controller = core_.memory.read(human.block + kControllerWord, 4);
        // A zero controller word counts as the block controlling itself, so the answer is false.
        if (controller == 0) controller = human.block;
        return controller != human.block;
    }
    return std::nullopt;
}

// A zero token does not match, although an unbound key also yields 0. An expected value of 0
// switches off the comparison with actual.
bool LanObjectManager::object_matches_key(std::uint32_t key, std::uint64_t token, std::uint64_t expected,
                                    std::uint64_t actual) const {
    return token != 0 && object_for_key(key) == token && (expected == 0 || expected == actual);
}

// Builds a target that can be tested again later. A nonzero block decides the key and overrides
// raw; without one, raw itself is the key.
QueuedActorTarget LanObjectManager::resolve_target(std::uint32_t raw, std::uint32_t block) {
    QueuedActorTarget target;
    std::uint32_t key = raw;
    if (block != 0) {
        if (block == kLocalPlayerBlock) {
            key = local_player_key();
        } else {
            // The key read from memory is a fallback, replaced when the list of remote humans has
            // a nonzero key for this block.
            key = core_.memory.read(block + kKeyWord, 4);
            for (const auto& human : core_.humans().remote_humans) {
                if (human.block == block && human.key != 0) {
                    key = human.key;
                    break;
                }
            }
        }
    }
    for (const auto& human : core_.humans().remote_humans) {
        if (human.key == key && human.block != 0) {
            target.human_token = object_for_key(key);
            break;
        }
    }
    target.token = object_for_key(key);
    // The stamp is a second way to recognise a target, taken only when no human token was found
    // and a source is installed.
    if (target.human_token == 0 && target_stamp_source) target.stamp = target_stamp_source(key);
    target.receiver = block;
    target.raw = raw;
    target.key = key;
    return target;
}

// A stored token decides alone; the stamp is consulted only when the token is 0. With neither, or
// without a stamp source, the target counts as gone.
bool LanObjectManager::stats_target_is_current(const StatsTarget& stored, std::uint64_t actual) const {
    if (stored.token != 0)
        return object_matches_key(stored.key, stored.token, stored.expected, actual);
    if (stored.stamp == 0 || !core_.humans().check_stamp_source) return false;
    return core_.humans().check_stamp_source(stored.key) == stored.stamp;
}

bool LanObjectManager::target_is_current(const StoredTarget& stored, std::uint64_t actual) const {
    if (stored.key == kNoKey) return false;
    return stats_target_is_current(
        StatsTarget{stored.key, stored.token, stored.expected, stored.stamp}, actual);
}

// The order of the lookups matters. Players come first, then the presence test for spawned NPCs,
// then the port's own tables, and last the placed objects. A remote human ends the search even
// when its block is 0.
std::uint32_t LanObjectManager::block_of_key(std::uint32_t key, bool allow_mirror) {
    if (key == 0 || key == kNoKey) return 0;
    if (key == local_player_key()) return kLocalPlayerBlock;
    for (const auto& human : core_.humans().remote_humans)
        if (human.key == key) return human.block;
    const auto spawned = spawn_generators.find(key);
    // An NPC with a nonzero generator word must pass spawned_presence before its block is given
    // out. With a word of 0, or with no callback installed, the test is skipped.
    if (spawned != spawn_generators.end() && spawned->second != 0 && spawned_presence &&
        !spawned_presence(key, object_for_key(key)))
        return 0;
    if (const auto npc = npc_blocks.find(key); npc != npc_blocks.end()) return npc->second;
    if (const auto g = generator_blocks.find(key); g != generator_blocks.end()) return g->second;
    if (const auto p = placement_blocks.find(key); p != placement_blocks.end()) return p->second;
    if (key >= kFirstRuntimeKey) return 0;
    if (!placed_object_lookup) return 0;
    const std::optional<PlacedObjectRecord> record = placed_object_lookup(key);
    if (!record) return 0;
    // Callers that pass false want no new block made as a side effect, so a placed object that is
    // known by record throws here and is not mirrored.
    if (!allow_mirror)
        LanNetCore::throw_unhosted(kActivatePlaced,
                       "a placed GOB activation without the live ZEZ/Pathed resource lifecycle "
                       "adapter");
    return mirror_placed_object(key, *record);
}

std::uint32_t LanNetCore::ReceiveHost::call(LevelLoadMemory& memory_in, std::uint32_t address,
                                            std::span<const std::uint32_t> args) {
    // The console's own lookup runs only when the current character list is one of
    // constructed_lists. For other lists the registry answers in its place.
    if (address == kFindObjectByKey &&
        !core_.object_manager().constructed_lists.contains(memory_in.read(kCurrentCharacterList, 4))) {
        // The first argument is the address of the key, not the key, so it takes one more read.
        const std::uint32_t key = memory_in.read(args.empty() ? 0 : args[0], 4);
        return core_.object_manager().block_of_key(key, false);
    }
    return core_.call(memory_in, address, args);
}

void LanObjectManager::register_npc(std::uint32_t key, std::int32_t generator) {
    if (npc_blocks.contains(key))
        LanNetCore::throw_unhosted(0x0040B790, "an NPC registered twice (0x" + hex8(key) + ")");
    std::uint32_t block;
    // Freed blocks are reused first, the latest freed one ahead of the others, before new space is
    // taken.
    if (!npc_block_free_list.empty()) {
        block = npc_block_free_list.back();
        npc_block_free_list.pop_back();
    } else {
        // The NPC area has a gap. After the block at 0x01ECC000 the next address is 0x01ED0000,
        // which is turned into 0x02000000. The last block of the second region starts at
        // 0x023FC000.
        block = npc_block_next == kNpcFirstRegionEnd ? kNpcSecondRegion : npc_block_next;
        if (block >= kNpcSecondRegionEnd)
            LanNetCore::throw_unhosted(0x0021E620, "more NPCs than the port's blocks hold");
        npc_block_next = block + kNpcBlockSize;
    }
    // A reused block still holds the words of its former NPC, so clearing must come before any
    // field is written.
    zero_block(core_.memory, block, kNpcBlockSize);
    core_.memory.write(block, 4, kCharacterClass);
    core_.memory.write(block + kTagWord, 4, kOwnedTag);
    write_key_words(core_.memory, block, key);
    // These two words hold an address inside the block itself, so they have to be computed for
    // each block.
    core_.memory.write(block + 0x24, 4, block + 0x24);
    core_.memory.write(block + 0x28, 4, block + 0x24);
    core_.memory.write(block + 0x49, 1, 2);
    // The controller lies in the same block at +0x3800, and its word at +0x30 points back to the
    // block, so both go when the block is freed.
    core_.memory.write(block + kControllerWord, 4, block + 0x3800);
    core_.memory.write(block + 0x3524, 4, block + 0x3C00);
    core_.memory.write(block + 0x3598, 1, generator != 0 ? 1 : 0);
    core_.memory.write(block + 0x3800, 4, kAiControllerClass);
    core_.memory.write(block + 0x3830, 4, block);
    // Marks six entries, at +0x3C08 to +0x3C58 in steps of 16, as having no key; the clearing
    // above would have left them 0.
    for (std::uint32_t slot = 0; slot < 6; ++slot)
        core_.memory.write(block + 0x3C08 + 16 * slot, 4, kNoKey);
    core_.memory.write(block + 0x3C84, 1, 6);
    npc_blocks.emplace(key, block);
    spawn_generators[key] = static_cast<std::uint32_t>(generator);
    // Binding on every registration keeps targets of an earlier NPC with the same key from
    // matching this one.
    bind_incarnation(key);
}

void LanObjectManager::record_generator_word(std::uint32_t word, std::uint32_t generator) {
    // A known NPC changes only its recorded generator. Its block, including the byte at +0x3598,
    // and its incarnation token stay as they were.
    if (npc_blocks.contains(word)) {
        spawn_generators[word] = generator;
        return;
    }
    register_npc(word, static_cast<std::int32_t>(generator));
}

// An unknown key is ignored. The block address is copied first, because the map entry that holds
// it is erased below.
void LanObjectManager::unregister_npc(std::uint32_t key) {
    const auto found = npc_blocks.find(key);
    if (found == npc_blocks.end()) return;
    const std::uint32_t block = found->second;
    // The console object is destroyed only while the tag is still in place, and this comes before
    // the block joins the free list, where the next registration may overwrite it.
    if (core_.memory.read(block + kTagWord, 4) == kOwnedTag)
        host_slot(core_.library_.destroy_net_object, kLanNetRegistryLibrary, "destroy_net_object")(
            core_.memory, core_, block);
    incarnations.erase(key);
    npc_block_free_list.push_back(block);
    npc_blocks.erase(key);
    spawn_generators.erase(key);
}

// Turns the controller that register_npc placed at +0x3800 into the remote kind by changing its
// class word in place, so the address in the controller word stays right.
void LanObjectManager::install_remote_controller(std::uint32_t block) {
    core_.memory.write(block + 0x3800, 4, kNetNpcControllerClass);
    core_.memory.write(block + 0x39E0, 4, 0);
    core_.memory.write(block + 0x39E4, 4, 0);
    // The two words are cleared first and filled only if +0x3584 is nonzero, so that no address
    // derived from zero, such as 0x1C, is stored.
    if (const std::uint32_t human = core_.memory.read(block + 0x3584, 4); human != 0) {
        core_.memory.write(block + 0x39E0, 4, human);
        core_.memory.write(block + 0x39E4, 4, human + 0x1C);
    }
    // The same byte is set to 1 for generators, and for objectives on the host.
    core_.memory.write(block + 0x14, 1, 0);
}

void LanObjectManager::register_generator(std::uint32_t id, float x, float y, float z) {
    if (generator_blocks.contains(id))
        LanNetCore::throw_unhosted(kNetmapInsert, "a generator registered twice (" + std::to_string(id) + ")");
    // The test is on the end of the new block, so one that ends exactly at the limit would still
    // fit. The address advances only after the test.
    if (generator_block_next + kGeneratorBlockSize > kGeneratorLimit)
        LanNetCore::throw_unhosted(kNetmapInsert, "more generators than the port's blocks hold");
    const std::uint32_t block = generator_block_next;
    generator_block_next += kGeneratorBlockSize;
    zero_block(core_.memory, block, kGeneratorBlockSize);
    core_.memory.write(block, 4, kGeneratorClass);
    core_.memory.write(block + kTagWord, 4, kOwnedTag);
    write_key_words(core_.memory, block, id);
    core_.memory.write(block + 0x14, 1, 1);
    core_.memory.write(block + 0x30, 4, float_bits(x));
    core_.memory.write(block + 0x34, 4, float_bits(y));
    core_.memory.write(block + 0x38, 4, float_bits(z));
    core_.memory.write(block + 0x3C, 4, 0x3F800000);
    // The block is not entered in the console's netmap here; block_of_key finds it through this
    // table.
    generator_blocks.emplace(id, block);
}

// Throws for an unknown id, where block_of_key would go on searching, so callers need no test for
// 0.
std::uint32_t LanObjectManager::generator_block(std::uint32_t id) const {
    const auto found = generator_blocks.find(id);
    if (found == generator_blocks.end())
        LanNetCore::throw_unhosted(kNetmapInsert,
                       "a generator the port did not register (" + std::to_string(id) + ")");
    return found->second;
}

// Single generators cannot be given back. The whole set is destroyed, and only then does the
// address return to the start, since the next registration reuses the same memory.
void LanObjectManager::clear_generators() {
    for (const auto& [id, block] : generator_blocks)
        if (core_.memory.read(block + kTagWord, 4) == kOwnedTag)
            host_slot(core_.library_.destroy_net_object, kLanNetRegistryLibrary, "destroy_net_object")(
                core_.memory, core_, block);
    generator_blocks.clear();
    generator_block_next = kGeneratorFirst;
}

void LanObjectManager::register_received_hotbox(std::uint32_t id) {
    // Checks both the port's table and the console's netmap, because an id may already be in the
    // netmap without having come through this method.
    if (id == 0 || received_hotbox_blocks.contains(id) ||
        host_call(core_, core_.memory, kNetmapFind, id) != 0)
        LanNetCore::throw_unhosted(0x00170360,
                       "a duplicate or zero received NPC hotbox ID (0x" + hex8(id) + ")");
    if (received_hotbox_next + kHotboxBlockSize > kHotboxLimit)
        LanNetCore::throw_unhosted(0x00170360, "more received NPC hotboxes than the port's blocks hold");
    const std::uint32_t block = received_hotbox_next;
    received_hotbox_next += kHotboxBlockSize;
    zero_block(core_.memory, block, kHotboxBlockSize);
    write_key_words(core_.memory, block, id);
    core_.memory.write(block + 0x90, 4, 3);
    // The host enters its own client index as owner, and a client enters 0.
    const std::uint32_t owner = core_.transport.is_host() ? local_client_index() : 0;
    host_call(core_, core_.memory, kNetmapInsert, id, owner, block);
    received_hotbox_blocks.emplace(id, block);
}

void LanObjectManager::register_objective(std::uint32_t script_id) {
    if (script_id == 0) LanNetCore::throw_unhosted(0x00229900, "an objective with script ID zero");
    if (objective_blocks.contains(script_id))
        LanNetCore::throw_unhosted(0x00229900,
                       "an objective registered twice (" + std::to_string(script_id) + ")");
    // Tested before the count goes up, so 0xFFFF is the last number used and the key stays within
    // 0x00F6FFFF. The counter also advances when the space test below then throws.
    if (objective_counter == 0xFFFF)
        LanNetCore::throw_unhosted(0x0040C240, "objective network key counter wrapped");
    ++objective_counter;
    if (objective_block_next + kObjectiveBlockSize > kObjectiveLimit)
        LanNetCore::throw_unhosted(0x00229900, "more objectives than the port's blocks hold");
    const std::uint32_t block = objective_block_next;
    objective_block_next += kObjectiveBlockSize;
    // The key comes from the counter, not from the script ID: the count 1 gives 0x00F60001. The
    // table therefore stores the key and the block under the script ID.
    const std::uint32_t key = static_cast<std::uint32_t>(objective_counter) | kObjectiveKeyBase;
    const bool hosts = core_.transport.is_host();
    zero_block(core_.memory, block, kObjectiveBlockSize);
    core_.memory.write(block, 4, kObjectiveClass);
    write_key_words(core_.memory, block, key);
    core_.memory.write(block + 0x14, 1, hosts ? 1 : 0);
    core_.memory.write(block + 0x25, 1, hosts ? 1 : 0);
    host_call(core_, core_.memory, kNetmapInsert, key, hosts ? local_client_index() : 0, block);
    objective_blocks.try_emplace(script_id, ObjectiveEntry{key, block});
}

// Nothing is destroyed here, unlike in clear_generators: placement blocks are built without the
// owned tag. Only the table and the next address are reset; entries made in the console's netmap
// are not touched.
void LanObjectManager::clear_particle_placements() {
    placement_blocks.clear();
    placement_block_next = kPlacementBlocksFirst;
}

void LanObjectManager::register_particle_placement(std::uint32_t id) {
    if (placement_blocks.contains(id))
        LanNetCore::throw_unhosted(kNetmapInsert,
                       "a particle placement registered twice (" + std::to_string(id) + ")");
    if (placement_block_next + kPlacementBlockSize > kPlacementLimit)
        LanNetCore::throw_unhosted(kNetmapInsert, "more particle placements than the port's blocks hold");
    const std::uint32_t block = placement_block_next;
    placement_block_next += kPlacementBlockSize;
    zero_block(core_.memory, block, kPlacementBlockSize);
    core_.memory.write(block, 4, kPlacementClass);
    write_key_words(core_.memory, block, id);
    // Whether this side hosts is read from the console's byte here, while objectives and hotboxes
    // ask the transport.
    core_.memory.write(block + 0x14, 1, core_.memory.read(kLanNetRegistryHostsGame, 1) != 0 ? 1 : 0);
    core_.memory.write(block + 0x2C, 1, 1);
    std::uint32_t owner;
    if (core_.memory.read(kLanNetRegistryHostsGame, 1) != 0) {
        owner = core_.npc_transfer().npc_local_slot();
    } else {
        // The console routine leaves its answer in the cell at kOutCell, so the owner must be read
        // after the call.
        host_call(core_, core_.memory, 0x002EBBA0, core_.memory.read(kSessionValue, 4), kOutCell);
        owner = core_.memory.read(kOutCell, 4);
    }
    // The netmap entry is made once the block is filled in, so the console does not find a
    // half-built placement.
    host_call(core_, core_.memory, kNetmapInsert, id, owner, block);
    placement_blocks.emplace(id, block);
}

}  // namespace tovik::lan
