/*
 * Routes game messages between objects and consoles, and supplies the clone, destroy, pack,
 * receive and send routines of several message classes. A posted message is either handled at once
 * or cloned, because the caller's original may live in a stack frame; the clone then goes to the
 * raw queue, to the network, or to both. Packers turn message fields into a wire form that starts
 * with an 8-byte header, and receivers read the same offsets back. Each receive routine here holds
 * the busy mark, does nothing without a running session, and returns its fixed wire length in both
 * cases. Objects are found by key through the NetMap.
 */
#include "net_messages.h"

#include "console_net.h"
#include "console_words.h"
#include "game_messages.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "message_class_support.h"
#include "message_list.h"
#include "net_addresses.h"
#include "netmap.h"
#include "runtime_addresses.h"

#include <bit>

namespace tovik::lan {

using namespace console_words;

namespace {

// Written at +8 of a copy before it is queued or sent, and cleared again when the copy is dropped.
constexpr std::uint32_t kQueuedTag = 0xBEBAAFDE;
constexpr std::uint32_t kPlayGame = 0x572400;
constexpr std::uint32_t kNetMessagesPrint = 0x127358;
constexpr std::uint32_t kCloneFailedPost = 0x4BD130;
constexpr std::uint32_t kCloneFailedSend = 0x4BD150;
constexpr std::uint32_t kDroppedCopyTag = 0x4BD118;
constexpr std::uint32_t kNetMessagesSendMessage = 0x3FB020;
constexpr std::uint32_t kObjectOwner = 0x3FB340;
constexpr std::uint32_t kSetObjectOwner = 0x3FB4B0;
constexpr std::uint32_t kNetMessagesNetMapSlot = 0x3FBB10;
constexpr std::uint32_t kNetMessagesLookupById = 0x40C540;
constexpr std::uint32_t kConstructSpawn = 0x2D1290;
constexpr std::uint32_t kCancelTransferDeadline = 0x42D300;
constexpr std::uint32_t kStartTransferDeadline = 0x42D1B0;
constexpr std::uint32_t kSendNotice = 0x429200;

// These addresses serve twice: they are the class word at the start of a message, and the table
// from which virtual_of reads that message's entries.
constexpr std::uint32_t kDisableClass = 0x4E0860;
constexpr std::uint32_t kEnableClass = 0x4E0880;
constexpr std::uint32_t kTransferNoticeClass = 0x4D9300;
constexpr std::uint32_t kTransferRecvClass = 0x4E1160;
constexpr std::uint32_t kTakeoverClass = 0x4E0F20;
constexpr std::uint32_t kNoticeClass = 0x4E0E80;

// Appends {mode, copy, destination} to the raw queued-message list with
// the three slots below the caller's frame.
void queue_locally(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t sp, std::uint32_t result,
                   std::uint32_t iterator, std::uint32_t entry, std::uint32_t mode,
                   std::uint32_t copy, std::uint32_t destination) {
    queue_raw_message(m, h, sp - result, sp - iterator, sp - entry, mode, copy, destination);
}

}  // namespace

std::uint32_t post_message_to_object(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                     std::uint32_t destination, std::uint32_t mode,
                                     std::uint32_t sp) {
    // No destination counts as done: the answer is 1, and 0 is kept for a failed clone.
    if (destination == 0) return 1;
    // Mode 1 is immediate delivery. The destination's entry 12 handles the caller's own message,
    // so neither a copy nor the queue is involved.
    if (mode == 1) {
        host_call(h, m, virtual_of(m, destination, 12), destination, message);
        return 1;
    }
    const std::uint32_t copy = host_call(h, m, virtual_of(m, message, 12), message);
    if (copy == 0) {
        host_call(h, m, kNetMessagesPrint, kCloneFailedPost, destination, mode);
        return 0;
    }
    // From here the copy belongs to the queue, and the caller may destroy its original as soon as
    // this returns.
    wr(m, copy + 8, kQueuedTag);
    queue_locally(m, h, sp, 4, 8, 24, mode, copy, destination);
    return 1;
}

std::uint32_t post_and_send_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                    std::uint32_t destination, std::uint32_t mode,
                                    std::uint32_t sp) {
    // The delivery flags pick the receivers: 0x01 the local object, 0x04 all peers, 0x08 the owner
    // given by kObjectOwner, 0x02 the authority, and 0x20 the owner encoded in the object's key.
    const auto flags = [&] { return rd(m, message + 32, 1); };
    bool handled = false;
    // Immediate delivery uses the original message and needs flag 0x01. In a network game the
    // routine goes on, since peers may need the message too; `handled` then keeps flag 0x01 from
    // queueing it here a second time.
    if (mode == 1 && (flags() & 0x01) != 0) {
        host_call(h, m, virtual_of(m, destination, 12), destination, message);
        handled = true;
        if (rd(m, net::kNetworkGame, 1) == 0) return 1;
    }
    const std::uint32_t copy = host_call(h, m, virtual_of(m, message, 12), message);
    if (copy == 0) {
        host_call(h, m, kNetMessagesPrint, kCloneFailedSend, handled ? message : destination, mode);
        return 0;
    }
    wr(m, copy + 8, kQueuedTag);
    // Outside a network game the delivery flags no longer matter: whatever was not handled at once
    // goes to the local queue.
    if (rd(m, net::kNetworkGame, 1) == 0) {
        queue_locally(m, h, sp, 40, 44, 120, mode, copy, destination);
        return 1;
    }
    if (destination == 0) return 1;
    const std::uint32_t local = my_client_index(m, h);
    const bool authority = is_host_or_offline(m) != 0;
    // Bits 24 to 30 of a key hold the owner's client index plus one: key 0x03000010 gives 3 - 1 =
    // 2. Bit 31 is masked off, and a key with zeros there gives 0xFFFFFFFF.
    const auto key_owner = [&](std::uint32_t key_word) {
        return ((rd(m, key_word) >> 24) & 0x7F) - 1;
    };
    // Sending needs a running session and a destination whose entry 24 answers nonzero. Local
    // delivery below does not depend on either.
    if (session_running(m) && host_call(h, m, virtual_of(m, destination, 24), destination) != 0) {
        const std::uint32_t sent_key = rd(m, destination + 16);
        const auto send = [&](std::uint32_t owner_destination) {
            wr(m, message + 24, mode);
            host_call(h, m, kNetMessagesSendMessage, sent_key, copy, owner_destination,
                      0xFFFFFFFFu);
        };
        // At most one send happens, and the order of the tests decides which. With flags 0x0A on a
        // console that is neither owner nor authority, the 0x08 branch addresses the owner and the
        // 0x02 branch is not reached.
        if ((flags() & 0x04) != 0)
            send(0xFFFFFFFFu);
        else if ((flags() & 0x08) != 0 && host_call(h, m, kObjectOwner, sent_key) != local)
            send(host_call(h, m, kObjectOwner, sent_key));
        else if ((flags() & 0x02) != 0 && !authority)
            send(0xFFFFFFFFu);
        else if ((flags() & 0x20) != 0 && key_owner(destination + 12) != local)
            send(key_owner(destination + 12));
    }
    // Local delivery is decided separately from sending, so one call can do both. The first
    // matching test queues the copy and returns, which keeps the same copy from entering the queue
    // twice.
    if (!handled && (flags() & 0x01) != 0) {
        queue_locally(m, h, sp, 8, 12, 56, mode, copy, destination);
        return 1;
    }
    // Ownership is looked up here by the key at +12, while the send above used the one at +16.
    if ((flags() & 0x08) != 0 && host_call(h, m, kObjectOwner, rd(m, destination + 12)) == local) {
        queue_locally(m, h, sp, 16, 20, 72, mode, copy, destination);
        return 1;
    }
    if ((flags() & 0x02) != 0 && authority) {
        queue_locally(m, h, sp, 24, 28, 88, mode, copy, destination);
        return 1;
    }
    if ((flags() & 0x20) != 0 && key_owner(destination + 12) == local) {
        queue_locally(m, h, sp, 32, 36, 104, mode, copy, destination);
        return 1;
    }
    // Nobody here takes the copy.
    wr(m, copy + 8, 0);
    // The lock lasts until the return, so it covers both the copy's destructor entry and the free.
    // The queue paths above return earlier because the queue still needs the copy.
    const NetInterruptLock lock(m, h);
    host_call(h, m, virtual_of(m, copy, 8), copy, 0xFFFFFFFFu);
    host_call(h, m, console::kFree, 0, copy, kDroppedCopyTag, 306);
    return 1;
}

