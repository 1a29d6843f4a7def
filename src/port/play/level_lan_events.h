#pragma once
// What another console's kill, shatter and announcement need of a LAN
// level: the network event step's kill statistics through the combat
// session, its glass objects (the level's placed objects, by ID) and its
// shatter through the level's scripted-effects shatter; and, the other way,
// a window the scripts shatter here announced to every client. Each binding
// is taken back when its record goes, before the services it names.

#include <iosfwd>
#include <memory>

namespace tovik {
class CombatPlaySession;
struct Population;
}  // namespace tovik

namespace tovik::lan {
class LanNetCore;
}  // namespace tovik::lan

namespace tovik::play {

struct LevelShatter;
struct NetworkEventStep;
class SimulationScriptWorld;

struct LevelLanEventServices {
    // The level's placed objects: a received shatter finds its glass here.
    // Null: the level places none, so no received shatter finds its glass.
    const Population* population = nullptr;
    // The level's combat (--combat); null: another console's kill of an NPC
    // here stops the frame with the sentence naming --combat.
    CombatPlaySession* combat = nullptr;
    // The level's shatter; null (the level has no script world): another
    // console's shatter of glass here stops the frame naming the shatter.
    LevelShatter* shatter = nullptr;
};

// The step's three bindings over the services, which must outlive the
// record; the record takes them off the step when it goes.
class LevelLanEventBinding {
public:
    LevelLanEventBinding(NetworkEventStep& step, const LevelLanEventServices& services);
    ~LevelLanEventBinding();
    LevelLanEventBinding(const LevelLanEventBinding&) = delete;
    LevelLanEventBinding& operator=(const LevelLanEventBinding&) = delete;

private:
    NetworkEventStep& step_;
};

// After game::Shatter broke a glass object here, the cNetShatterMsg to
// every client: the destroyer is the local player's key when the other
// object is the player, else the other object's ID. The core and `out` must
// outlive the record, which takes the handler off the script world.
class LanShatterAnnouncement {
public:
    LanShatterAnnouncement(SimulationScriptWorld& world, lan::LanNetCore& core, std::ostream& out);
    ~LanShatterAnnouncement();
    LanShatterAnnouncement(const LanShatterAnnouncement&) = delete;
    LanShatterAnnouncement& operator=(const LanShatterAnnouncement&) = delete;

private:
    SimulationScriptWorld& world_;
};

}  // namespace tovik::play
