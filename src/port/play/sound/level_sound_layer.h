#pragma once
// The level's sound layer, built with the mission scripts: the sound host on
// the level disc and the game sound manager (one stack with the sound
// owners' lookups and the play session's sound requests), the level's banks
// and sample archives, the sound objects of the population's SND records,
// the optional WAV capture of --audio-wav and the real-time output of
// --audio-out or --test-audio-device, and the frame's sound step over them.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "game_sound_host.h"
#include "level_actor_sound_hooks.h"
#include "npc_roster.h"
#include "population.h"
#include "sound_mixer.h"
#include "sound_objects.h"
#include "sound_owners.h"
#include "volume_state.h"

namespace tovik {
struct DiscImage;
struct PlayerCamera;
class ActorWorld;
class HudObject;
class MissionScriptHost;
class NiEventWorld;
class WavWriter;
namespace audio {
class Device;
}
}  // namespace tovik

namespace tovik::play {

struct PlayOptions;
struct FrameLoop;
class SimulationScriptWorld;
class PlayHosts;
class PlaySoundFrame;
class PlaySoundOutput;
struct PlaySoundWorld;
struct SoundOwnerWorld;

struct LevelSoundLayer {
    LevelSoundLayer() = default;
    LevelSoundLayer(const LevelSoundLayer&) = delete;
    LevelSoundLayer& operator=(const LevelSoundLayer&) = delete;
    // Takes the manager off the mission script host and the session's slot,
    // which outlive it.
    ~LevelSoundLayer();

    audio::Mixer mixer;
    std::uint32_t player_key = 0;
    std::unique_ptr<SoundOwnerWorld> owners;
    std::unique_ptr<PlaySoundWorld> world;
    // The play session's frame counter as the sound lines print it.
    std::int32_t frame = 0;
    std::unique_ptr<PlayHosts> hosts;
    std::unique_ptr<SoundGOBJ> sound_objects;
    std::unique_ptr<WavWriter> capture;
    std::unique_ptr<audio::Device> device;
    std::unique_ptr<PlaySoundOutput> output;
    std::unique_ptr<PlaySoundFrame> step;
    // What every actor's sound hooks reach; emptied when the layer goes.
    std::shared_ptr<ActorSoundHookServices> actor_hooks;

    MissionScriptHost* scripts = nullptr;
    GameSoundManager** manager_slot = nullptr;
    // The script world whose Trigger and KillSnd reach the sound objects.
    SimulationScriptWorld* script_world = nullptr;
    // The player camera a positioned sound is heard from (004ffc14); null
    // until the camera is built after the layer.
    const PlayerCamera* camera = nullptr;
};

// The camera of a positioned sound: the player camera's position and the
// word after it (its view heading); before the camera exists it raises
// "gameSound: the camera object 004ffc14 was read before the player camera
// exists".
GameSoundCamera sound_camera(const PlayerCamera* camera);

// The sound host's quip subtitle without the in-game GUI: the HUD records
// the subtitle as its GUI call and one line says whether it took it.
std::function<void(const std::string&)> plain_quip_subtitle(HudObject& hud, std::ostream& out);

struct SoundLayerInputs {
    DiscImage& disc;
    const PlayOptions& options;
    const Population& population;
    const std::vector<tovik::NpcRosterEntry>& roster;
    ActorWorld& actors;
    std::uint64_t player = 0;
    // Null in tests of the layer alone.
    MissionScriptHost* scripts = nullptr;
    NiEventWorld* ni_world = nullptr;
    // The session's manager slot that the NI event objects read; filled here.
    GameSoundManager** manager_slot = nullptr;
    // The actors present now (the player first); each gets the actor hooks.
    std::vector<std::uint64_t> actors_at_setup;
    // The surface effects' services (empty without the particle state).
    ActorEventServices effects;
    // The NPCs present now by their object keys, the sound owners' actor
    // table after the player (an NPC's fire sound is owned by its key).
    std::vector<ActorTableEntry> npc_actors{};
    // The front end's sound volumes when a front end ran: the level's host
    // starts from them.
    const snd743::VolumeState* frontend_sound = nullptr;
    // The level's HUD object: a quip with its subtitle flag shows its
    // subtitle there. Null: no HUD, the quips play without.
    HudObject* hud = nullptr;
};

// Builds the layer with its lines on `out`: "gameSound: no roster entry for
// the player" without the player's roster entry, "gameSound: the level load
// 001c98d0 failed" when the level's banks or archives do not load.
std::unique_ptr<LevelSoundLayer> set_up_level_sound_layer(const SoundLayerInputs& inputs,
                                                          std::ostream& out);

// An actor that joins the level later (a generator's spawn) owns its sounds
// by its object key from now on.
void add_sound_owner_actor(LevelSoundLayer& layer, std::uint32_t key, std::uint64_t actor);

// A script tank's turret sound on its yaw NIE, started or stopped through
// the layer's sound requests; empty when the layer has no host set.
std::function<void(std::uint32_t nie, bool on)> level_turret_sound(LevelSoundLayer& layer);

// Makes the layer's sound step the frame's: each displayed frame renders the
// time of its world steps (the level's fixed step each) after the manager's
// messages are delivered, numbered by the loop's frame counter.
void attach_level_sound(LevelSoundLayer& layer, FrameLoop& loop);

// "SND: sound objects (00212ee0): N records, A autostart (+1f1,
// zone-driven), O own their sound (+1f2, positional)".
std::string sound_objects_line(const std::vector<tovik::PopulationSoundObject>& records);

}  // namespace tovik::play