std::uint32_t clone_word_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                 std::uint32_t tag, std::uint32_t class_table) {
    // The copy is 40 bytes: the common part up to the flags byte at +32, then one word at +36.
    // clone_header leaves the base class in place, so the real class word is written afterwards.
    const std::uint32_t copy = clone_header(m, h, message, 40, tag, 33);
    if (copy == 0) return 0;
    wr(m, copy, class_table);
    wr(m, copy + 36, rd(m, message + 36));
    return copy;
}

std::uint32_t forward_control_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t wire,
                                      std::uint32_t entry) {
    const Busy busy(m);
    if (!session_running(m)) return 12;
    // The wire carries the object's key at +4 and one word at +8. A key without a NetMap slot is
    // ignored; otherwise the word is passed to the object's class entry, which is 44 for the
    // disable message and 40 for the enable message.
    const std::uint32_t slot = host_call(h, m, kNetMessagesNetMapSlot, rd(m, wire + 4));
    if (slot == 0) return 12;
    const std::uint32_t object = rd(m, slot);
    host_call(h, m, virtual_of(m, object, entry), object, rd(m, wire + 8));
    return 12;
}

std::uint32_t clone_disable_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message) {
    return clone_word_message(m, h, message, 0x4BE5A0, kDisableClass);
}
std::uint32_t destroy_disable_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                      std::uint32_t flags) {
    return destroy_message_as(m, h, message, flags, kDisableClass);
}
std::uint32_t pack_disable_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                   std::uint32_t key, std::uint32_t type_slot, std::uint32_t size,
                                   std::uint32_t buffer) {
    write_message_header(m, h, message, key, size, buffer);
    wr(m, buffer + 8, rd(m, message + 36));
    wr(m, type_slot, rd(m, 0x55D4A0));
    return 12;
}
std::uint32_t receive_disable_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t wire) {
    return forward_control_message(m, h, wire, 44);
}
void send_disable_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                          std::uint32_t key, std::uint32_t broadcast) {
    // The message is built and destroyed by the caller. Here it is only sent, and outside a
    // network game nothing happens.
    if (rd(m, net::kNetworkGame, 1) != 0)
        host_call(h, m, kNetMessagesSendMessage, key, message, 0xFFFFFFFFu, broadcast);
}

