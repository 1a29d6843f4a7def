#pragma once
// The console's cNetBackpackMsg as the combat session sends and receives
// it. In a LAN game every peer keeps its own copy of each backpack and one
// peer, the holder (object word +776), may take from it: a body backpack is
// announced with its contents (type 0), a destroyed held one tells the
// others (1), a peer asks the holder (2), the holder hands it over with the
// contents (3) and tells everyone (4), or answers that it is in use (5).
// The wire encoding belongs to the LAN core; these are the six fields.
//
// Error texts (std::runtime_error, "Combat play: " prefix):
//   "00281680: a cNetBackpackMsg type <type> without its packed contents"
//   "00281680: trailing bytes after the packed backpack contents"
// and the contents reader's own "Weapon backpack: 002536d0: ..." refusals.

#include <cstdint>
#include <vector>

#include "weapon_backpack.h"

namespace tovik {

inline constexpr std::uint16_t kBackpackMessageEveryPeer = 0xFFFF;
inline constexpr std::uint8_t kBackpackMessageNoOwner = 0xFF;

struct BackpackMessage {
    std::uint8_t type = 0;     // 0..5
    std::uint8_t owner = 0;    // a client index; 0xFF none
    std::uint32_t backpack = 0;  // the backpack's world object ID (+12)
    std::uint32_t target = 0;    // type 0: the LAN key of the owner actor; else the backpack's ID
    std::uint16_t destination = kBackpackMessageEveryPeer;  // only when sending
    std::vector<std::uint8_t> contents;  // types 0 and 3 only
    friend bool operator==(const BackpackMessage&, const BackpackMessage&) = default;
};

// A received owner byte as a holder word: read as a signed byte, so 0xFF is -1.
std::uint32_t backpack_holder_word(std::uint8_t owner);

// The checks of a received message's contents alone: present, well formed
// and without bytes left over.
void check_backpack_message(std::uint8_t type, const std::vector<std::uint8_t>& contents);

// Reads a received message's contents into the backpack the operations work
// on. The whole stream and its length are checked before anything is
// stored, so a refused message, trailing bytes included, changes nothing.
// The caller applies the backpack events the reading appends.
void receive_backpack_message(WeaponBackpackOps& ops, std::uint8_t type,
                              const std::vector<std::uint8_t>& contents);

}  // namespace tovik
