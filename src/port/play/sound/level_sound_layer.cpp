/*
 * Builds a level's sound stack and links it to the rest of the level. Set-up fills the owner
 * lookups and makes the hosts, loads the level's sounds, builds the sound objects and opens the
 * outputs; it then installs the actor hooks and publishes the manager to the script host and the
 * session's slot. Many callbacks capture raw pointers or references to the layer, the actor world
 * or the output stream, so these must live as long as the callbacks are used. The frame loop later
 * drives the layer's step, and the destructor clears the links that objects outside the layer
 * still hold.
 */
#include "level_sound_layer.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "actor_animation_receivers.h"
#include "actor_world.h"
#include "audio_device.h"
#include "audio_test_events.h"
#include "hud_object.h"
#include "level_frame_loop.h"
#include "level_mission_effects.h"
#include "mission_script_host.h"
#include "ni_event_world.h"
#include "play_hosts.h"
#include "play_options.h"
#include "play_sound_frame.h"
#include "play_sound_requests.h"
#include "player_camera.h"
#include "simulation_script_world.h"
#include "solo_actor_simulation.h"
#include "sound_descriptors.h"
#include "sound_owners.h"
#include "wav_writer.h"

namespace tovik::play {
namespace {

[[noreturn]] void sound_layer_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// What the sound owners' lookups read of the level: the player's actor, the
// population's objects, the sound objects and the NI event objects.
void fill_sound_owner_world(LevelSoundLayer& layer, const SoundLayerInputs& inputs) {
    SoundOwnerWorld& owners = *layer.owners;
    owners.player_key = layer.player_key;
    // The assignment replaces the whole table, so this must come before the NPC insert below;
    // actors that join later are appended by add_sound_owner_actor.
    owners.actor_table = {{true, layer.player_key, inputs.player}};
    owners.actor_table.insert(owners.actor_table.end(), inputs.npc_actors.begin(),
                              inputs.npc_actors.end());
    ActorWorld& actors = inputs.actors;
    // The lookups hold the actor world by reference and ask it on every call, so an owner's
    // position and life state are those of the moment, not of set-up.
    owners.actor_deleted = [&actors](std::uint64_t actor) { return actors.deleted(actor); };
    owners.actor = [&actors](std::uint64_t index) {
        const SoloActorSimulation& actor = actors.actor(index);
        SoundOwnerActor view;
        view.root = actor.root();
        view.has_published_position = true;
        view.position = actor.position();
        view.current_position = actor.current_position();
        view.life_state = actor.life_state();
        return view;
    };
    // Unlike the actors, the population is copied once, with a fourth component of 1 added to the
    // position: (2, 3, 4) is kept as (2, 3, 4, 1). The object map below is built from this list
    // and needs the loop to have finished.
    for (const PopulationObject& object : inputs.population.objects) {
        owners.population.push_back(
            {object.id,
             object.model,
             object.kind,
             {object.position.x, object.position.y, object.position.z, 1.0f}});
    }
    owners.object_map = build_sound_object_map(owners.population);
    for (const tovik::PopulationSoundObject& record : inputs.population.sound_objects)
        owners.sound_object_keys.insert(record.id);
    for (const PopulationFireZone& zone : inputs.population.fire_zones)
        owners.fire_zone_keys.insert(zone.id);
    // The sound objects are built after these lookups, so the layer is captured and its
    // sound_objects pointer is read at each call. Until they exist, and for a key they do not
    // contain, the answer is a default SoundObjectOwner.
    LevelSoundLayer* held = &layer;
    owners.sound_object = [held](std::uint32_t key) {
        SoundObjectOwner owner;
        if (held->sound_objects == nullptr || !held->sound_objects->contains(key)) return owner;
        const SoundGOBJState& state = held->sound_objects->state(key);
        owner.enabled = state.enabled ? 1 : 0;
        owner.present = state.present ? 1 : 0;
        const tovik::PopulationSoundObject& record = held->sound_objects->record(key);
        owner.translation = {record.position.x, record.position.y, record.position.z, 1.0f};
        return owner;
    };
    // Both branches set all four event lookups, because calling an empty std::function throws; a
    // caller can use them without knowing whether the level has NI event objects.
    if (NiEventWorld* ni = inputs.ni_world) {
        owners.event_contains = [ni](std::uint32_t key) { return ni->contains(key); };
        owners.event_collidable = [ni](std::uint32_t key) { return ni->collidable(key); };
        owners.event_present = [ni](std::uint32_t key) {
            return static_cast<std::uint8_t>(ni->present(key) ? 1 : 0);
        };
        owners.event_node_position = [ni](std::uint32_t key) { return ni->node_position(key); };
    } else {
        // A level without NI event objects owns no sound by them.
        owners.event_contains = [](std::uint32_t) { return false; };
        owners.event_collidable = [](std::uint32_t) { return false; };
        owners.event_present = [](std::uint32_t) { return std::uint8_t{0}; };
        owners.event_node_position = [](std::uint32_t) { return std::array<float, 4>{}; };
    }
}

// The sound objects of the SND records: their sounds play and stop through
// the play session's requests, their scripts bind through the host.
// The request's word is its bank; a hit or death sound names its static
// descriptor instead, whose bank it plays in (an unknown one is refused by
// the descriptor lookup rather than dropped by the manager).
std::int32_t animation_sound_bank(std::uint32_t word) {
    if (word < GameSoundManager::kKindCount) return static_cast<std::int32_t>(word);
    return static_cast<std::int32_t>(find_static_sound_descriptor(word).kind);
}

// The animation's request as the level's sound requests take it: a kind-1
// request stops its sound, the record's bytes up to the first zero are the
// name (all 16 without one, which the manager refuses).
PlaySoundRequest animation_sound_request(const ActorAnimationSoundRequest& request) {
    PlaySoundRequest sound;
    sound.stop = request.kind == 1 ? 1 : 0;
    sound.kind = animation_sound_bank(request.word);
    // The whole record is copied, bytes after the first zero included, so the name array must be
    // at least as long as the record.
    std::copy(request.record.begin(), request.record.end(), sound.name.begin());
    return sound;
}

// The object key an actor present at setup owns its sounds by: the player's
// roster object, an NPC's key; 0 (a sound without owner) for any other.
std::uint32_t setup_actor_object(const LevelSoundLayer& layer, const SoundLayerInputs& inputs,
                                 std::uint64_t actor) {
    // The player is tested before the table, and an NPC entry counts only while it is live. An
    // actor whose entry is not live therefore gets 0, the same as one that is not listed.
    if (actor == inputs.player) return layer.player_key;
    for (const ActorTableEntry& npc : inputs.npc_actors)
        if (npc.live && npc.actor_index == actor) return npc.full_key;
    return 0;
}

// Start and stop share one path to the play session's requests and differ only in the play flag.
// The callbacks hold a reference to the requests inside layer.hosts, so the hosts must exist
// first. In the layer, sound_objects is declared after hosts and is therefore destroyed before
// them.
void build_sound_objects(LevelSoundLayer& layer, const SoundLayerInputs& inputs) {
    PlaySoundRequests& requests = layer.hosts->sound_requests();
    SoundGOBJHost host;
    const auto switch_sound = [&requests](const tovik::PopulationSoundObject& record,
                                          std::uint32_t owner, bool play) {
        requests.switch_population_sound({record.id, record.label, record.value_a}, owner, play);
    };
    host.start = [switch_sound](const tovik::PopulationSoundObject& record, std::uint32_t owner) {
        switch_sound(record, owner, true);
    };
    host.stop = [switch_sound](const tovik::PopulationSoundObject& record, std::uint32_t owner) {
        switch_sound(record, owner, false);
    };
    // An unlinked sound stops without an owner.
    host.stop_query = [] { return true; };
    // Without a script host the binder stays empty. With one, a record whose script name is empty
    // is passed over rather than bound.
    if (MissionScriptHost* scripts = inputs.scripts) {
        host.script_binder = [scripts](std::uint32_t key, const std::string& script) {
            if (!script.empty()) scripts->bind_sound_script(key, script);
        };
    }
    layer.sound_objects = std::make_unique<SoundGOBJ>(inputs.population.sound_objects, host);
}

// The WAV capture and the real-time output of the options.
void open_outputs(LevelSoundLayer& layer, const PlayOptions& options, std::ostream& out) {
    if (!options.audio_wav.empty()) {
        layer.capture = std::make_unique<WavWriter>(
            std::filesystem::path(options.audio_wav).string(), 48000, 2);
    }
    std::vector<audio::TestAudioDeviceEvent> events;
    // With neither real-time output nor a test device asked for, the step gets a null output and
    // no device is opened. The capture pointer is null as well unless a WAV path was given, so a
    // step may run with neither.
    if (!options.audio_out && options.test_audio_device.empty()) {
        layer.step =
            std::make_unique<PlaySoundFrame>(layer.hosts->sound_parts(), layer.capture.get(),
                                             nullptr, std::move(events), layer.frame, out);
        return;
    }
    // Naming a test device mutes the output even when real-time output was also asked for. Events
    // are parsed only in that case; otherwise the list stays empty.
    const bool muted = !options.test_audio_device.empty();
    if (muted) events = audio::parse_test_audio_device_events(options.test_audio_device);
    // This has to be read before the events are moved into the step below, after which the list
    // can no longer be relied on.
    const bool absent = audio_events_start_absent(events);
    layer.device = std::make_unique<audio::Device>(0.2, muted, absent);
    out << "Sound: real-time output on the default device (" << layer.device->output_name() << ")"
        << (muted ? ", muted for --test-audio-device (port-only test)" : "")
        << (absent ? ", no device at startup (simulated, port-only test)" : "") << "\n";
    for (const std::string& line : layer.device->take_log_lines()) out << line << " at startup\n";
    // The output is made from the device and the step is given the output. The layer declares them
    // in that order, so destruction runs the other way: step, output, device.
    layer.output = device_sound_output(*layer.device);
    layer.step =
        std::make_unique<PlaySoundFrame>(layer.hosts->sound_parts(), layer.capture.get(),
                                         layer.output.get(), std::move(events), layer.frame, out);
}

}  // namespace

// The hook services are shared with the actors' hooks and can outlive the layer, so their members
// are cleared in place; dropping the layer's own reference would leave them pointing at a host and
// manager that are gone. Each link is tested first because set-up can throw halfway and destroy a
// layer that has only some of them.
LevelSoundLayer::~LevelSoundLayer() {
    if (actor_hooks) {
        actor_hooks->host = nullptr;
        actor_hooks->animation_sound = {};
        actor_hooks->events.manager = nullptr;
        actor_hooks->voice_speaker = {};
        actor_hooks->voice_set = {};
        actor_hooks->log = nullptr;
    }
    if (scripts != nullptr) scripts->sound = nullptr;
    if (manager_slot != nullptr) *manager_slot = nullptr;
    if (script_world != nullptr) script_world->sound_object_handler = {};
}

void attach_level_sound(LevelSoundLayer& layer, FrameLoop& loop) {
    LevelSoundLayer* held = &layer;
    const GameSoundManager::PumpCallback deliver = [](const GameSoundManager::MessagePump& pump) {
        // The largest 64-bit value is the bound, so no message number can lie beyond it and be
        // held back for a later frame.
        pump.deliver_through(std::numeric_limits<std::uint64_t>::max());
    };
    loop.stages.add("frame_sound", [held, deliver](FrameStageCall& c) {
        FrameLoop& frame_loop = c.loop;
        const int steps = c.steps;
        // The frame number is stored before the step runs, since the lines printed during the step
        // use it. The time rendered is the fixed step times the number of world steps: a frame of
        // 3 steps renders three fixed steps of sound.
        held->frame = static_cast<std::int32_t>(frame_loop.frame);
        held->step->run_play_sound_frame(frame_loop.fixed_step * static_cast<float>(steps),
                                         deliver);
    });
    // The debrief after the frames goes on with the same sound: its frames
    // are counted on from the level's last, so its lines follow the level's.
    loop.debrief_sound = [held, deliver, last = &loop.frame, played = std::uint32_t{0}](float seconds) mutable {
        // The loop's counter is read through a pointer, so the loop must stay where it is while
        // this function is in use. The count of debrief frames lives in the lambda and is raised
        // before use: if the loop ended on frame 900, the debrief frames are 901, 902 and so on.
        held->frame = static_cast<std::int32_t>(*last + ++played);
        held->step->run_play_sound_frame(seconds, deliver);
    };
}

GameSoundCamera sound_camera(const PlayerCamera* camera) {
    if (camera == nullptr)
        throw std::runtime_error(
            "gameSound: the camera object 004ffc14 was read before the player camera exists");
    GameSoundCamera at;
    at.position = camera->camera_matrix[3];
    at.yaw = camera->view_heading;
    return at;
}

std::function<void(const std::string&)> plain_quip_subtitle(HudObject& hud, std::ostream& out) {
    return [&hud, &out](const std::string& text) {
        // Whether the HUD took the subtitle is judged by its list of hosted calls: growing from 4
        // to 5 entries is logged as recorded, staying at 4 as nothing.
        const std::size_t before = hud.hosted_calls.size();
        hud.show_subtitle(text);
        out << "Sound: subtitle " << text
            << (hud.hosted_calls.size() > before ? " (00245e00 -> 0045ce10, recorded; drawn with --gui-overlay)"
                                                 : " (00245e00: the GUI handle +6a4 is null, nothing)")
            << "\n";
    };
}

std::string sound_objects_line(const std::vector<tovik::PopulationSoundObject>& records) {
    std::size_t autostart = 0;
    std::size_t owners = 0;
    for (const tovik::PopulationSoundObject& record : records) {
        // Every value_a except 1 counts as autostart, so three records with 0, 1 and 2 give an
        // autostart count of 2. The two counts are independent, and one record can be in both.
        if (record.value_a != 1) ++autostart;
        if (record.byte_a != 0) ++owners;
    }
    std::ostringstream line;
    line << "SND: sound objects (00212ee0): " << records.size() << " records, " << autostart
         << " autostart (+1f1, zone-driven), " << owners << " own their sound (+1f2, positional)";
    return line.str();
}

std::function<void(std::uint32_t nie, bool on)> level_turret_sound(LevelSoundLayer& layer) {
    if (!layer.hosts) return {};
    // The returned function keeps a raw pointer into the layer's hosts, so it must not be called
    // once the layer is destroyed.
    PlaySoundRequests* requests = &layer.hosts->sound_requests();
    return [requests](std::uint32_t nie, bool on) { requests->tank_turret_sound(nie, on); };
}

void add_sound_owner_actor(LevelSoundLayer& layer, std::uint32_t key, std::uint64_t actor) {
    if (!layer.owners) sound_layer_fail("gameSound: the sound owners are not built");
    // The entry is appended without a search for an earlier one, so adding the same key twice
    // leaves two entries in the table.
    layer.owners->actor_table.push_back({true, key, actor});
}

std::unique_ptr<LevelSoundLayer> set_up_level_sound_layer(const SoundLayerInputs& inputs,
                                                          std::ostream& out) {
    auto layer = std::make_unique<LevelSoundLayer>();
    layer->owners = std::make_unique<SoundOwnerWorld>();
    layer->world = std::make_unique<PlaySoundWorld>();
    // The key must be known before the owner world is filled, because fill_sound_owner_world
    // copies it into the owners and into the player's table entry.
    layer->player_key = roster_player_object(inputs.roster, inputs.population);
    fill_sound_owner_world(*layer, inputs);
    layer->world->player_key = layer->player_key;
    layer->hosts = std::make_unique<PlayHosts>(
        PlayHostInputs{inputs.disc, SoundHostSettings{inputs.options.mission, 0, 15, 0},
                       layer->mixer, *layer->owners, *layer->world, layer->frame, out});
    SoundTrmHost& host = layer->hosts->sound_host();
    GameSoundManager& manager = layer->hosts->sound_manager();
    // One sound library serves the front end and its levels on the
    // console: the player's volumes and output mode carry over.
    if (inputs.frontend_sound != nullptr) {
        host.adopt_level_state(*inputs.frontend_sound);
        out << "Sound: the front end's 743snd masters and output mode " << inputs.frontend_sound->play_mode
            << " carried into the level host (one TRM instance, 001c9bf0 / 0045a3a0)\n";
    }
    if (MissionScriptHost* scripts = inputs.scripts) {
        host.on_script_callback_list = [scripts](std::int32_t delay, std::function<void()> step) {
            scripts->context.scheduler().schedule(delay, std::move(step));
        };
    }
    ActorWorld& actors = inputs.actors;
    const std::uint64_t player = inputs.player;
    host.on_positioned_listener = [&actors, player] {
        return std::optional<std::array<float, 4>>(actors.actor(player).position());
    };
    // The layer's camera pointer is read when a sound asks for it, as the camera is set only after
    // the layer is built. A request before then throws from sound_camera.
    host.on_positioned_camera = [held = layer.get()] {
        return std::optional<GameSoundCamera>(sound_camera(held->camera));
    };
    // A quip asks before its stream starts whether the HUD shows its
    // subtitle: it does when the level has its HUD object. The in-game GUI
    // puts its own subtitle callback over the plain one while it lives.
    if (HudObject* hud = inputs.hud) {
        host.on_hud_object_query = [] { return true; };
        host.on_quip_subtitle = plain_quip_subtitle(*hud, out);
    } else {
        // The answer is false every time, but the line is printed only once: the flag is kept
        // inside the mutable lambda.
        host.on_hud_object_query = [&out, said = false]() mutable {
            if (!said) out << "Quip subtitle (004ffc2c): the level has no HUD object; the quip plays without its subtitle\n";
            said = true;
            return false;
        };
    }

    // The host's callbacks above are in place before the manager starts, so they are there for
    // anything that initialising, loading or building the sound objects asks of the host.
    manager.initialize();
    // A failed load is reported by a false return and becomes an exception here, before the script
    // host or the session's slot has been given the manager.
    if (!manager.load_level_sounds()) sound_layer_fail("gameSound: the level load 001c98d0 failed");
    build_sound_objects(*layer, inputs);
    out << sound_objects_line(inputs.population.sound_objects) << "\n";
    for (const std::string& line : host.take_messages()) out << "Sound: " << line << "\n";
    out << "gameSound (001c9ea0): HOGs " << manager.hogs().size() << ", QSN "
        << manager.level_voice_row() << ", ZMEDIA " << manager.common_voice_row() << ", MUSIC "
        << manager.music_row() << "; mixed headless at 48 kHz";
    if (!inputs.options.audio_wav.empty())
        out << " into " << std::filesystem::path(inputs.options.audio_wav).string();
    out << "\n";
    open_outputs(*layer, inputs.options, out);
    layer->actor_hooks = std::make_shared<ActorSoundHookServices>();
    ActorSoundHookServices& hooks = *layer->actor_hooks;
    hooks.actors = &inputs.actors;
    hooks.host = &host;
    hooks.animation_sound = [requests = &layer->hosts->sound_requests()](
                                std::uint32_t object, const ActorAnimationSoundRequest& request,
                                bool immediate) {
        requests->request_animation_sound(object, animation_sound_request(request), immediate);
    };
    hooks.events = inputs.effects;
    // This must follow the copy of the effects, which overwrites the whole events member; in the
    // other order the manager set here would be replaced by whatever the inputs carried.
    hooks.events.manager = &manager;
    // In a network game the player speaks by the local player's key and any
    // other actor by its object (the speaker number is the key's top byte).
    hooks.voice_speaker = [world = layer->world.get(), player](std::uint64_t actor,
                                                               std::uint32_t object) {
        VoiceLineSpeakerAnswer who;
        // The LAN pointer is tested at each call because the LAN binding is attached to a finished
        // layer, after this hook is made. In a solo level the default answer goes back. A remote
        // player that is not removed is answered by its client number, and the loop stops at the
        // first match.
        if (world->lan == nullptr) return who;
        for (const RemotePlayerEntry& remote : world->remote_players)
            if (!remote.removed && world->actor_handle &&
                world->actor_handle(remote.actor_index) == actor) {
                who.remote_client = remote.client;
                return who;
            }
        who.speaker.first_flag = 1;
        who.speaker.second_flag = 1;
        who.speaker.packed = actor == player ? world->lan->local_player_key() : object;
        return who;
    };
    hooks.log = &out;
    // The level number is read from the script host at each call, so a later change to it is seen.
    // Without a script host the hook stays empty.
    if (MissionScriptHost* scripts = inputs.scripts)
        hooks.voice_set = [scripts] {
            return static_cast<std::int32_t>(scripts->objective_natives.inputs().level_number);
        };
    for (const std::uint64_t actor : inputs.actors_at_setup)
        install_actor_hooks(layer->actor_hooks, actor, setup_actor_object(*layer, inputs, actor));
    // The manager is published last, when nothing after it in set-up can fail. The layer keeps the
    // script host and the slot for its destructor, which resets both through these copies.
    if (inputs.scripts != nullptr) {
        inputs.scripts->sound = &manager;
        layer->scripts = inputs.scripts;
    }
    if (inputs.manager_slot != nullptr) {
        *inputs.manager_slot = &manager;
        layer->manager_slot = inputs.manager_slot;
    }
    return layer;
}

}  // namespace tovik::play