std::uint32_t clone_enable_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message) {
    return clone_word_message(m, h, message, 0x4BE5E0, kEnableClass);
}
std::uint32_t destroy_enable_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                     std::uint32_t flags) {
    return destroy_message_as(m, h, message, flags, kEnableClass);
}
std::uint32_t pack_enable_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                  std::uint32_t key, std::uint32_t type_slot, std::uint32_t size,
                                  std::uint32_t buffer) {
    write_message_header(m, h, message, key, size, buffer);
    wr(m, buffer + 8, rd(m, message + 36));
    wr(m, type_slot, rd(m, 0x55D4C0));
    return 12;
}
std::uint32_t receive_enable_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t wire) {
    return forward_control_message(m, h, wire, 40);
}
void send_enable_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                         std::uint32_t key) {
    if (rd(m, net::kNetworkGame, 1) != 0)
        host_call(h, m, kNetMessagesSendMessage, key, message, 0xFFFFFFFFu, 0xFFFFFFFFu);
}

std::uint32_t receive_activation_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t wire,
                                         std::uint32_t sp) {
    const Busy busy(m);
    if (!session_running(m)) return 16;
    std::uint32_t object = 0;
    // An object without a NetMap slot can still be found by its id. That lookup takes the key's
    // address, hence the copy in a slot below sp.
    if (const std::uint32_t slot = host_call(h, m, kNetMessagesNetMapSlot, rd(m, wire + 4));
        slot != 0) {
        object = rd(m, slot);
    } else {
        wr(m, sp - 8, rd(m, wire + 4));
        object = host_call(h, m, kNetMessagesLookupById, sp - 8);
    }
    if (object == 0) return 16;
    const std::uint32_t owner = rd(m, wire + 8);
    // The object's entry 32 runs before the owner is changed.
    host_call(h, m, virtual_of(m, object, 32), object);
    // The owner is read as signed, and a negative value means "leave it": 0xFFFFFFFF still
    // activates the object but keeps its owner, while 2 hands it to client 2 and clears the byte
    // at +20.
    if (sgn(owner) >= 0) {
        host_call(h, m, kSetObjectOwner, rd(m, object + 16), owner);
        wr(m, object + 20, 0, 1);
    }
    return 16;
}

