// The LAN core's hooks the play session fills, one line each: the members
// and the wiring listing are both made from this list. The core skips or
// refuses, each as its own case says, what an empty one would serve.
//
// The includer defines, before including this file:
//   TOVIK_LAN_CORE_HOOK(name, what it serves, type...)

// clang-format off
// The play's position of a remote human (its key and play object), when it has
// one.
TOVIK_LAN_CORE_HOOK(position_provider, "a remote human's position in the play", std::function<std::optional<std::array<std::uint32_t, 3>>(std::uint32_t key, std::uint64_t object)>)
// The appearance codec's two services: the compact bytes of a 1088-byte
// appearance block, and a block rebuilt from compact bytes. Both empty until
// the play binds its codec; then 0x00406ec0 changes nothing and 0x004073c0
// reports no bytes. The second answers whether the block was rebuilt (a
// peer's bytes this console cannot read leave it as it was).
TOVIK_LAN_CORE_HOOK(appearance_file_list, "0x004073c0: the compact bytes of an appearance block", std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t>)>)
TOVIK_LAN_CORE_HOOK(compact_appearance_files, "0x00406ec0: an appearance block from compact bytes", std::function<bool(std::span<const std::uint8_t>, std::span<std::uint8_t>)>)
// The level's part cache, installed with the codec: a remote human's
// construction keeps the appearance block its creation expanded only while
// there is one.
TOVIK_LAN_CORE_HOOK(appearance_cache, "001b8130: the part cache a remote human's appearance is kept under", std::shared_ptr<const AgentPartCache>)
// The play's stamps and presence of the objects a human's records name, and
// the placed object of a key.
TOVIK_LAN_CORE_HOOK(target_stamp_source, "a remote human's target stamp", std::function<std::uint64_t(std::uint32_t key)>)
TOVIK_LAN_CORE_HOOK(check_stamp_source, "a remote human's check stamp", std::function<std::uint64_t(std::uint32_t key)>)
TOVIK_LAN_CORE_HOOK(spawned_presence, "a spawned NPC's presence under its token", std::function<bool(std::uint32_t key, std::uint64_t token)>)
TOVIK_LAN_CORE_HOOK(placed_object_lookup, "the placed object of a key", std::function<std::optional<PlacedObjectRecord>(std::uint32_t key)>)
// The play's answers about its NPCs by LAN key; each NPC control case refuses
// while the one it needs is empty.
TOVIK_LAN_CORE_HOOK(npc_closest_player, "an NPC's closest player", std::function<std::int32_t(std::uint32_t key)>)
TOVIK_LAN_CORE_HOOK(npc_controller_flags, "an NPC's controller flags", std::function<std::uint8_t(std::uint32_t key)>)
TOVIK_LAN_CORE_HOOK(npc_readiness, "an NPC's readiness", std::function<bool(std::uint32_t key)>)
TOVIK_LAN_CORE_HOOK(npc_5d, "an NPC's +0x5d", std::function<void(std::uint32_t key, bool)>)
TOVIK_LAN_CORE_HOOK(npc_gobj_enabled, "an NPC's GOBJ enable", std::function<void(std::uint32_t key, bool)>)
TOVIK_LAN_CORE_HOOK(npc_node_terrain, "an NPC's node terrain test", std::function<bool(std::uint32_t key)>)
// The live actor's three root bytes (+0x2c, +0x2d, +0x2e of the block).
TOVIK_LAN_CORE_HOOK(npc_actor_root_bytes, "an NPC actor's root bytes +0x2c..+0x2e", std::function<std::array<std::uint8_t, 3>(std::uint32_t key)>)
// The live actor's answer to its +0x60: a kind (low byte) and a value.
TOVIK_LAN_CORE_HOOK(npc_60, "an NPC actor's +0x60", std::function<std::pair<std::uint32_t, float>(std::uint32_t key)>)
// Writes the NPC's AI state into a new copy message (00148b50).
TOVIK_LAN_CORE_HOOK(copy_fill_hook, "00148b50", std::function<void(std::uint32_t key, NpcCopyPayload)>)
// Runs the NPC as this console's AI again from a received copy.
TOVIK_LAN_CORE_HOOK(copy_convert_hook, "002d5ee0", std::function<void(std::uint32_t key, NpcCopyView)>)
// Restores the AI controller from a takeover's copy (00148cd0).
TOVIK_LAN_CORE_HOOK(copy_restore_hook, "00148cd0", std::function<void(std::uint32_t key, NpcCopyView)>)
// An authored NPC's controller swap, which the play's figures carry out.
TOVIK_LAN_CORE_HOOK(authored_npc_swap_hook, "an authored NPC's controller swap", std::function<void(const NpcControl&)>)
// The play's Activate(0) of the NPC's actor, for the activate notice.
TOVIK_LAN_CORE_HOOK(activate_zero_hook, "001b3b60: the activate notice's Activate(0)", std::function<void(std::uint32_t key)>)
// The play's generators and particle placements, kept in step with the console
// objects the translated code activates and enables.
TOVIK_LAN_CORE_HOOK(generator_activation, "a generator's activation", std::function<void(std::uint32_t key, bool active)>)
TOVIK_LAN_CORE_HOOK(generator_remote_enable, "a generator's enable for a client", std::function<void(std::uint32_t key, std::uint32_t client, bool enable)>)
TOVIK_LAN_CORE_HOOK(placement_activation, "a particle placement's activation", std::function<void(std::uint32_t key, bool active)>)
TOVIK_LAN_CORE_HOOK(placement_remote_enable, "a particle placement's remote enable", std::function<void(std::uint32_t key, bool enable)>)
// NI events and weapon slots.
TOVIK_LAN_CORE_HOOK(ni_event_camera_receiver, "an NI event's camera flag", std::function<void(std::uint32_t key, bool flag)>)
TOVIK_LAN_CORE_HOOK(ni_shuttle_receiver, "an NI shuttle message", std::function<void(std::uint32_t, std::uint32_t)>)
TOVIK_LAN_CORE_HOOK(weapon_class_slot, "a weapon class's slot", std::function<std::uint8_t(std::uint32_t weapon_class)>)
// The rounds the play grants with a weapon: a clip, and the total.
TOVIK_LAN_CORE_HOOK(weapon_slot_contents, "the rounds granted with a weapon", std::function<std::pair<std::uint32_t, std::uint32_t>(std::uint32_t weapon_class, std::uint32_t owner)>)
// The NetLevelInfoMsg's GUI.
TOVIK_LAN_CORE_HOOK(level_info_gui, "NetLevelInfoMsg's GUI", std::function<void(std::uint32_t, std::uint32_t)>)
// The receiver slots and the lobby services.
TOVIK_LAN_CORE_HOOK(npc_receiver, "the NPC messages", NpcReceiver)
TOVIK_LAN_CORE_HOOK(agent_data_receiver, "the agent data updates", AgentDataReceiver)
TOVIK_LAN_CORE_HOOK(end_level_receiver, "the end-level messages", EndLevelReceiver)
TOVIK_LAN_CORE_HOOK(kick_receiver, "the kick messages", KickReceiver)
TOVIK_LAN_CORE_HOOK(global_timer_receiver, "the global timer messages", GlobalTimerReceiver)
TOVIK_LAN_CORE_HOOK(client_interact_receiver, "the client interact messages", ClientInteractReceiver)
TOVIK_LAN_CORE_HOOK(personal_timer_receiver, "the personal timer messages", PersonalTimerReceiver)
TOVIK_LAN_CORE_HOOK(remote_delete_receiver, "the remote deletes", RemoteDeleteReceiver)
TOVIK_LAN_CORE_HOOK(lobby_update_service, "the lobby's update", std::function<void()>)
TOVIK_LAN_CORE_HOOK(lobby_exit_service, "the lobby's exit", std::function<void()>)
TOVIK_LAN_CORE_HOOK(lobby_query_service, "the lobby's query", LobbyQuery)
// Generator-spawned NPCs' controller swaps, queued in arrival order until it
// is installed.
TOVIK_LAN_CORE_HOOK(generated_npc_handler, "a spawned NPC's controller swap", std::function<void(const NpcControl&)>)
// The play's actor of an NPC that NetActivate makes network-active, told
// whether the remote controller was built for it.
TOVIK_LAN_CORE_HOOK(net_activate_hook, "NetActivate's actor", std::function<void(std::uint32_t key, bool cnetnpc_built)>)
// Another console's NetCreateNamedCharacterMsg (0x002c6690): true when the
// play attached the authored NPC of the key it names.
TOVIK_LAN_CORE_HOOK(named_npc_receiver, "0x002c6690: another console's named NPC", NamedNpcReceiver)
// A generator's SendCreated snapshot (console 0x0021da70).
TOVIK_LAN_CORE_HOOK(generator_snapshot_source, "0x0021da70: a generator's created snapshot", std::function<GeneratorCreatedSnapshot(std::uint32_t generator_id)>)
// The play's answers the decoder reads; an unbound one gives no value.
TOVIK_LAN_CORE_HOOK(victim_stamp_source, "a victim's stamp", std::function<std::uint64_t(std::uint32_t key)>)
TOVIK_LAN_CORE_HOOK(seen_target_source, "a seen target's stamp", std::function<std::uint64_t(std::uint32_t key)>)
TOVIK_LAN_CORE_HOOK(seen_key_source, "a seen key's stamp", std::function<std::uint64_t(std::uint32_t key)>)
TOVIK_LAN_CORE_HOOK(timer_binding_of_key, "a key's TimerExpired binding", std::function<std::optional<TimerExpiredBinding>(std::uint32_t key)>)
TOVIK_LAN_CORE_HOOK(spec_fx_target_of_key, "a key's special effect target", std::function<std::optional<SpecFxTarget>(std::uint32_t key)>)
// Whether the level's effect table has loaded an entry: a SpecFx particle
// naming any other is refused at the door.
TOVIK_LAN_CORE_HOOK(effect_loaded, "whether the effect table has loaded an entry", std::function<bool(std::int32_t index)>)
TOVIK_LAN_CORE_HOOK(backpack_key_source, "whether a key is a backpack's", std::function<bool(std::uint32_t key)>)
// The play's object of a key (creation allowed or not), 0 for none; copied
// under `lookup_mutex` and called outside it.
TOVIK_LAN_CORE_HOOK(object_lookup, "the play's object of a key", std::function<std::uint64_t(std::uint32_t key, bool create)>)
// The received blasts.
TOVIK_LAN_CORE_HOOK(blast_receiver, "the received blasts", std::function<void(const RemoteBlast&)>)
// The play session's handle of each pathed object.
TOVIK_LAN_CORE_HOOK(pathed_binding_lookup, "a pathed object's binding", std::function<std::optional<PathedBinding>(std::uint32_t pathed_key)>)
// clang-format on
