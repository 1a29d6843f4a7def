#pragma once
// Small answers the play session gives other services of a level: whether
// this console has authority over the level's objects (the object world and
// the NI event world ask before they act for everyone).

#include <functional>

namespace tovik {
class LevelLoadMemory;
}

namespace tovik::play {

// True unless a LAN core exists (its memory image given) and this console
// does not host the network session (byte 005721c0 clear).
std::function<bool()> object_authority_query(LevelLoadMemory* lan_memory);

}  // namespace tovik::play