std::uint32_t receive_deactivation_message(LevelLoadMemory& m, LevelLoadHost& h,
                                           std::uint32_t wire) {
    const Busy busy(m);
    if (!session_running(m)) return 8;
    // Unlike activation, this has no lookup by id: an object that is not in the NetMap is left
    // alone.
    if (const std::uint32_t slot = host_call(h, m, kNetMessagesNetMapSlot, rd(m, wire + 4));
        slot != 0) {
        const std::uint32_t object = rd(m, slot);
        host_call(h, m, virtual_of(m, object, 36), object);
    }
    return 8;
}

std::uint32_t clone_play_game_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message) {
    const std::uint32_t copy = clone_header(m, h, message, 36, 0x4BFBE0, 16);
    if (copy != 0) wr(m, copy, kPlayGameClass);
    return copy;
}
std::uint32_t destroy_play_game_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                    std::uint32_t flags) {
    return destroy_message_as(m, h, message, flags, kPlayGameClass);
}
std::uint32_t pack_play_game_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                 std::uint32_t key, std::uint32_t type_slot, std::uint32_t size,
                                 std::uint32_t buffer) {
    // pack makes the same test, but it is needed here as well so that a message that cannot be
    // packed keeps its word +28. That word has to be set before pack writes the header.
    if (size < 8 || buffer == 0) return 0xFFFFFFFFu;
    wr(m, message + 28, 64);
    return pack(m, h, message, key, type_slot, size, buffer, 8, 0x582738, [] {});
}
std::uint32_t receive_play_game_msg(LevelLoadMemory& m) {
    const Busy busy(m);
    if (session_running(m)) wr(m, kPlayGame, 1, 1);
    return 8;
}
void send_play_game(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t sp) {
    // The local flag is set directly, and the message then makes receive_play_game_msg set the
    // same flag on the other consoles.
    wr(m, kPlayGame, 1, 1);
    const std::uint32_t message = sp - 48;
    host_call(h, m, net::kConstructMessage, message, 0x582740);
    wr(m, message, kPlayGameClass);
    host_call(h, m, kNetMessagesSendMessage, 0, message, 0xFFFFFFFFu, 0xFFFFFFFFu);
    wr(m, message, kPlayGameClass);
    host_call(h, m, net::kDestroyMessage, message, 0);
}

