#include "lan_game_transport.h"

namespace tovik::lan {

// Defined here so the interface's type information lives in one object file.
LanGameTransport::~LanGameTransport() = default;

}  // namespace tovik::lan
