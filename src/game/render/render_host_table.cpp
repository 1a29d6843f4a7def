/*
 * Pairs each console address with a lambda that unpacks raw argument words and calls the native
 * routine, with memory before host. The lookup, the list and the dispatcher all read the one
 * array, so a routine added there is served by all three.
 */
#include "render_host_table.h"

#include "render_addresses.h"
#include "renderer_init.h"

namespace tovik::render {

namespace {

using Args = std::span<const std::uint32_t>;

constexpr HostRoutine kRoutines[] = {
    {kInitRenderer, 8, "renderer initialisation",
     [](LevelLoadHost& h, LevelLoadMemory& m, Args a, std::uint32_t) {
         // Argument words arrive unsigned, and recasting them lets 0xFFFFFFFF reach init_renderer
         // as the -1 that picks a default capacity or slot count. The object address and the flags
         // stay unsigned.
         init_renderer(m, h, a[0], static_cast<std::int32_t>(a[1]), static_cast<std::int32_t>(a[2]),
                       static_cast<std::int32_t>(a[3]), static_cast<std::int32_t>(a[4]), a[5],
                       static_cast<std::int32_t>(a[6]), static_cast<std::int32_t>(a[7]));
         return 0u;
     }},
    {kVideoFrame, 1, "video frame",
     [](LevelLoadHost& h, LevelLoadMemory& m, Args a, std::uint32_t) {
         video_frame(m, h, a[0]);
         return 0u;
     }},
    {kPumpDeferredFrees, 0, "deferred-free pump",
     [](LevelLoadHost& h, LevelLoadMemory& m, Args, std::uint32_t) {
         pump_deferred_frees(m, h);
         return 0u;
     }},
};

}  // namespace

bool serves_render_routine(std::uint32_t address) {
    return find_host_routine(kRoutines, address) != nullptr;
}

std::span<const HostRoutine> render_host_routines() {
    return kRoutines;
}

std::uint32_t dispatch_render_routine(LevelLoadHost& host, LevelLoadMemory& memory,
                                      std::uint32_t address, std::span<const std::uint32_t> args) {
    return run_host_routine(kRoutines, kRenderHostLabel, host, memory, address, args, 0);
}

}  // namespace tovik::render