std::uint32_t construct_spawn_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                  std::uint32_t source, std::uint32_t sp) {
    host_call(h, m, net::kConstructMessage, message, 0x51F058);
    wr(m, message, kSpawnClass);
    // The source holds three tightly packed rows of 12 bytes from +8. The message holds them in
    // reverse order, 16 bytes apart: row 0 at +80, row 1 at +64, row 2 at +48. For row 2, column
    // 1, source +36 goes to message +52.
    for (std::uint32_t row = 0; row < 3; ++row)
        for (std::uint32_t column = 0; column < 3; ++column)
            wr(m, message + 80 - 16 * row + 4 * column, rd(m, source + 8 + 12 * row + 4 * column));
    wr(m, message + 76, rd(m, sp - 4));
    // This is the fourth word of the row at +48. It is constant, so the packer does not send it.
    wr(m, message + 60, std::bit_cast<std::uint32_t>(1.0f));
    wr(m, message + 92, rd(m, source + 44));
    wr(m, message + 96, rd(m, source + 48));
    return message;
}
std::uint32_t clone_spawn_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message) {
    const std::uint32_t copy = clone_header(m, h, message, 112, 0x4AD520, 34);
    if (copy == 0) return 0;
    wr(m, copy, kSpawnClass);
    // The two ranges cover +48 to +75 and +80 to +99. The word at +76 between them is not copied,
    // and the packer does not send it either.
    copy_words(m, copy, message, 48, 72);
    copy_words(m, copy, message, 80, 96);
    return copy;
}
std::uint32_t destroy_spawn_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                std::uint32_t flags) {
    return destroy_message_as(m, h, message, flags, kSpawnClass);
}
std::uint32_t pack_spawn_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                             std::uint32_t key, std::uint32_t type_slot, std::uint32_t size,
                             std::uint32_t buffer) {
    return pack(m, h, message, key, type_slot, size, buffer, 52, 0x51F060, [&] {
        // This is the inverse of the loop in construct_spawn_msg, so the wire body has the layout
        // that constructor reads as its source. The length adds up as 8 bytes of header, 36 of
        // matrix and 8 for the two last words, 52 in all.
        for (std::uint32_t row = 0; row < 3; ++row)
            for (std::uint32_t column = 0; column < 3; ++column)
                wr(m, buffer + 8 + 12 * row + 4 * column,
                   rd(m, message + 80 - 16 * row + 4 * column));
        wr(m, buffer + 44, rd(m, message + 92));
        wr(m, buffer + 48, rd(m, message + 96));
    });
}
std::uint32_t receive_spawn_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t body,
                                std::uint32_t sp) {
    const Busy busy(m);
    if (!session_running(m)) return 52;
    // The 112-byte message lies from sp - 128 to sp - 17, clear of the key slot at sp - 8.
    const std::uint32_t message = sp - 128;
    host_call(h, m, kConstructSpawn, message, body);
    const std::uint32_t key = rd(m, body + 4);
    // The message is posted only when the key is bound in the NetMap, but it is destroyed on both
    // ways, since it was constructed before the test.
    if (host_call(h, m, kNetMessagesNetMapSlot, key) != 0) {
        wr(m, sp - 8, key);
        const std::uint32_t entry = netmap_entry(m, h, kNetMap, key);
        host_call(h, m, net::kPostToObject, message, rd(m, entry + 4), 0, 0);
    }
    wr(m, message, kSpawnClass);
    host_call(h, m, net::kDestroyMessage, message, 0);
    return 52;
}

std::uint32_t clone_transfer_notice(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message) {
    const std::uint32_t copy = clone_header(m, h, message, 40, 0x49C050, 14);
    if (copy == 0) return 0;
    wr(m, copy, kTransferNoticeClass);
    // The payload is a single byte, so only that byte is copied; the three after it in the 40-byte
    // copy are left unset.
    wr(m, copy + 36, rd(m, message + 36, 1), 1);
    return copy;
}
std::uint32_t destroy_transfer_notice(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                      std::uint32_t flags) {
    return destroy_message_as(m, h, message, flags, kTransferNoticeClass);
}
std::uint32_t clone_transfer_recv_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message) {
    const std::uint32_t copy = clone_header(m, h, message, 40, 0x4C0300, 20);
    if (copy == 0) return 0;
    wr(m, copy, kTransferRecvClass);
    wr(m, copy + 36, rd(m, message + 36));
    return copy;
}
std::uint32_t destroy_transfer_recv_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                        std::uint32_t flags) {
    return destroy_message_as(m, h, message, flags, kTransferRecvClass);
}
std::uint32_t pack_transfer_recv_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                     std::uint32_t key, std::uint32_t type_slot, std::uint32_t size,
                                     std::uint32_t buffer) {
    return pack(m, h, message, key, type_slot, size, buffer, 12, 0x583988,
                [&] { wr(m, buffer + 8, rd(m, message + 36)); });
}
std::uint32_t receive_transfer_recv_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t body,
                                        std::uint32_t sp) {
    const Busy busy(m);
    if (!session_running(m)) return 12;
    // The word is handed over by address, in the way send_takeover_notice gives a key address to
    // kStartTransferDeadline.
    wr(m, sp - 8, rd(m, body + 8));
    host_call(h, m, kCancelTransferDeadline, sp - 8);
    return 12;
}

