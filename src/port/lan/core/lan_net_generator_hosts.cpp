// The three bundles through which the native generator world reaches the
// console game's network state, and the core's services for the NPCs the
// generators spawn. The console routines take a pointer to a key, so the
// bundles pass the port's key cell; the NPC info routines take the port's
// guard word.

#include "lan_net_core.h"

#include "console_address.h"
#include "generator_net.h"
#include "lan_net_level_network.h"
#include "lan_net_npc_control.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"

#include <stdexcept>
#include <string>

namespace tovik::lan {

namespace {

// Fills three callback bundles with closures that hold this level network and, when called, read
// console memory, run a console routine through the core, or hand over to another part of the
// core. The generator bundle passes keys and ids as they come, while the two NPC bundles get an
// actor number, turn it into a key with the play's mapper and then into a block. The key cell, the
// host query cell and the guard cell are single fixed addresses shared by the closures, so what is
// written there has to be used by the routine run next. The remaining functions check that a
// deletion or controller token still fits the live NPC, and turn console blocks back into keys.
constexpr std::uint32_t kGenHostNetworkGame = 0x005721C8;
constexpr std::uint32_t kGenHostSessionHost = 0x005721C0;
constexpr std::uint32_t kGenHostSessionValue = 0x005721A8;
// One cell serves every keyed call here, so each call overwrites the key of the one before it.
constexpr std::uint32_t kGenHostKeyCell = 0x01D43D80;
constexpr std::uint32_t kGenHostHostQueryCell = 0x01D43D84;
constexpr std::uint32_t kGenHostGuardCell = 0x01D43D90;
// What the host query cell holds until the console writes an answer.
constexpr std::uint32_t kGenHostUnanswered = 0x5EED5EED;
// A player block at this address gets its key from the object manager, not from the block's +0x0C
// word.
constexpr std::uint32_t kGenHostLocalBlock = 0x01D40000;
// Compared with the word at +4 of a block to tell the port's blocks from others.
constexpr std::uint32_t kGenHostOwnTag = 0xBEBAAFDE;
// This and the next address are compared with the +0x0C entry of a notice target's virtual table.
constexpr std::uint32_t kGenHostConsoleNoticeHandler = 0x003CB210;
constexpr std::uint32_t kGenHostPortGeneratorHandler = 0x00221610;

// Answers the routine's result word; callers that want only the effect drop it.
std::uint32_t gen_host_run(LanNetCore& core, std::uint32_t address, std::initializer_list<std::uint32_t> words) {
    const std::vector<std::uint32_t> args(words);
    return core.call(core.memory, address, args);
}

// The console routine `address` with {0, the key cell, extra...} after the
// key went into the cell.
std::uint32_t gen_host_keyed(LanNetCore& core, std::uint32_t address, std::uint32_t key,
                    std::initializer_list<std::uint32_t> extra = {}) {
    // The routine gets the address of the cell and not the key, so the key has to be in place
    // before the call.
    core.memory.write(kGenHostKeyCell, 4, key);
    // With the extra word 5 the routine gets {0, 0x01D43D80, 5}.
    std::vector<std::uint32_t> args{0, kGenHostKeyCell};
    args.insert(args.end(), extra.begin(), extra.end());
    return core.call(core.memory, address, args);
}

// Like gen_host_keyed, but the first word is the guard cell's address instead of 0. It does not
// enter the guard; in the prelogic bundle that is left to the separate begin and end callbacks.
std::uint32_t gen_host_guarded_keyed(LanNetCore& core, std::uint32_t address, std::uint32_t key,
                            std::initializer_list<std::uint32_t> extra = {}) {
    core.memory.write(kGenHostKeyCell, 4, key);
    std::vector<std::uint32_t> args{kGenHostGuardCell, kGenHostKeyCell};
    args.insert(args.end(), extra.begin(), extra.end());
    return core.call(core.memory, address, args);
}

// Enter and leave have to name the same cell the guarded calls pass, or they would act on
// different guard words.
void gen_host_enter_guard(LanNetCore& core) { gen_host_run(core, 0x00436C00, {kGenHostGuardCell}); }
void gen_host_leave_guard(LanNetCore& core) { gen_host_run(core, 0x00436BA0, {kGenHostGuardCell, 0xFFFFFFFFu}); }

// A member the play session serves itself through the NPC's own virtuals.
[[noreturn]] void gen_host_refuse_virtual(std::uint32_t address, const char* what) {
    // Throwing, rather than answering a default, stops a generator at the first call of a member
    // the play did not fill in. The address names the console routine concerned.
    LanNetCore::throw_unhosted(address, std::string("a generator's NPC: ") + what);
}

}  // namespace

// The closures capture `this`, so the bundle must not be used after the level network is gone.
GeneratorNetHost LanLevelNetwork::generator_net_host() {
    GeneratorNetHost host;
    // These two flags are read once, when the bundle is built, and any nonzero byte becomes 1. The
    // callbacks below look at the state anew on each call, so a bundle kept across a session
    // change would still carry the old flags.
    host.network_game = core_.memory.read(kGenHostNetworkGame, 1) != 0 ? 1 : 0;
    host.hosting = core_.memory.read(kGenHostSessionHost, 1) != 0 ? 1 : 0;
    host.local_slot = [this] { return static_cast<std::int32_t>(core_.npc_transfer().npc_local_slot()); };
    host.geninfo_43b190 = [this] { gen_host_run(core_, 0x0043B190, {0}); };
    host.spawn_gate_43aa40 = [this](std::uint32_t key) { return gen_host_keyed(core_, 0x0043AA40, key) != 0; };
    host.owner_439c70 = [this](std::uint32_t key) {
        return static_cast<std::int32_t>(gen_host_keyed(core_, 0x00439C70, key));
    };
    host.claimed_43ab20 = [this](std::uint32_t key) { return gen_host_keyed(core_, 0x0043AB20, key) != 0; };
    host.interest_43aba0 = [this](std::uint32_t key, std::int32_t value) {
        // The cast keeps the bits of a signed value: -1 reaches the routine as 0xFFFFFFFF.
        return gen_host_keyed(core_, 0x0043ABA0, key, {static_cast<std::uint32_t>(value)}) != 0;
    };
    host.add_4398e0 = [this](std::uint32_t key, std::int32_t value) {
        gen_host_keyed(core_, 0x004398E0, key, {static_cast<std::uint32_t>(value)});
    };
    host.set_owner_439d00 = [this](std::uint32_t key, std::int32_t value) {
        gen_host_keyed(core_, 0x00439D00, key, {static_cast<std::uint32_t>(value)});
    };
    // Clearing and setting interest pass the same words, with 1 as the third; only the routine
    // differs.
    host.clear_interest_43a030 = [this](std::uint32_t key) { gen_host_keyed(core_, 0x0043A030, key, {1}); };
    host.set_interest_43a420 = [this](std::uint32_t key) { gen_host_keyed(core_, 0x0043A420, key, {1}); };
    host.session_host_2ebba0 = [this]() -> std::optional<std::int32_t> {
        // The mark goes in first so that a routine which writes nothing can be told from one that
        // answers 0. Without it the cell would still hold the previous query's answer, and that
        // would be returned as if it were new.
        core_.memory.write(kGenHostHostQueryCell, 4, kGenHostUnanswered);
        gen_host_run(core_, 0x002EBBA0, {core_.memory.read(kGenHostSessionValue, 4), kGenHostHostQueryCell});
        const std::uint32_t answer = core_.memory.read(kGenHostHostQueryCell, 4);
        if (answer == kGenHostUnanswered) return std::nullopt;
        return static_cast<std::int32_t>(answer);
    };
    // The third word is the generator's block, looked up by the same id at the time of the call.
    host.netmap_insert_3fb650 = [this](std::uint32_t id, std::int32_t owner) {
        gen_host_run(core_, 0x003FB650, {id, static_cast<std::uint32_t>(owner), core_.object_manager().generator_block(id)});
    };
    // Passes 1, where the receive of an expired timer passes 0 to the same routine.
    host.clock_42b1a0 = [this] { return static_cast<std::int32_t>(gen_host_run(core_, 0x0042B1A0, {1})); };
    host.nearest_player_3ce850 = [this](std::uint32_t id) -> std::optional<std::uint32_t> {
        // The routine answers a block or 0. 0 becomes no key, the local player's block becomes the
        // object manager's local key, and for another block the key is the word at +0x0C.
        const std::uint32_t player = gen_host_run(core_, 0x003CE850, {core_.object_manager().generator_block(id), 0});
        if (player == 0) return std::nullopt;
        if (player == kGenHostLocalBlock) return core_.object_manager().local_player_key();
        return core_.memory.read(player + 0x0C, 4);
    };
    host.client_player_3fb8d0 = [this](std::int32_t client) {
        return core_.object_manager().client_player_block(client) != 0;
    };
    // Enable and disable share one sender; the last argument tells them apart.
    host.send_enable_3ff930 = [this](std::uint32_t id, std::int32_t value) {
        send_generator_switch(id, value, true);
    };
    host.send_disable_3ff650 = [this](std::uint32_t id, std::int32_t value) {
        send_generator_switch(id, value, false);
    };
    host.send_data_3c9420 = [this](std::uint32_t id, std::uint8_t kind, std::int32_t value) {
        send_generator_data(id, kind, value);
    };
    return host;
}

// An empty mapper does not stop the bundle from being built. Only the callbacks that need an
// actor's key or block throw, so those that take a key directly still work. The mapper is captured
// by copy and so outlives this call.
GeneratorNetPrelogicHost LanLevelNetwork::generator_prelogic_host(
    std::function<std::uint32_t(std::uint32_t)> actor_key) {
    // The block is looked up on every call and not kept, so a callback follows the key to the
    // block it has at that moment.
    const auto block_of = [this, actor_key](std::uint32_t actor) {
        if (!actor_key)
            LanNetCore::throw_unhosted(0x0021F0A0, "a generator's NPC without the play's actor keys");
        return core_.npc_control().npc_block_of_key(actor_key(actor));
    };
    // The answer of the NPC controller's virtual at `slot`; none without a
    // controller.
    const auto controller_answer = [this, block_of](std::uint32_t actor,
                                                    std::uint32_t slot) -> std::optional<bool> {
        const std::uint32_t controller = core_.memory.read(block_of(actor) + 0x58, 4);
        if (controller == 0) return std::nullopt;
        // The controller's first word is its virtual table, and the routine's address stands at
        // table + slot. With a controller at 0x1000 whose first word is 0x2000, slot 0x58 runs the
        // routine named by the word at 0x2058, with 0x1000 as its only argument.
        return gen_host_run(core_, core_.memory.read(core_.memory.read(controller, 4) + slot, 4), {controller}) != 0;
    };
    GeneratorNetPrelogicHost host;
    host.begin_436c00 = [this] { gen_host_enter_guard(core_); };
    host.end_436ba0 = [this] { gen_host_leave_guard(core_); };
    host.npc_owner_434440 = [this](std::uint32_t key) {
        return static_cast<std::int32_t>(gen_host_guarded_keyed(core_, 0x00434440, key));
    };
    host.set_active_4341f0 = [this](std::uint32_t key) { gen_host_guarded_keyed(core_, 0x004341F0, key); };
    host.npc_kept_4340c0 = [this](std::uint32_t key) {
        return gen_host_guarded_keyed(core_, 0x004340C0, key) != 0;
    };
    // Here 0x58 is a slot in the controller's virtual table; it is not the block's +0x58 word,
    // which holds the controller.
    host.component_58 = [controller_answer](std::uint32_t actor) {
        return controller_answer(actor, 0x58);
    };
    host.component_5c = [controller_answer](std::uint32_t actor) {
        return controller_answer(actor, 0x5C);
    };
    // This callback and the next three throw when called, so the play has to put its own in their
    // place before a generator uses them.
    host.virtual_20 = [](std::uint32_t) { gen_host_refuse_virtual(0x001B4F40, "its virtual +20 (the play's)"); };
    host.actor_24 = [](std::uint32_t) { gen_host_refuse_virtual(0x001B4970, "its virtual +24 (the play's)"); };
    host.virtual_5c = [](std::uint32_t) {
        gen_host_refuse_virtual(0x001B53D0, "its virtual +5c(0) (the play's)");
    };
    host.deactivate_600 = [](std::uint32_t) {
        gen_host_refuse_virtual(0x001B5190, "its virtual +60(0) (the play's)");
    };
    host.word_3584 = [this, block_of](std::uint32_t actor) {
        return core_.memory.read(block_of(actor) + 0x3584, 4);
    };
    host.word_10 = [this, block_of](std::uint32_t actor) {
        return core_.memory.read(block_of(actor) + 0x10, 4);
    };
    // Hands back the routine's word untouched, so the caller has to deal with 0 itself, as the
    // spawn receive bundle does before it attaches.
    host.resolve_3fbb10 = [this](std::uint32_t key) { return gen_host_run(core_, 0x003FBB10, {key}); };
    host.attach_185970 = [this, block_of](std::uint32_t actor, std::uint32_t value) {
        gen_host_run(core_, 0x00185970, {block_of(actor), value});
    };
    // A despawn needs the key alone, not the block, so it tests the mapper itself instead of going
    // through block_of.
    host.despawn_npc = [this, actor_key](std::uint32_t actor) {
        if (!actor_key)
            LanNetCore::throw_unhosted(0x0021F6C8, "a generator's NPC despawn without the play's actor keys");
        send_npc_despawn(actor_key(actor));
    };
    // Kind 1 gives the NPC an AI controller again and kind 2 makes it remote. Another kind is
    // refused before the block is looked up, so nothing has changed by then.
    host.mark_npc = [this, block_of](std::uint32_t actor, std::uint8_t kind) {
        if (kind != 1 && kind != 2)
            LanNetCore::throw_unhosted(0x00582730, "a control message of kind " + std::to_string(kind));
        const std::uint32_t block = block_of(actor);
        if (kind == 1) {
            core_.npc_transfer().make_ai_controller_again(block);
            return;
        }
        core_.object_manager().install_remote_controller(block);
        // From here on the block's controller is the object inside the block itself: for a block
        // at 0x01000000 that is 0x01003800. The controller_answer calls above go through this
        // word.
        core_.memory.write(block + 0x58, 4, block + 0x3800);
        if (const std::uint32_t human = core_.memory.read(block + 0x3584, 4); human != 0)
            gen_host_run(core_, 0x002D2110, {human});
    };
    // Does nothing, but is filled so that a caller can invoke it without a test.
    host.prelogic_flush = [] {};
    // Writes one byte only; the other three bytes of the word at +0x14 stay as they are.
    host.write_14 = [this, block_of](std::uint32_t actor, std::uint8_t value) {
        core_.memory.write(block_of(actor) + 0x14, 1, value);
    };
    // This routine and the next take the key itself, so neither the key cell nor the guard is
    // involved.
    host.owner_3fb340 = [this](std::uint32_t key) {
        return static_cast<std::int32_t>(gen_host_run(core_, 0x003FB340, {key}));
    };
    host.set_owner_3fb4b0 = [this](std::uint32_t key, std::int32_t client) {
        gen_host_run(core_, 0x003FB4B0, {key, static_cast<std::uint32_t>(client)});
    };
    return host;
}

// Unlike the prelogic bundle, nothing here tests the mapper, so with an empty one the standard
// bad_function_call comes from the first callback that maps an actor.
GeneratorSpawnReceiveHost LanLevelNetwork::generator_spawn_receive_host(
    std::function<std::uint32_t(std::uint32_t)> actor_key) {
    // An empty mapper fails as the empty callable it is.
    const auto block_of = [this, actor_key](std::uint32_t actor) {
        return core_.npc_control().npc_block_of_key(actor_key(actor));
    };
    GeneratorSpawnReceiveHost host;
    host.set_key_185940 = [this, block_of](std::uint32_t actor, std::uint32_t value) {
        gen_host_run(core_, 0x00185940, {block_of(actor), value});
    };
    // The controller is installed by block and swapped by key, both taken from the same actor.
    host.remote_controller = [this, actor_key, block_of](std::uint32_t actor) {
        core_.object_manager().install_remote_controller(block_of(actor));
        core_.npc_transfer().swap_npc_controller({actor_key(actor), 2, 1});
    };
    host.netmap_insert_3fb650 = [this, block_of](std::uint32_t actor, std::int32_t owner) {
        const std::uint32_t block = block_of(actor);
        // A spawned NPC is entered under the id in its own +0x10 word, where the generator bundle
        // is handed the id by its caller.
        gen_host_run(core_, 0x003FB650, {core_.memory.read(block + 0x10, 4), static_cast<std::uint32_t>(owner), block});
    };
    host.npc_info_merge_434600 = [this, block_of](std::uint32_t actor, std::int32_t value) {
        const std::uint32_t block = block_of(actor);
        // The key goes into the cell before the guard is entered, because the guarded routine gets
        // only the cell's address.
        core_.memory.write(kGenHostKeyCell, 4, core_.memory.read(block + 0x0C, 4));
        run_in_network_guard(kGenHostGuardCell, [&] {
            gen_host_run(core_, 0x00434600, {kGenHostGuardCell, kGenHostKeyCell, static_cast<std::uint32_t>(value)});
        });
    };
    host.attach_185970 = [this, block_of](std::uint32_t actor) {
        const std::uint32_t block = block_of(actor);
        // When the map answers 0 for the block's +0x10 word, nothing is attached and the call ends
        // quietly.
        if (const std::uint32_t object = gen_host_run(core_, 0x003FBB10, {core_.memory.read(block + 0x10, 4)});
            object != 0)
            gen_host_run(core_, 0x00185970, {block, object});
    };
    host.mark_remote = [this, actor_key, block_of](std::uint32_t actor) {
        const std::uint32_t block = block_of(actor);
        // The generator is looked up before the first write, so an actor that has none throws and
        // leaves its block unchanged.
        const auto generator = core_.object_manager().spawn_generators.find(actor_key(actor));
        if (generator == core_.object_manager().spawn_generators.end()) throw std::out_of_range("invalid map<K, T> key");
        core_.memory.write(block + 0x3598, 4, 1);
        // The generator goes into the controller and not into the block, so the block's +0x58 word
        // must already name a controller.
        core_.memory.write(core_.memory.read(block + 0x58, 4) + 0x150, 4, generator->second);
    };
    return host;
}

// A stale record throws; it does not answer false. False means that the record is current but its
// block does not carry the port's tag.
bool LanLevelNetwork::spawned_deletion_is_current(const SpawnedNpcDeletion& deletion) {
    const SpawnedNpcDeletion current = core_.npc_control().capture_spawned_deletion(deletion.key);
    // The block address alone is not enough, since a later NPC may get the same one; the
    // registration number tells them apart. A record with block B and number 5 is stale once B is
    // registered as 6, and number 0 is refused outright.
    if (deletion.registered == 0 || deletion.block != current.block ||
        deletion.registered != current.registered)
        throw std::logic_error("Stale spawned NPC deletion incarnation");
    return core_.memory.read(deletion.block + 4, 4) == kGenHostOwnTag;
}

void LanLevelNetwork::cleanup_generator_controller_swap(std::uint32_t key, std::uint64_t token) {
    const SpawnedNpcDeletion current = core_.npc_control().capture_spawned_deletion(key);
    if (token == 0 || token != current.registered)
        throw std::logic_error("Stale generated NPC controller incarnation");
    // Both words are read before the routine runs and again after it, so the log line can show the
    // change, such as "owned 3->2 refs 5->4".
    const std::uint32_t owned = core_.memory.read(0x005826A0, 4);
    const std::uint32_t refs = core_.memory.read(0x00582700, 4);
    // Passes the address of the key inside the block, so the shared key cell is not needed.
    gen_host_run(core_, 0x0042DF20, {current.block + 0x0C});
    core_.log_lines.push_back("Generator controller swap cleanup key 0x" + hex8(key) + " token " +
                        std::to_string(token) + " owned " + std::to_string(owned) + "->" +
                        std::to_string(core_.memory.read(0x005826A0, 4)) + " refs " +
                        std::to_string(refs) + "->" + std::to_string(core_.memory.read(0x00582700, 4)));
}

// The receiver is told by the routine in its virtual table. The console's own handler gives no
// key, the port's generator gives the key at +0x0C of the target, and another handler throws
// rather than being guessed at.
std::optional<std::uint32_t> LanLevelNetwork::generator_notice_key(std::uint32_t target) {
    const std::uint32_t handler = core_.memory.read(core_.memory.read(target, 4) + 0x0C, 4);
    if (handler == kGenHostConsoleNoticeHandler) return std::nullopt;
    if (handler == kGenHostPortGeneratorHandler) return core_.memory.read(target + 0x0C, 4);
    LanNetCore::throw_unhosted(handler, "generator notice native virtual outside its hosted receiver");
}

std::optional<std::uint32_t> LanLevelNetwork::tagged_block_key(std::uint32_t target) {
    // The zero test comes first so that the tag is not read from address 4.
    if (target == 0 || core_.memory.read(target + 4, 4) != kGenHostOwnTag) return std::nullopt;
    return core_.memory.read(target + 0x0C, 4);
}

std::optional<std::uint32_t> LanLevelNetwork::script_component_npc_key(std::uint32_t block) {
    // Both writes below lie within these 256 bytes: the record starts 192 below the top and its
    // pointer is stored 224 below it. With the top at 0x9000 these are 0x8F40 and 0x8F20. The
    // frame lasts until the function returns, so it covers the virtual call too.
    const LanNetCore::StackFrame frame(core_, 256);
    // The console routine keeps the component's record on its stack.
    const std::uint32_t record = frame.top() - 192;
    core_.memory.write(record + 0x24, 4, block);
    core_.memory.write(frame.top() - 224, 4, record);
    if (block == 0) return std::nullopt;
    const std::uint32_t controller = core_.memory.read(block + 0x58, 4);
    if (controller == 0) return std::nullopt;
    // A nonzero answer from the controller's +0x54 virtual means that there is no key to give.
    if (gen_host_run(core_, core_.memory.read(core_.memory.read(controller, 4) + 0x54, 4), {controller}) != 0)
        return std::nullopt;
    // A controller that got this far is expected to name its owner, so 0 here throws, while the
    // earlier ways out just answer nothing.
    const std::uint32_t owner = core_.memory.read(controller + 0x30, 4);
    if (owner == 0)
        LanNetCore::throw_unhosted(0x0014A670, "NPC script component without its hosted actor projection");
    return core_.memory.read(owner + 0x0C, 4);
}

}  // namespace tovik::lan
