// The combat configuration's service slots, one line each: the members and
// the wiring listing are both made from this list. A network slot is set
// only when the level plays over the LAN (a solo level leaves it empty and
// the session skips the networked step); the others serve every combat
// level. The session skips, or refuses with its own sentence, what an empty
// one would serve.
//
// The includer defines, before including this file:
//   TOVIK_COMBAT_CONFIG_SLOT(name, network, what it serves, type...)

// clang-format off
// The IncreasedAmmo answer of an actor other than the player (a remote
// human's; none for an NPC).
TOVIK_COMBAT_CONFIG_SLOT(increased_ammo_of, true, "a remote human's IncreasedAmmo (agent-data unlock 5)", std::function<std::optional<bool>(std::uint64_t actor)>)
// The multiplayer targeting record writes of the player's targeting; whether
// it is set also tells the combat world the game is networked.
TOVIK_COMBAT_CONFIG_SLOT(targeting_record_sink, true, "the player's targeting record for the other consoles", std::function<void(const TargetingRecord&)>)
// The shot callback of the player's weapon stage (00249530).
TOVIK_COMBAT_CONFIG_SLOT(weapon_stage_notice, true, "00249530: the weapon stage's shot notice to the LAN targeting slot", std::function<void()>)
// The player's weapon switch told to the LAN (002493c0): the weapon now held,
// -1 for none.
TOVIK_COMBAT_CONFIG_SLOT(weapon_switch_override, true, "002493c0: the player's weapon switch to the LAN selection", std::function<void(std::int32_t weapon_id)>)
// The actors of the players by client slot; an actor listed here (and not
// the player) is a remote human.
TOVIK_COMBAT_CONFIG_SLOT(remote_humans, true, "the players' actors by client slot", std::function<std::array<std::optional<std::uint64_t>, 4>()>)
// Actors of the co-op partner's shield set (none when empty).
TOVIK_COMBAT_CONFIG_SLOT(partner_shielded, false, "the partner-shield set of an actor", std::function<bool(std::uint64_t actor)>)
// The remote-player kill statistics bridge (cNetUpdateStatsMsg): an actor's
// LAN value and the sender of (victim, killer, two bytes).
TOVIK_COMBAT_CONFIG_SLOT(kill_stats_lan_value, true, "00186f30: an actor's LAN key for the kill statistics", std::function<std::int32_t(std::uint64_t actor)>)
TOVIK_COMBAT_CONFIG_SLOT(kill_stats_send, true, "00186f30: the kill statistics sent to the killer's console (cNetUpdateStatsMsg)", std::function<void(std::int32_t victim, std::int32_t killer, std::uint8_t, std::uint8_t)>)
// The goggles message (cEquipGogglesMsg) of an actor's goggles switch that
// asks to be sent: the actor and the switch's mode byte. A received switch
// never calls it.
TOVIK_COMBAT_CONFIG_SLOT(goggles_message, true, "00199590: the goggles switch sent to the other consoles (cEquipGogglesMsg)", std::function<void(std::uint64_t actor, std::uint8_t mode)>)
// The vision HUD's goggles commands of kinds 3 to 5 (the vision mode, the
// HUD's night colours, the particles' night flag) with the actor.
TOVIK_COMBAT_CONFIG_SLOT(vision_hud, false, "001b31b0: the vision HUD's vision mode, HUD colours and particle night flag", std::function<void(std::uint64_t actor, const GogglesEvent& event)>)
// An actor's friendly-kill voice line (0018c770).
TOVIK_COMBAT_CONFIG_SLOT(friendly_kill_line, false, "0018c770: the killer's friendly-kill voice line", std::function<void(std::uint64_t actor, std::int32_t line)>)
// The target-marker callback of the HUD targets: each marker's number and
// object ID.
TOVIK_COMBAT_CONFIG_SLOT(target_marker, false, "the HUD targets' marker sink", std::function<void(std::int32_t event_kind, std::int32_t object_id)>)
// The pickup menu's item names (00470270).
TOVIK_COMBAT_CONFIG_SLOT(item_name, false, "00470270: an item's shown name", std::function<std::optional<std::string>(std::int32_t item)>)
// The LAN announcement (cNetNPCMsgs 0x39) of a disguise taken from an actor.
TOVIK_COMBAT_CONFIG_SLOT(disguise_bridge, true, "0014ac90: the disguise taken, told to the other consoles (cNetNPCMsgs 0x39)", std::function<void(std::uint64_t actor, std::uint8_t value)>)
// LAN backpacks (cNetBackpackMsg): the sender of backpack messages (003c9420,
// 003fb020, 002524a8), the NetMap registration of a networked backpack
// (003fb650) and the notice (network object ID, address) when one goes
// inactive.
TOVIK_COMBAT_CONFIG_SLOT(backpack_message_bridge, true, "003c9420: the backpack messages to the other consoles (cNetBackpackMsg)", std::function<void(const BackpackMessage&)>)
TOVIK_COMBAT_CONFIG_SLOT(netmap_bridge, true, "003fb650: a networked backpack's NetMap binding", std::function<void(std::uint32_t network_id, std::uint32_t peer, std::uint32_t address)>)
TOVIK_COMBAT_CONFIG_SLOT(backpack_notice_bridge, true, "a networked backpack gone inactive", std::function<void(std::uint32_t network_id, std::uint32_t address)>)
// The session host's index (002ebba0, asked with 20, 0), an actor's LAN key
// (001a3520) and the actor of a LAN key (00281680).
TOVIK_COMBAT_CONFIG_SLOT(lan_object_index, true, "002ebba0: the session host's index", std::function<std::uint32_t(std::uint32_t, std::uint32_t)>)
TOVIK_COMBAT_CONFIG_SLOT(lan_id_of, true, "001a3520: an actor's LAN key", std::function<std::uint32_t(std::uint64_t actor)>)
TOVIK_COMBAT_CONFIG_SLOT(actor_of_lan_id, true, "00281680: the actor of a LAN key", std::function<std::optional<std::uint64_t>(std::uint32_t key)>)
// clang-format on
