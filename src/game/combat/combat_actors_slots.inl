// CombatActors' slots, one line each, in slot order. The combat world and the
// session name them by number, so the order never changes. Slot 0 is the
// destructor. Actors are named by index (0..count-1, the actor world's slots)
// unless a parameter says handle.
//
// The includer defines, before including this file:
//   TOVIK_COMBAT_ACTORS_SLOT(number, return type, name, (parameters), (arguments), default)
// A default is NEUTRAL(value), what actors without that service answer, or
// FAILS(message) for the error a missing service raises.

// clang-format off
TOVIK_COMBAT_ACTORS_SLOT(1, std::uint64_t, actor_count, (), (), FAILS(unhosted_actor_fact("actor_count")))
TOVIK_COMBAT_ACTORS_SLOT(2, std::uint64_t, actor_handle, (std::uint64_t actor), (actor), FAILS(unhosted_actor_fact("actor_handle")))
TOVIK_COMBAT_ACTORS_SLOT(3, std::uint32_t, object_id, (std::uint64_t actor), (actor), FAILS(unhosted_actor_fact("object_id")))
TOVIK_COMBAT_ACTORS_SLOT(4, bool, is_player, (std::uint64_t actor), (actor), FAILS(unhosted_actor_fact("is_player")))
TOVIK_COMBAT_ACTORS_SLOT(5, std::uint8_t, ai_flag, (std::uint64_t actor), (actor), FAILS(unhosted_actor_fact("ai_flag")))
TOVIK_COMBAT_ACTORS_SLOT(6, bool, is_agent, (std::uint64_t actor), (actor), FAILS(unhosted_actor_fact("is_agent")))
TOVIK_COMBAT_ACTORS_SLOT(7, bool, controlled, (std::uint64_t actor), (actor), FAILS(unhosted_actor_fact("controlled")))
TOVIK_COMBAT_ACTORS_SLOT(8, bool, has_actor, (std::uint64_t actor), (actor), FAILS(unhosted_actor_fact("has_actor")))
TOVIK_COMBAT_ACTORS_SLOT(9, ActorFireState, fire_state, (std::uint64_t actor), (actor), FAILS(unhosted_actor_fact("fire_state")))
TOVIK_COMBAT_ACTORS_SLOT(10, CombatMatrix, aim_view_shot_frame, (std::uint64_t actor, std::uint8_t hand, bool aim_view), (actor, hand, aim_view), FAILS(unhosted_actor_fact("aim_view_shot_frame")))
TOVIK_COMBAT_ACTORS_SLOT(11, CombatPoint, position, (std::uint64_t actor), (actor), FAILS(unhosted_actor_fact("position")))
TOVIK_COMBAT_ACTORS_SLOT(12, CombatPoint, node_position, (std::uint64_t actor, std::int32_t which), (actor, which), FAILS(unhosted_actor_fact("node_position")))
TOVIK_COMBAT_ACTORS_SLOT(13, CombatBounds, bounds, (std::uint64_t actor), (actor), FAILS(unhosted_actor_fact("bounds")))
TOVIK_COMBAT_ACTORS_SLOT(14, std::uint32_t, stealth_word, (std::uint64_t actor), (actor), FAILS(unhosted_actor_fact("stealth_word")))
TOVIK_COMBAT_ACTORS_SLOT(15, std::uint32_t, combat_word, (std::uint64_t actor), (actor), FAILS(unhosted_actor_fact("combat_word")))
TOVIK_COMBAT_ACTORS_SLOT(16, std::uint8_t, invulnerable, (std::uint64_t actor), (actor), FAILS(unhosted_actor_fact("invulnerable")))
TOVIK_COMBAT_ACTORS_SLOT(17, std::uint8_t, life_state, (std::uint64_t actor), (actor), FAILS(unhosted_actor_fact("life_state")))
TOVIK_COMBAT_ACTORS_SLOT(18, BulletHitVolumes, hit_location, (std::uint64_t actor, const CombatPoint& point, const CombatPoint& direction, std::int32_t a, float b), (actor, point, direction, a, b), FAILS(unhosted_actor_fact("hit_location")))
TOVIK_COMBAT_ACTORS_SLOT(19, void, queue_hit_effect, (std::uint64_t actor, std::optional<std::uint64_t> source, std::uint8_t zone, std::uint8_t b, std::int32_t& penetration, float damage), (actor, source, zone, b, penetration, damage), FAILS(unhosted_actor_fact("queue_hit_effect")))
TOVIK_COMBAT_ACTORS_SLOT(20, void, queue_object_hit_effect, (std::uint64_t actor, std::uint8_t shooter_data, const ShooterValue& shooter_value, std::uint8_t zone, std::uint8_t b, std::int32_t& penetration, float damage), (actor, shooter_data, shooter_value, zone, b, penetration, damage), FAILS(unhosted_actor_fact("queue_object_hit_effect")))
TOVIK_COMBAT_ACTORS_SLOT(21, std::optional<BulletStaticHit>, bullet_static_collision, (const CombatPoint& point, const std::optional<BulletStaticHit>& previous, std::uint64_t ignore), (point, previous, ignore), FAILS("Combat actors: bullet static collision (" + hex8(0x148290) + " -> " + hex8(0x3C3A60) + ") is not hosted"))
TOVIK_COMBAT_ACTORS_SLOT(22, std::int32_t, static_object_generation, (std::uint64_t handle), (handle), FAILS("Combat actors: a static object's +c (weak handle generation) is not modelled"))
TOVIK_COMBAT_ACTORS_SLOT(23, void, damage_static_object, (std::uint64_t object, std::uint64_t source, std::uint8_t kind, float damage), (object, source, kind, damage), FAILS("Combat actors: a static object's damage virtual +100 (" + hex8(0x3CCB00) + " on terrain objects) is not hosted"))
TOVIK_COMBAT_ACTORS_SLOT(24, std::int32_t, effect_id, (std::int32_t number), (number), FAILS("Combat actors: the effect table *" + hex8(0x236F20) + "(" + std::to_string(number) + ") is not hosted"))
TOVIK_COMBAT_ACTORS_SLOT(25, bool, effect_service_ready, (), (), FAILS("Combat actors: the effect service " + hex8(0x3EBFB0) + "(0x18) is not hosted"))
TOVIK_COMBAT_ACTORS_SLOT(26, const MaterialRow*, static_material, (const BulletStaticHit& hit), (hit), NEUTRAL(nullptr))
TOVIK_COMBAT_ACTORS_SLOT(27, std::int32_t, weapon_rating, (std::uint64_t actor), (actor), NEUTRAL(kNoWeaponRating))
TOVIK_COMBAT_ACTORS_SLOT(28, float, video_frame_rate, (), (), FAILS("Combat actors: the video object's +1e8 (" + hex8(0x5383D8) + ", " + hex8(0x37A9F0) + "'s measured frame rate) is not hosted"))
TOVIK_COMBAT_ACTORS_SLOT(29, void, throw_motion, (std::uint64_t actor, std::int32_t hold_class, const WeaponFireInput* request), (actor, hold_class, request), FAILS(hold_class == 1 ? "Combat world: the throw motion (" + hex8(0x197560) + ") is not hosted" : "Combat world: the hold-class-7 path (" + hex8(0x197140) + ") is not hosted"))
TOVIK_COMBAT_ACTORS_SLOT(30, void, melee_attack, (std::uint64_t actor), (actor), FAILS("Combat world: the melee attack (" + hex8(0x1414D0) + " / " + hex8(0x196480) + ") is not hosted"))
TOVIK_COMBAT_ACTORS_SLOT(31, const TorchLightHost*, torch_host, (std::uint64_t actor), (actor), NEUTRAL(nullptr))
TOVIK_COMBAT_ACTORS_SLOT(32, std::optional<CombatAttachFrames>, attach_point_frame, (std::uint64_t actor, std::uint8_t point), (actor, point), FAILS(unhosted_actor_fact("attach_point_frame")))
// clang-format on
