#pragma once
// The mission time as the objectives pages show it.

#include <cstdint>
#include <string>

namespace tovik::gui {

// "%.2d:%.2d" of whole minutes and the seconds left over: 75 gives "01:15",
// 6000 gives "100:00".
std::string format_mission_time(std::int32_t seconds);

}  // namespace tovik::gui
