#pragma once
// The renderer's host table: the console routines this area runs natively,
// by console address (the renderer initialisation, the video frame and the
// deferred-free pump). The play session's router holds it; an address the
// table does not hold is "Render: unhosted ZH service at ........".

#include <cstdint>
#include <span>

#include "host_table.h"

namespace tovik::render {

inline constexpr const char* kRenderHostLabel = "Render";

bool serves_render_routine(std::uint32_t address);
std::span<const HostRoutine> render_host_routines();

// Every routine answers 0; a wrong argument count is std::invalid_argument.
std::uint32_t dispatch_render_routine(LevelLoadHost& host, LevelLoadMemory& memory,
                                      std::uint32_t address, std::span<const std::uint32_t> args);

}  // namespace tovik::render
