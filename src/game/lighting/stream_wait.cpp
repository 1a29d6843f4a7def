/*
 * Counts what a character model still waits for, and runs one guarded nested GUI frame; the two
 * jobs share no state. The wait check adds up the stream status, unresolved part entries and
 * pending textures, stores the count in the table and signals completion at zero. It is meant to
 * be called repeatedly, since entries resolved in one call are skipped in the next.
 */
#include "stream_wait.h"

#include <stdexcept>
#include <string>

#include "host_slot.h"

namespace tovik {

std::uint8_t stream_wait_pending(PartStreamTable& table, const StreamWaitHost& host) {
    if (!host.status || !host.resolve || !host.texture_pending || !host.complete) {
        throw std::runtime_error("00389a50: the stream-wait host is incomplete");
    }
    if (table.part_count > PartStreamTable::kParts) {
        throw std::runtime_error("00389a50: +23c0 past the 32 part entries");
    }
    // A byte is enough: one for the status, 64 part entries and 64 textures make at most 129.
    std::uint8_t pending = 0;
    const StreamWaitStatus status =
        host_slot(host.status, "StreamWaitHost", "status", 0x00389a50)();
    if (status.busy != 0 && status.done == 0) ++pending;
    const auto& resolve = host_slot(host.resolve, "StreamWaitHost", "resolve", 0x00389a50);
    for (std::int32_t set = 0; set < 2; ++set) {
        for (std::size_t j = 0; j < table.part_count; ++j) {
            PartStreamEntry& entry = table.entries[static_cast<std::size_t>(set)][j];
            if (entry.resolved != 0 || entry.request == 0) continue;
            // Copied out because storing the result overwrites the entry, and the same request is
            // then resolved for the other set.
            const std::uint16_t request = entry.request;
            const PartStreamEntry result = resolve(request, set);
            if (result.resolved == 0) {
                ++pending;
                continue;
            }
            entry = result;
            table.entries[static_cast<std::size_t>(1 - set)][j] = resolve(request, 1 - set);
        }
    }
    const auto& texture_pending =
        host_slot(host.texture_pending, "StreamWaitHost", "texture_pending", 0x00389a50);
    for (std::size_t j = 0; j < table.part_count; ++j) {
        for (const std::int16_t handle : {table.first_textures[j], table.second_textures[j]}) {
            if (handle < 0) {
                throw std::runtime_error("00389a50: negative texture handle " +
                                         std::to_string(handle));
            }
            if (texture_pending(handle)) ++pending;
        }
    }
    // Stored before `complete` runs, so a callback that looks at the table finds the wait already
    // over.
    table.pending = pending;
    if (pending == 0) {
        table.waiting = 0;
        host_slot(host.complete, "StreamWaitHost", "complete", 0x00389a50)();
    }
    return pending;
}

std::int32_t run_nested_gui_frame(std::uint8_t& busy, NestedGuiState& state,
                                  const NestedFrameHost& host, std::int32_t argument) {
    if (busy != 0) return 0;
    busy = 1;
    // Tested before the run bytes, so a suppressed GUI answers 1 even when neither screen runs.
    if (state.suppressed != 0) {
        busy = 0;
        return 1;
    }
    if (state.run_a == 0 && state.run_b == 0) {
        busy = 0;
        return 2;
    }
    if (!host.run_frame || !host.after_frame) {
        // The clearing object below does not exist yet, so this path must drop the guard itself.
        busy = 0;
        throw std::runtime_error(
            "002cc260: the app's GUI runs (+28 / +2d) but the nested frame is not hosted");
    }
    // A frame that raises leaves the guard up no more than a returning one.
    struct ClearBusy {
        std::uint8_t& busy;
        ~ClearBusy() { busy = 0; }
    } clear{busy};
    host_slot(host.run_frame, "NestedFrameHost", "run_frame", 0x002cc260)(state, host, argument);
    host_slot(host.after_frame, "NestedFrameHost", "after_frame", 0x002cc260)();
    return 3;
}

}  // namespace tovik
