#pragma once
// The CPU partner of one level pass and its settings, settled once from the
// command line over the settings file (or the front end's settings), so the
// level's co-op set-up reads the same values the pass announced.

#include <cstdint>

#include "partner_loadout_mode.h"

namespace tovik::play {

struct PassPartner {
    bool on = false;
    bool from_settings = false;
    bool friendly_fire = false;
    PartnerLoadoutMode loadout = PartnerLoadoutMode::automatic;
    bool pickups = true;
    std::int32_t partners = 1;
};

}  // namespace tovik::play
