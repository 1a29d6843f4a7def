#pragma once
// The network hooks a LAN level gives its core for its NPCs, sound and
// objects, installed in one step once the level's combat is set up and
// taken off the core when the level goes (the core outlives the level: the
// next network level starts on it).

#include <memory>

namespace tovik {
class FrontendSession;
class WeaponDatabase;
}  // namespace tovik

namespace tovik::lan {
class LanNetCore;
}

namespace tovik::play {

// What the hooks read; each outlives the level's hooks.
struct LanNpcHookSources {
    // The level's weapon database; null when the level loaded none.
    const WeaponDatabase* weapons = nullptr;
    // The front end the level was started from; null without one.
    FrontendSession* frontend = nullptr;
};

// Installs the hooks on construction and takes them off on destruction.
class LanNpcHooks {
public:
    LanNpcHooks(lan::LanNetCore& core, const LanNpcHookSources& sources);
    ~LanNpcHooks();
    LanNpcHooks(const LanNpcHooks&) = delete;
    LanNpcHooks& operator=(const LanNpcHooks&) = delete;

private:
    lan::LanNetCore& core_;
};

}  // namespace tovik::play
