// The services and handlers of the world the mission scripts act on
// (SimulationScriptWorld), one line each: the level setup fills them, and an
// operation whose one is empty answers false, empty or null. The members and
// the wiring listing are both made from this list; a handler's line names
// the operation it serves.
//
// The includer defines, before including this file:
//   TOVIK_SCRIPT_WORLD_SERVICE(name, what it serves, type...)

// clang-format off
// Services the level setup fills in; none is owned.
TOVIK_SCRIPT_WORLD_SERVICE(npcs, "script_npcs: the NPC natives", MissionScriptNpcs*)
TOVIK_SCRIPT_WORLD_SERVICE(pathed_objects, "pathed_world: the pathed object natives", PathWorld*)
TOVIK_SCRIPT_WORLD_SERVICE(generators, "generator_world: the generator natives", GeneratorWorld*)
TOVIK_SCRIPT_WORLD_SERVICE(lifts, "lift_world: the lift natives", ElevatorWorld*)
TOVIK_SCRIPT_WORLD_SERVICE(tanks, "tank_list: the script tanks", ScriptTankList*)
TOVIK_SCRIPT_WORLD_SERVICE(tank_host, "tank_services: game::CreateTank (00284100)", ScriptTankHost*)
TOVIK_SCRIPT_WORLD_SERVICE(actor_world, "the actor world of the actor natives", ActorWorld*)
// The actor-world key of a script NPC (the script-NPC service's
// actor_key); an NPC operation without it answers false.
TOVIK_SCRIPT_WORLD_SERVICE(npc_actor_key, "actor_of: the actor key of a script NPC", std::function<std::optional<std::uint64_t>(std::uint32_t npc)>)
// Handlers, installed once during the level setup.
TOVIK_SCRIPT_WORLD_SERVICE(body_toss_handler, "activate_body_toss", ObjectSwitch)
TOVIK_SCRIPT_WORLD_SERVICE(super_jump_handler, "enable_super_jump", ObjectSwitch)
TOVIK_SCRIPT_WORLD_SERVICE(object_position_handler, "object_position", PositionQuery)
TOVIK_SCRIPT_WORLD_SERVICE(remote_player_position_handler, "remote_player_position", PositionQuery)
TOVIK_SCRIPT_WORLD_SERVICE(tank_target_handler, "tank_target", std::function<std::optional<TankObjectRef>(std::uint32_t object)>)
TOVIK_SCRIPT_WORLD_SERVICE(atmosphere_handler, "atmosphere_effect", AtmosphereHandler)
TOVIK_SCRIPT_WORLD_SERVICE(weather_handler, "atmosphere_effect", AtmosphereHandler)
TOVIK_SCRIPT_WORLD_SERVICE(checkpoint_notice_handler, "send_checkpoint", std::function<bool(NpcArgument remote_player, std::uint32_t node, const std::string& label)>)
TOVIK_SCRIPT_WORLD_SERVICE(path_trigger_notice_handler, "send_path_trigger", std::function<bool(std::uint32_t object, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t)>)
TOVIK_SCRIPT_WORLD_SERVICE(respawn_notice_handler, "send_respawn", std::function<bool(NpcArgument remote_player)>)
TOVIK_SCRIPT_WORLD_SERVICE(player_weapons_handler, "set_player_weapons", std::function<bool(std::int32_t first, std::int32_t second)>)
TOVIK_SCRIPT_WORLD_SERVICE(radar_blip_handler, "set_radar_blip", std::function<void(std::uint32_t object, bool on)>)
TOVIK_SCRIPT_WORLD_SERVICE(steal_weapons_handler, "steal_player_weapons", std::function<bool(std::uint32_t backpack, const WeaponSlots& slots)>)
TOVIK_SCRIPT_WORLD_SERVICE(blast_handler, "create_blast", std::function<bool(std::uint32_t object, std::int32_t kind, float, float, float)>)
TOVIK_SCRIPT_WORLD_SERVICE(tremor_handler, "add_tremor", std::function<bool(std::uint32_t object, float, float, float)>)
TOVIK_SCRIPT_WORLD_SERVICE(shatter_handler, "shatter", std::function<bool(std::uint32_t glass, const Position& position)>)
TOVIK_SCRIPT_WORLD_SERVICE(shatter_notice_handler, "shatter", std::function<void(std::uint32_t glass, std::uint32_t other, bool other_is_player)>)
TOVIK_SCRIPT_WORLD_SERVICE(fire_enable_handler, "set_fire_enabled", ObjectSwitch)
TOVIK_SCRIPT_WORLD_SERVICE(shock_to_death_handler, "shock_to_death", std::function<bool(NpcArgument npc)>)
TOVIK_SCRIPT_WORLD_SERVICE(particle_object_enable_handler, "set_particle_object_enabled", ObjectSwitch)
TOVIK_SCRIPT_WORLD_SERVICE(particle_object_scale_handler, "scale_particle_object", std::function<bool(std::uint32_t object, float scale)>)
TOVIK_SCRIPT_WORLD_SERVICE(sound_object_handler, "sound_object", ObjectSwitch)
TOVIK_SCRIPT_WORLD_SERVICE(event_play_handler, "play_event_object", ObjectSwitch)
TOVIK_SCRIPT_WORLD_SERVICE(event_reset_handler, "reset_event_object", ObjectCall)
TOVIK_SCRIPT_WORLD_SERVICE(event_stop_handler, "stop_event_object", ObjectCall)
TOVIK_SCRIPT_WORLD_SERVICE(event_end_state_handler, "end_event_object", ObjectCall)
TOVIK_SCRIPT_WORLD_SERVICE(event_enable_handler, "set_event_object_enabled", ObjectSwitch)
TOVIK_SCRIPT_WORLD_SERVICE(event_camera_handler, "set_event_camera", ObjectSwitch)
TOVIK_SCRIPT_WORLD_SERVICE(spawn_particle_handler, "spawn_particle", std::function<bool(std::uint32_t object, std::uint8_t effect)>)
TOVIK_SCRIPT_WORLD_SERVICE(spawn_particle_at_handler, "spawn_particle_at", std::function<bool(std::uint32_t object, const Position& position, std::uint8_t effect)>)
TOVIK_SCRIPT_WORLD_SERVICE(spawn_light_handler, "spawn_light", std::function<bool(std::uint32_t object, float, float)>)
TOVIK_SCRIPT_WORLD_SERVICE(spawn_light_at_handler, "spawn_light_at", std::function<bool(std::uint32_t object, const Position& position, float, float)>)
TOVIK_SCRIPT_WORLD_SERVICE(force_holster_handler, "force_player_holster", std::function<bool()>)
TOVIK_SCRIPT_WORLD_SERVICE(hardpoint_handler, "set_hardpoint_visible", std::function<bool(NpcArgument npc, std::uint8_t weapon_slot, bool visible)>)
TOVIK_SCRIPT_WORLD_SERVICE(active_weapon_handler, "player_active_weapon", std::function<std::uint32_t()>)
TOVIK_SCRIPT_WORLD_SERVICE(add_weapon_handler, "add_player_weapon", std::function<bool(std::int32_t weapon)>)
TOVIK_SCRIPT_WORLD_SERVICE(remove_weapon_handler, "remove_player_weapon", std::function<bool(std::int32_t weapon)>)
TOVIK_SCRIPT_WORLD_SERVICE(remove_backpacks_handler, "remove_all_backpacks", std::function<bool()>)
TOVIK_SCRIPT_WORLD_SERVICE(reset_level_handler, "reset_level", std::function<bool()>)
TOVIK_SCRIPT_WORLD_SERVICE(player_body_switch_handler, "switch_bodies", std::function<bool(bool restore, std::uint32_t other)>)
TOVIK_SCRIPT_WORLD_SERVICE(npc_body_switch_handler, "switch_bodies", std::function<bool(bool restore, std::uint32_t npc, std::uint32_t other)>)
// clang-format on