std::uint32_t clone_object_flag_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message) {
    return clone_object_flag_message(m, h, message, 1);
}
std::uint32_t destroy_object_flag_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                      std::uint32_t flags) {
    return destroy_object_flag_message(m, h, message, flags, 1);
}
std::uint32_t pack_object_flag(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                               std::uint32_t key, std::uint32_t type_slot, std::uint32_t size,
                               std::uint32_t buffer, std::uint32_t flag) {
    return pack(m, h, message, key, type_slot, size, buffer, 20, 0x4F56C8, [&] {
        wr(m, buffer + 8, 0, 1);
        // Only the low byte of the flag counts: 0x100 goes out as 0.
        if ((flag & 0xFF) != 0) wr(m, buffer + 8, flag & 0xFF, 1);
        // The message holds a pointer to the object at +36, which has no meaning on another
        // console, so the object's key from +12 is sent in its place.
        wr(m, buffer + 12, rd(m, rd(m, message + 36) + 12));
    });
}

void send_object_notice(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object,
                        std::uint32_t console, std::uint32_t slot) {
    // The caller lends `slot` as space for the message. It is constructed, sent and destroyed
    // before the return, so nothing in it needs to outlive the call.
    host_call(h, m, net::kConstructMessage, slot, 0x572198);
    wr(m, slot, kNoticeClass);
    host_call(h, m, kSendNotice, slot, rd(m, object + 12), console);
    wr(m, slot, kNoticeClass);
    host_call(h, m, net::kDestroyMessage, slot, 0);
}

// Tests whether the word at +16 of the takeover class table is filled in; the word is read at each
// call and not remembered.
bool takeover_notice_packs(LevelLoadMemory& m) { return rd(m, kTakeoverClass + 16) != 0; }

std::uint32_t pack_takeover_notice(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                   std::uint32_t key, std::uint32_t type_slot, std::uint32_t size,
                                   std::uint32_t buffer) {
    return pack(m, h, message, key, type_slot, size, buffer, 16, 0x582768, [&] {
        wr(m, buffer + 8, rd(m, message + 36));
        // The new owner is a half word in a word of the layout: the upper
        // half goes out as zero, whatever the caller's frame held there.
        wr(m, buffer + 12, rd(m, message + 40, 2));
    });
}

void send_takeover_notice(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object,
                          std::uint32_t owner, std::uint32_t console, std::uint32_t slot) {
    host_call(h, m, net::kConstructMessage, slot, 0x582770);
    wr(m, slot, kTakeoverClass);
    // The fields match pack_takeover_notice: the object's key at +36 and the new owner in the half
    // word at +40. Owner 0x00010002 is stored as 2, and the bytes from +42 on stay as the slot
    // held them, which is why the packer reads only two.
    wr(m, slot + 36, rd(m, object + 12));
    wr(m, slot + 28, 64);
    wr(m, slot + 40, owner & 0xFFFF, 2);
    host_call(h, m, kNetMessagesSendMessage, rd(m, object + 12), slot, 0, console);
    // The deadline starts after the notice has been handed to the send routine, and it is keyed by
    // the address of the object's own key rather than by anything in the temporary message.
    host_call(h, m, kStartTransferDeadline, object + 12);
    wr(m, slot, kTakeoverClass);
    host_call(h, m, net::kDestroyMessage, slot, 0);
}

}  // namespace tovik::lan
