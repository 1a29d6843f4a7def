/*
 * Manages the life of a networked object's owned parts and passes its health between consoles. The
 * object holds a transform component, a block and a controller, and byte +72 records whether the
 * component must be freed with it. A health change is stored locally as a float, then travels as
 * an integer in a message that is built in the caller's frame, posted and destroyed at once. On
 * the receiving side the same value is applied with the quiet argument set, which ends the
 * exchange there.
 */
#include "net_game_object.h"

#include "message_class_support.h"
#include "message_list.h"

#include <bit>

namespace tovik::lan {

using namespace console_words;

namespace {

constexpr std::uint32_t kObjectTag = 0x4BD228;
constexpr std::uint32_t kHealthType = 0x582750;
constexpr std::uint32_t kTransformNodeInit = 0x36FCF0;
constexpr std::uint32_t kQueuedOwnerDestroy = 0x3CAD70;
constexpr std::uint32_t kNetGameObjectLookupById = 0x40C540;
constexpr std::uint32_t kSetObjectHealth = 0x3CC990;

// Destroys and releases the component the object owns.
void release_component(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t component) {
    // The lock spans both the component's own destructor entry and the free. The destructor has to
    // come first, because it is reached through the class word inside the block that is freed
    // next.
    const NetInterruptLock lock(m, h);
    host_call(h, m, virtual_of(m, component, 8), component, 0xFFFFFFFFu);
    host_call(h, m, console::kFree, 0, component, kObjectTag, 372);
}

}  // namespace

std::uint32_t construct_net_game_object(LevelLoadMemory& m, std::uint32_t object,
                                        std::uint32_t key_address, std::uint32_t kind,
                                        std::uint32_t word_address) {
    queued_owner_init(m, object, key_address);
    // The class word follows queued_owner_init, so that later calls through the class table reach
    // this class's entries.
    wr(m, object, kNetGameObjectClass);
    wr(m, object + 44, 1, 1);
    for (std::uint32_t offset = 45; offset <= 47; ++offset) wr(m, object + offset, 0, 1);
    wr(m, object + 48, 0xFFFFFFFFu);
    wr(m, object + 56, 128);
    wr(m, object + 60, 0);
    wr(m, object + 64, 0);
    wr(m, object + 68, 0);
    wr(m, object + 72, 0, 1);
    wr(m, object + 73, kind & 0xFF, 1);
    wr(m, object + 76, rd(m, word_address));
    for (std::uint32_t offset = 80; offset <= 92; offset += 4) wr(m, object + offset, 0);
    // The key is read back from +12, so this copy depends on queued_owner_init having run with
    // key_address.
    wr(m, object + 16, rd(m, object + 12));
    return object;
}

std::uint32_t destroy_net_game_object(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object,
                                      std::uint32_t flags) {
    if (object == 0) return 0;
    wr(m, object, kNetGameObjectClass);
    // Byte +72 separates an owned component from a borrowed one: both lose the pointer at +80, but
    // only the owned one is destroyed and freed.
    if (const std::uint32_t component = rd(m, object + 80); component != 0) {
        if (rd(m, object + 72, 1) != 0) {
            release_component(m, h, component);
            wr(m, object + 72, 0, 1);
        }
        wr(m, object + 80, 0);
    }
    if (const std::uint32_t controller = rd(m, object + 88); controller != 0) {
        host_call(h, m, virtual_of(m, controller, 140), controller, 0);
        wr(m, object + 88, 0);
    }
    if (const std::uint32_t block = rd(m, object + 84); block != 0) {
        const NetInterruptLock lock(m, h);
        host_call(h, m, console::kFree, 0, block, kObjectTag, 528);
        wr(m, object + 84, 0);
    }
    // The owner base goes last, after the parts in the derived fields have been released. It gets
    // flags 0, and the object's own memory is released below if the caller's flags ask for it.
    host_call(h, m, kQueuedOwnerDestroy, object, 0);
    if (delete_flags_release(flags)) host_call(h, m, console::kOperatorDelete, object);
    return object;
}

void set_object_transform(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object,
                          std::uint32_t matrix, std::uint32_t mode) {
    const std::uint32_t component = rd(m, object + 80);
    if (component == 0) {
        std::uint32_t block = 0;
        {
            const NetInterruptLock lock(m, h);
            block = host_call(h, m, console::kAllocate, 0, mode != 0 ? 192 : 96, kObjectTag,
                              mode != 0 ? 337 : 339);
        }
        // Without memory the object is left as it was: no component and byte +72 unchanged, so a
        // later call can try again.
        if (block == 0) return;
        std::uint32_t made = block;
        if (mode != 0) {
            made = host_call(h, m, kTransformNodeInit, block, matrix);
        } else {
            wr(m, block, kTransformComponentClass);
            // Offsets 0 to 60 inclusive are sixteen words, the full 64-byte matrix, which lands at
            // +16 to +79 just before the byte at +80.
            copy_words(m, block + 16, matrix, 0, 60);
            wr(m, block + 80, 1, 1);
        }
        wr(m, object + 80, made);
        wr(m, object + 72, 1, 1);
        return;
    }
    // With mode 0 an existing component takes the matrix without being asked. With another mode
    // its entry 68 must first answer nonzero; otherwise the component is replaced.
    if (mode == 0 || host_call(h, m, virtual_of(m, component, 68), component) != 0) {
        host_call(h, m, virtual_of(m, component, 12), component, matrix);
        return;
    }
    if (rd(m, object + 72, 1) != 0) {
        release_component(m, h, component);
        wr(m, object + 72, 0, 1);
    }
    // The pointer is cleared before entry 144 runs, so that entry finds an object without a
    // component and cannot reach the one just freed.
    wr(m, object + 80, 0);
    host_call(h, m, virtual_of(m, object, 144), object, matrix, mode);
}

std::uint32_t controller_query(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object) {
    const std::uint32_t controller = rd(m, object + 88);
    if (controller == 0) return 0xFFFFFFFFu;
    return host_call(h, m, virtual_of(m, controller, 104), controller);
}

void set_object_health(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object,
                       std::uint32_t health, std::uint32_t quiet, std::uint32_t frame) {
    // The health is read as signed before the conversion: 75 becomes 75.0f and 0xFFFFFFFF becomes
    // -1.0f.
    wr(m, object + 64,
       std::bit_cast<std::uint32_t>(static_cast<float>(static_cast<std::int32_t>(health))));
    if (rd(m, net::kNetworkGame, 1) == 0 || quiet != 0) return;
    // The message takes 48 bytes, its last word being at +44, so it ends exactly at the caller's
    // frame.
    const std::uint32_t message = frame - 48;
    construct_message(m, h, message, kHealthType);
    wr(m, message + 36, 0, 1);
    wr(m, message, kHealthMsgClass);
    wr(m, message + 40, rd(m, object + 12));
    wr(m, message + 32, 4, 1);  // every peer
    wr(m, message + 44, health);
    host_call(h, m, net::kPostMessage, message, object, 0);
    // The class word is written again before the destructor runs, the same convention that
    // destroy_message_as serves for the heap copies.
    wr(m, message, kHealthMsgClass);
    destroy_message(m, h, message, 0);
}

std::uint32_t clone_health_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message) {
    const std::uint32_t copy = clone_header(m, h, message, 48, 0x4BFC10, 26);
    if (copy == 0) return 0;
    wr(m, copy, kHealthMsgClass);
    wr(m, copy + 36, rd(m, message + 36, 1), 1);
    copy_words(m, copy, message, 40, 44);
    return copy;
}
std::uint32_t destroy_health_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                 std::uint32_t flags) {
    return destroy_message_as(m, h, message, flags, kHealthMsgClass);
}
std::uint32_t pack_health_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                              std::uint32_t key, std::uint32_t type_slot, std::uint32_t size,
                              std::uint32_t buffer) {
    return pack(m, h, message, key, type_slot, size, buffer, 20, 0x582748, [&] {
        wr(m, buffer + 8, rd(m, message + 36, 1), 1);
        wr(m, buffer + 12, rd(m, message + 40));
        wr(m, buffer + 16, rd(m, message + 44));
    });
}
std::uint32_t receive_health_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t wire,
                                 std::uint32_t frame) {
    const Busy busy(m);
    if (!session_running(m) || rd(m, wire + 8, 1) != 0) return 20;
    // The lookup takes the address of a key, so the key is copied from the wire into a slot below
    // the frame. An unknown key leaves everything unchanged.
    wr(m, frame - 8, rd(m, wire + 12));
    if (const std::uint32_t object = host_call(h, m, kNetGameObjectLookupById, frame - 8);
        object != 0)
        host_call(h, m, kSetObjectHealth, object, rd(m, wire + 16), 1);
    // The wire length is returned even when the message was ignored, as on the early way out
    // above.
    return 20;
}

}  // namespace tovik::lan
