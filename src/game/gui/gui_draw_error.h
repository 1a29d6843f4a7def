#pragma once
// The one error of the GUI drawing: a console routine or case it has no
// native drawing for.

#include <cstdint>
#include <string>

namespace tovik {

// Raises "gui draw: unhosted <what> (<address as eight hex digits>)".
[[noreturn]] void throw_gui_draw_unhosted(std::uint32_t address, const std::string& what);

}  // namespace tovik
