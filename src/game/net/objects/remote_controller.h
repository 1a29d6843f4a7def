#pragma once
// The remote human controller (class 0x4DE530 on the scaled network
// component): drives a character that another console steers from its
// remote state record (+68; its weapon sub-record at +72; the character at
// +76) by posting character action messages to the character. Also the
// periodic heading update of a networked player record and the sending of
// a character to a newly joined client.

#include <cstdint>
#include <functional>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

inline constexpr std::uint32_t kRemoteControllerClass = 0x4DE530;

std::uint32_t remote_controller_init(LevelLoadMemory& memory, LevelLoadHost& host,
                                     std::uint32_t controller, std::uint32_t record,
                                     std::uint32_t character);
std::uint32_t remote_controller_destroy(LevelLoadMemory& memory, LevelLoadHost& host,
                                        std::uint32_t controller, std::uint32_t flags);
std::uint32_t remote_owner_index(LevelLoadMemory& memory, LevelLoadHost& host,
                                 std::uint32_t controller);
// `select_weapon` (inventory record, wanted item) replaces the console's
// item selection; `after_weapon` runs once after it. Either may be empty.
void remote_controller_update(
    LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t controller, std::uint32_t sp,
    const std::function<void(std::uint32_t, std::uint32_t)>& select_weapon,
    const std::function<void()>& after_weapon);
void remote_controller_aim(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t controller,
                           std::uint32_t target, std::uint32_t sp);
void remote_controller_repeat_send(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t controller, std::uint32_t sp);
void update_player_heading(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t player,
                           std::uint32_t word, std::uint32_t sp);
// Sends a present character to a client: the compact appearance while its
// controller says it is steered from here, else the named character. 1.
std::uint32_t send_character_to_client(LevelLoadMemory& memory, LevelLoadHost& host,
                                       std::uint32_t character, std::uint32_t slot,
                                       std::uint32_t sp);
// The console's float-to-word conversion of a send: truncation, and
// "cvt.w.s of a value outside the word range" from 2^31 in magnitude or
// for a NaN.
std::int32_t convert_word_checked(float value);

}  // namespace tovik::lan
