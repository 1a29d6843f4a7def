// The copy message that carries an NPC's AI state when its ownership moves,
// and the two ways a console runs the NPC as its own AI again from it: a
// copy received from the previous owner, and the host's takeover of an NPC
// whose owner left.

#include "lan_net_core.h"
#include "lan_net_handler_rows.h"

#include "console_address.h"
#include "host_slot.h"
#include "lan_net_received_kinds.h"
#include "peer_message_rejected.h"
#include "lan_net_engine_objects.h"
#include "lan_net_level_network.h"
#include "lan_net_npc_control.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"

#include <array>
#include <stdexcept>
#include <string>

namespace tovik::lan {

namespace {

// Builds, reads and acts on the messages and notices that move an NPC between a remote controller
// and this console's AI. npc_transfer_call routes a console routine's address to the method that
// stands in for it. Those methods keep the block's controller words in order and leave the actor
// itself to hooks, which must be installed before the routines that need them run. Payloads pass
// through a host-side byte copy, so a hook never works directly on console memory. The NPC info
// methods call the console's own table routines, with a guard word wherever the routine takes one.
constexpr std::uint32_t kAiControllerWord = 0x004D9380;
constexpr std::uint32_t kNpcCopyClass = 0x004DE110;
constexpr std::uint32_t kNpcCopyType = 0x0051EE58;
// The message built here is the kind that 0x002D29C0 receives, so its size is looked up under that
// address instead of being kept as a second number.
constexpr std::uint32_t kNpcCopySize = received_size(0x002D29C0);
constexpr std::uint32_t kNpcCopyPayloadAt = 0x30;
constexpr std::uint32_t kNetworkGameByte = 0x005721C8;
constexpr std::uint32_t kNetworkReadyByte = 0x005721D0;
constexpr std::uint32_t kLocalSlotWord = 0x00494178;
constexpr std::uint32_t kSessionValueWord = 0x005721A8;
constexpr std::uint32_t kBlocksReleasedByte = 0x00582780;
constexpr std::uint32_t kPortKeyCell = 0x01D43D80;
constexpr std::uint32_t kPortGuardCell = 0x01D43D90;

using Payload = std::array<std::uint8_t, LanNpcTransfer::kNpcCopyPayloadSize>;

// Returns a separate copy: edits to it reach console memory only if the caller writes them back.
Payload read_payload(LevelLoadMemory& memory, std::uint32_t address) {
    Payload bytes{};
    for (std::uint32_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(memory.read(address + i, 1));
    return bytes;
}

// Runs `body` as a user of the NPC tables under the guard word `guard`,
// leaving the tables also when it throws.
template <class Body>
void in_npc_table_guard(LanNetCore& core, std::uint32_t guard, Body&& body) {
    core.level_network().run_in_network_guard(guard, body);
}

}  // namespace

// The block must be the very one registered under its key, so a controller pointing at another
// kind of object or at a replaced block throws. The address argument serves only to name the
// calling routine in that error.
std::uint32_t LanNpcTransfer::controller_npc_key(std::uint32_t address, std::uint32_t controller) {
    const std::uint32_t block = core_.memory.read(controller + 0x30, 4);
    const std::uint32_t key = core_.memory.read(block + 0x0C, 4);
    const auto found = core_.object_manager().npc_blocks.find(key);
    if (found == core_.object_manager().npc_blocks.end() || found->second != block)
        LanNetCore::throw_unhosted(address, "a controller whose actor is not an NPC block");
    return key;
}

// Returns the message's console address, or 0 outside a network game or when the allocation yields
// nothing. The running controller's preparation call comes before both tests, so it happens even
// when no message results.
std::uint32_t LanNpcTransfer::make_npc_copy_message(std::uint32_t controller) {
    const std::uint32_t block = core_.memory.read(controller + 0x30, 4);
    const std::uint32_t key = core_.memory.read(block + 0x0C, 4);
    // The running controller readies its state for the copy first.
    if (const std::uint32_t running = core_.memory.read(block + 0x58, 4); running != 0) {
        const std::uint32_t words[] = {running};
        // The first word of the controller is its table of routines, and the entry at +0x50 is
        // called with the controller as its argument.
        core_.call(core_.memory, core_.memory.read(core_.memory.read(running, 4) + 0x50, 4), words);
    }
    if (core_.memory.read(kNetworkGameByte, 1) == 0) return 0;
    const std::uint32_t allocate[] = {0, kNpcCopySize, 0x0049B670, 2060};
    const std::uint32_t message = core_.call(core_.memory, 0x0036B180, allocate);
    if (message == 0) return 0;
    const std::uint32_t construct[] = {message, kNpcCopyType};
    core_.call(core_.memory, 0x003C9E30, construct);
    // Written after the construct call, so that this class word is the one that stands.
    core_.memory.write(message, 4, kNpcCopyClass);
    const std::uint32_t initialise[] = {message + kNpcCopyPayloadAt};
    core_.call(core_.memory, 0x001584B0, initialise);
    core_.memory.write(message + 0x24, 4, key);
    if (!copy_fill_hook)
        LanNetCore::throw_unhosted(0x00148B50, "the NPC copy message's payload without the play's NPC");
    // Read after the initialise call, so the hook starts from the initialised bytes and whatever
    // it leaves alone keeps them.
    Payload bytes = read_payload(core_.memory, message + kNpcCopyPayloadAt);
    copy_fill_hook(key, NpcCopyPayload(bytes));
    for (std::uint32_t i = 0; i < bytes.size(); ++i)
        core_.memory.write(message + kNpcCopyPayloadAt + i, 1, bytes[i]);
    core_.memory.write(message + 0x1C, 4, 64);
    ++copy_messages;
    core_.log_lines.push_back("00158350: cNetCopyMsg 0x" + hex8(message) + " for +c 0x" + hex8(key) +
                        " (00148b50 by the play)");
    return message;
}

// The block is switched to the AI controller and marked as owned before the hook runs, so the hook
// sees the NPC as this console's. If the hook throws a standard exception or a rejection, all
// seven fields return to their earlier values.
void LanNpcTransfer::convert_npc_from_copy(std::uint32_t controller, std::uint32_t payload) {
    const std::uint32_t key = controller_npc_key(0x002D5EE0, controller);
    if (!copy_convert_hook)
        LanNetCore::throw_unhosted(0x002D5EE0, "the copy message's conversion without the play's NPC");
    // The payload is copied before the first write to the block, so a failed read leaves the NPC
    // untouched.
    const Payload bytes = read_payload(core_.memory, payload);
    const std::uint32_t block = core_.memory.read(controller + 0x30, 4);
    // The block as it was, should the play refuse the state it is handed.
    struct Field {
        std::uint32_t offset, width, value;
    };
    // Each row is offset, width and new value. The word at +0x58 points at the controller embedded
    // in the same block at +0x3800. No two rows overlap, so restoring them in the same order gives
    // back the exact earlier state.
    const std::array<Field, 7> fields = {{{0x3800, 4, kAiControllerWord},
                                          {0x39E0, 4, 0},
                                          {0x39E4, 4, 0},
                                          {0x385C, 1, 0},
                                          {0x385D, 1, 0},
                                          {0x58, 4, block + 0x3800},
                                          {0x14, 1, 1}}};
    std::array<std::uint32_t, 7> before{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        before[i] = core_.memory.read(block + fields[i].offset, fields[i].width);
        core_.memory.write(block + fields[i].offset, fields[i].width, fields[i].value);
    }
    const auto restore = [&] {
        for (std::size_t i = 0; i < fields.size(); ++i)
            core_.memory.write(block + fields[i].offset, fields[i].width, before[i]);
    };
    try {
        copy_convert_hook(key, NpcCopyView(bytes));
    } catch (const PeerMessageRejected&) {
        // This handler stands first so that a rejection raised by the hook goes on with its own
        // text, not wrapped by the handler below.
        restore();
        throw;
    } catch (const std::exception& e) {
        restore();
        // A copy another console sent is that console's fault when the play
        // cannot take its state; the NPC stays the sender's.
        const std::uint32_t length =
            host_slot(core_.library_.delivered_payload_length, "LanNetLibrary",
                      "delivered_payload_length", 0x002D5EE0)(core_.hne_.get());
        // 0xFFFFFFFF is taken to mean that no delivered message is being handled, so the failure
        // is local and the first exception goes on. Any other length, 0 included, turns it into a
        // rejection of the sender's message.
        if (length == 0xFFFFFFFFu) throw;
        throw PeerMessageRejected(
            "unhosted(0x002d5ee0): a copy message whose AI state the play refused (" +
            std::string(e.what()) + ")");
    }
    // Reached only when the hook accepted the state, so refused copies are not counted.
    ++copy_conversions;
    core_.log_lines.push_back("002d5ee0: +c 0x" + hex8(key) +
                        " is this console's AI again (00148cd0 by the play)");
}

// Unlike convert_npc_from_copy, this expects the AI controller to be in place already and writes
// nothing to the block itself. There is thus nothing to roll back, and an exception from the hook
// goes to the caller as it is.
void LanNpcTransfer::restore_npc_from_transfer(std::uint32_t controller, std::uint32_t payload) {
    const std::uint32_t key = controller_npc_key(0x00148CD0, controller);
    if (core_.memory.read(controller, 4) != kAiControllerWord)
        LanNetCore::throw_unhosted(0x00148CD0, "Restore on a controller other than the AI controller");
    if (!copy_restore_hook)
        LanNetCore::throw_unhosted(0x00148CD0, "the transfer's restore without the play's NPC");
    const Payload bytes = read_payload(core_.memory, payload);
    copy_restore_hook(key, NpcCopyView(bytes));
    core_.log_lines.push_back("00148cd0: +c 0x" + hex8(key) + " restored from its transfer (by the play)");
}

// Sets the controller words only. The owner byte at +0x14 and the bytes at +0x385C and +0x385D,
// which convert_npc_from_copy also sets, keep their values here.
void LanNpcTransfer::make_ai_controller_again(std::uint32_t block) {
    core_.memory.write(block + 0x3800, 4, kAiControllerWord);
    core_.memory.write(block + 0x39E0, 4, 0);
    core_.memory.write(block + 0x39E4, 4, 0);
    core_.memory.write(block + 0x58, 4, block + 0x3800);
}

// An NPC counts as authored only if its key is present in spawn_generators with the value 0. A key
// that is missing, or mapped to anything else, takes the generated path.
void LanNpcTransfer::swap_npc_controller(const NpcControl& control) {
    const auto spawned = core_.object_manager().spawn_generators.find(control.key);
    if (spawned != core_.object_manager().spawn_generators.end() && spawned->second == 0) {
        if (!authored_npc_swap_hook)
            LanNetCore::throw_unhosted(0x001B3B60,
                           "a controller swap of an authored NPC without the play's figures");
        authored_npc_swap_hook(control);
        return;
    }
    if (generated_npc_handler)
        generated_npc_handler(control);
    else
        pending_npc_controls.push_back(control);
}

// The handler must be installed before the first generated swap. Installing it does not replay the
// queue, so a waiting control would be left behind; a non-empty queue is therefore refused, as are
// an empty handler and a call during the load pump.
void LanNpcTransfer::set_generated_npc_handler(std::function<void(const NpcControl&)> handler) {
    if (core_.load_pump_running())
        throw std::logic_error("Generated NPC handler installed during load pump");
    if (!handler || !pending_npc_controls.empty())
        throw std::logic_error("Generated NPC handler requires an empty initial control queue");
    generated_npc_handler = std::move(handler);
}

// Returns 1 for the activate notice and 0 for a control notice, whether or not the latter changed
// anything. Action 2 makes the NPC remote, action 1 makes it this console's AI, and other action
// values do nothing beyond raising the notice count.
std::uint32_t LanNpcTransfer::handle_npc_notice(std::uint32_t block, std::uint32_t notice) {
    const std::uint32_t key = core_.memory.read(block + 0x0C, 4);
    const auto found = core_.object_manager().npc_blocks.find(key);
    if (found == core_.object_manager().npc_blocks.end() || found->second != block)
        LanNetCore::throw_unhosted(0x001B3B60, "a transfer notice to an object that is not an NPC block");
    ++npc_notices;
    const std::uint32_t controller = core_.memory.read(block + 0x58, 4);
    // Gives -1 without a controller, else the low byte of the controller's answer: 2 is remote and
    // 1 is the AI. It asks through the pointer read on entry, so it has to be called before the
    // controller is rebuilt.
    const auto kind = [&]() -> int {
        if (controller == 0) return -1;
        const std::uint32_t words[] = {controller};
        return static_cast<int>(
            core_.call(core_.memory, core_.memory.read(core_.memory.read(controller, 4) + 0x88, 4), words) & 0xFF);
    };
    if (core_.memory.read(notice, 4) == kActivateNoticeClass) {
        // Kept in a variable because the next step replaces the controller, and the log line still
        // needs the earlier answer.
        const bool was_remote = kind() == 2;
        if (was_remote) core_.engine_objects().make_ai_controlled(block, key);
        if (!activate_zero_hook)
            LanNetCore::throw_unhosted(0x001B3B60,
                           "the activate notice's Activate(0) without the play's actor");
        // The actor is activated first; the call after it does the network side and marks the
        // block.
        activate_zero_hook(key);
        call_npc_spawn_virtual(key);
        core_.log_lines.push_back("001b3b60: notice 0x00582680 for +c 0x" + hex8(key) +
                            (was_remote ? ": the AI controller again, " : ": ") + "Activate(0)");
        return 1;
    }
    const std::uint32_t action = core_.memory.read(notice + 0x24, 1);
    const std::string head = "001b3b60: notice 0x00582730 action " + std::to_string(action) +
                             " for +c 0x" + hex8(key);
    if (action == 2) {
        std::string text;
        // A block with no controller at all also takes the other branch and gets a remote one.
        if (controller != 0 && kind() == 2) {
            text = ": already remote";
        } else {
            core_.object_manager().install_remote_controller(block);
            core_.memory.write(block + 0x58, 4, block + 0x3800);
            swap_npc_controller({key, 2, 0});
            text = ": cNetNPC built";
        }
        // This console gives up its claim on the NPC's network record.
        if (const std::uint32_t human = core_.memory.read(block + 0x3584, 4); human != 0) {
            const std::uint32_t words[] = {human};
            core_.call(core_.memory, 0x002D2110, words);
            text += ", cNetHuman_Deactivate";
        }
        core_.log_lines.push_back(head + text);
    } else if (action == 1) {
        std::string text = ": nothing";
        // With no controller nothing is built here, in contrast to action 2. A kind of 2 is
        // switched to the AI, while a kind of 1 is left as it is.
        if (controller != 0 && kind() != 1) {
            core_.engine_objects().make_ai_controlled(block, key);
            text = ": the AI controller again";
        }
        core_.log_lines.push_back(head + text);
    }
    return 0;
}

// The slot is worked out on first use: 0xFFFFFFFF marks it as not yet known, and the console
// routine gets the address of the word to fill. The word is read again afterwards because the
// result is taken from there, not from the call's return value.
std::uint32_t LanNpcTransfer::npc_local_slot() {
    if (core_.memory.read(kLocalSlotWord, 4) == 0xFFFFFFFFu) {
        const std::uint32_t words[] = {kLocalSlotWord, core_.memory.read(kSessionValueWord, 4)};
        core_.call(core_.memory, 0x002EBAF8, words);
    }
    return core_.memory.read(kLocalSlotWord, 4);
}

// In a network game this enters the NPC in the network map if needed, then takes ownership and
// claims its record under the guard. Outside one, only the byte at +0x3268 is set.
void LanNpcTransfer::call_npc_spawn_virtual(std::uint32_t key) {
    const std::uint32_t block = core_.npc_control().npc_block_of_key(key);
    const LanNetCore::StackFrame frame(core_, 64);
    if (core_.memory.read(kNetworkGameByte, 1) != 0) {
        const std::uint32_t netmap = core_.memory.read(block + 0x10, 4);
        // Done only for a block that has no record yet and once the ready byte is set. An NPC that
        // already has a record goes straight to the step below, so a repeated call does not
        // register it twice.
        if (core_.memory.read(block + 0x3584, 4) == 0 && core_.memory.read(kNetworkReadyByte, 1) != 0) {
            const std::uint32_t create[] = {block + 0x0C, netmap};
            core_.call(core_.memory, 0x002D1FF0, create);
            const std::uint32_t enter_map[] = {netmap, core_.engine_objects().local_owner_id(), block};
            core_.call(core_.memory, 0x003FB650, enter_map);
        }
        const std::uint32_t step[] = {netmap, core_.engine_objects().local_owner_id()};
        core_.call(core_.memory, 0x003FB4B0, step);
        // The guard word occupies the top four bytes of the 64-byte frame, so the frame has to
        // outlive the guarded call.
        const std::uint32_t guard = frame.top() - 4;
        in_npc_table_guard(core_, guard, [&] {
            const std::uint32_t active[] = {guard, block + 0x0C};
            core_.call(core_.memory, 0x004341F0, active);
            core_.memory.write(block + 0x14, 1, 1);
            // Read here and not earlier, since the create call above may just have supplied the
            // record.
            if (const std::uint32_t human = core_.memory.read(block + 0x3584, 4); human != 0) {
                const std::uint32_t claim[] = {human};
                core_.call(core_.memory, 0x002D1D80, claim);
            }
        });
    }
    core_.memory.write(block + 0x3268, 1, 1);
}

// Does nothing outside a network game. The slot is obtained before the guard is entered, and the
// entry is then looked up again purely to log what became of the request.
void LanNpcTransfer::add_npc_info_object(std::uint32_t key) {
    if (core_.memory.read(kNetworkGameByte, 1) == 0) return;
    const std::uint32_t block = core_.npc_control().npc_block_of_key(key);
    const std::uint32_t slot = npc_local_slot();
    {
        const LanNetCore::StackFrame frame(core_, 64);
        const std::uint32_t guard = frame.top() - 16;
        in_npc_table_guard(core_, guard, [&] {
            const std::uint32_t add[] = {guard, block + 0x0C, slot};
            core_.call(core_.memory, 0x00435F30, add);
        });
    }
    // A missing record does not have to mean failure: with the blocks-released byte set, the
    // request is logged as queued.
    const auto record = npc_info_record(key);
    std::string outcome = "no entry";
    if (record)
        outcome = "entry, owner " + std::to_string((*record)[0]);
    else if (core_.memory.read(kBlocksReleasedByte, 1) != 0)
        outcome = "queued (blocks released)";
    core_.log_lines.push_back("001b5fe0: NPC +c 0x" + hex8(key) + " cNPCInfoObject_Add(client " +
                        std::to_string(slot) + "): " + outcome);
}

// The registration call comes first, then the same add routine as in add_npc_info_object. Here the
// key and the guard lie in fixed cells, not in a stack frame, so each call overwrites the key left
// by the one before.
void LanNpcTransfer::add_generated_npc_info(std::uint32_t key) {
    const std::uint32_t block = core_.npc_control().npc_block_of_key(key);
    const std::uint32_t registration[] = {block};
    core_.call(core_.memory, 0x001856D0, registration);
    core_.memory.write(kPortKeyCell, 4, core_.memory.read(block + 0x0C, 4));
    in_npc_table_guard(core_, kPortGuardCell, [&] {
        const std::uint32_t add[] = {kPortGuardCell, kPortKeyCell, npc_local_slot()};
        core_.call(core_.memory, 0x00435F30, add);
    });
}

// Copies the ten bytes at +4 to +13 of the entry, so the result stays valid if the console later
// changes or drops it. An entry address of 0 gives an empty optional.
std::optional<std::array<std::uint8_t, 10>> LanNpcTransfer::npc_info_record(std::uint32_t key) {
    const std::uint32_t block = core_.npc_control().npc_block_of_key(key);
    const std::uint32_t find[] = {block + 0x0C, 0};
    const std::uint32_t info = core_.call(core_.memory, 0x004361C0, find);
    if (info == 0) return std::nullopt;
    std::array<std::uint8_t, 10> bytes{};
    for (std::uint32_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(core_.memory.read(info + 4 + i, 1));
    return bytes;
}

// Looks the owner up by key alone, without needing the NPC's block. It throws while the load pump
// is running. The routine's answer is passed on with its bits unchanged, so 0xFFFFFFFF comes back
// as -1.
std::int32_t LanNpcTransfer::npc_info_owner(std::uint32_t key) {
    if (core_.load_pump_running())
        throw std::runtime_error("001573d0 NPC info owner lookup during background load pump");
    const LanNetCore::StackFrame frame(core_, 64);
    const std::uint32_t guard = frame.top() - 16;
    // The routine takes the key's address, so the key needs a cell of its own. The guard fills
    // top-16 to top-13 and this cell starts at top-12, so the two do not overlap.
    const std::uint32_t cell = frame.top() - 12;
    core_.memory.write(cell, 4, key);
    std::uint32_t owner = 0;
    in_npc_table_guard(core_, guard, [&] {
        const std::uint32_t lookup[] = {guard, cell};
        owner = core_.call(core_.memory, 0x00434440, lookup);
    });
    return static_cast<std::int32_t>(owner);
}

// The console routines this handler serves, one for each case of its
// switch: its row in the core's handler table.
std::span<const std::uint32_t> handler_addresses::npc_transfer() {
    // Keep this list in step with the switch in npc_transfer_call; a new case needs its address
    // here too.
    static constexpr std::uint32_t kServed[] = {
        0x00158350, 0x001B3B60, 0x002D5EE0, 0x00148CD0, 0x002D29C0,
    };
    return kServed;
}

// An empty optional means the call is not served here, whereas 0 is a real answer. The routines
// that return nothing therefore answer 0.
std::optional<std::uint32_t> LanNpcTransfer::npc_transfer_call(LevelLoadMemory&,
                                                           std::uint32_t address,
                                                           std::span<const std::uint32_t> args) {
    switch (address) {
        case 0x00158350:
            return make_npc_copy_message(arg(args, 0));
        case 0x001B3B60: {
            // The NPC object's other messages are not served here.
            const std::uint32_t type = core_.memory.read(arg(args, 1), 4);
            if (type != kActivateNoticeClass && type != kControlNoticeWord) return std::nullopt;
            return handle_npc_notice(arg(args, 0), arg(args, 1));
        }
        // The second argument is the payload itself. For 0x002D29C0 below it is the whole message,
        // hence the added 0x30: a message at 0x1000 has its payload at 0x1030.
        case 0x002D5EE0:
            convert_npc_from_copy(arg(args, 0), arg(args, 1));
            return 0u;
        case 0x00148CD0:
            restore_npc_from_transfer(arg(args, 0), arg(args, 1));
            return 0u;
        case 0x002D29C0: {
            // A copy the previous owner sent: the door refused one whose
            // payload is not all there, so this console runs the NPC from a
            // whole one.
            convert_npc_from_copy(arg(args, 0), arg(args, 1) + kNpcCopyPayloadAt);
            return 0u;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace tovik::lan
