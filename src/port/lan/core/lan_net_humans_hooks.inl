// The hooks of the LAN core's LanHumans part the play session fills, one line
// each: the members and the wiring listing are both made from this list.
// The core skips or refuses, each as its own case says, what an empty
// one would serve.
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
TOVIK_LAN_CORE_HOOK(check_stamp_source, "a remote human's check stamp", std::function<std::uint64_t(std::uint32_t key)>)
TOVIK_LAN_CORE_HOOK(weapon_class_slot, "a weapon class's slot", std::function<std::uint8_t(std::uint32_t weapon_class)>)
// The rounds the play grants with a weapon: a clip, and the total.
TOVIK_LAN_CORE_HOOK(weapon_slot_contents, "the rounds granted with a weapon", std::function<std::pair<std::uint32_t, std::uint32_t>(std::uint32_t weapon_class, std::uint32_t owner)>)
// Another console's NetCreateNamedCharacterMsg (0x002c6690): true when the
// play attached the authored NPC of the key it names.
TOVIK_LAN_CORE_HOOK(named_npc_receiver, "0x002c6690: another console's named NPC", NamedNpcReceiver)
// clang-format on
