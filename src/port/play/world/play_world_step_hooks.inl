// The world step's hooks, one line each, in the order the step reaches
// them: the level fills those over what it has, and an empty one means the
// level has none of what it serves. The declarations and the wiring
// listing are both made from this list.
//
// The includer defines, before including this file:
//   TOVIK_WORLD_STEP_HOOK(name, what it serves, type...)

// clang-format off
TOVIK_WORLD_STEP_HOOK(advance_pathed, "the pathed objects' step (PathedGOBJ)", std::function<void(std::uint32_t id, float frame_time)>)
// Advances the lift and runs its trigger and door step; false for an
// unknown lift id (skipped without a line).
TOVIK_WORLD_STEP_HOOK(advance_lift, "the lifts' step and their trigger and door step", std::function<bool(std::uint32_t id, float frame_time)>)
TOVIK_WORLD_STEP_HOOK(take_path_events, "the path world's motion notices", std::function<std::vector<PlayPathEvent>()>)
TOVIK_WORLD_STEP_HOOK(placement, "a pathed object's current placement", std::function<PlayPlacement(std::uint32_t key)>)
// Each `has_*` answers whether the key has one; `move_*` move it to a placement.
TOVIK_WORLD_STEP_HOOK(has_collision, "a pathed object's collision geometry", std::function<bool(std::uint32_t key)>)
TOVIK_WORLD_STEP_HOOK(move_collision, "a pathed object's collision move with its pose (ActorWorld::move_geometry)", std::function<void(std::uint32_t key, const PlayPlacement& placement)>)
TOVIK_WORLD_STEP_HOOK(has_render_model, "a pathed object's render model", std::function<bool(std::uint32_t key)>)
TOVIK_WORLD_STEP_HOOK(move_render_model, "a pathed object's render model move with its pose (transform_object_geometry, note_changed_entry)", std::function<void(std::uint32_t key, const PlayPlacement& placement)>)
// The lift door extra sound of a door key, logged under `tag`.
TOVIK_WORLD_STEP_HOOK(lift_door_extra, "the lift door extra sound of a delay end (00216cd8)", std::function<void(std::uint32_t key, const char* tag)>)
TOVIK_WORLD_STEP_HOOK(delay_end_sounds, "a pathed object's delay-end sound list (00216cd8)", const std::map<std::uint32_t, std::vector<std::uint32_t>>*)
TOVIK_WORLD_STEP_HOOK(sound_object_known, "the sound-object world's lookup of a delay-end sound", std::function<bool(std::uint32_t sound_object)>)
TOVIK_WORLD_STEP_HOOK(triggered_sounds, "the sound-object world's queue of triggered sound objects", std::vector<std::uint32_t>*)
TOVIK_WORLD_STEP_HOOK(effect_components, "the effect components' step", std::function<void()>)
TOVIK_WORLD_STEP_HOOK(ni_events, "the NI event world's step (0023e9b0)", std::function<void()>)
TOVIK_WORLD_STEP_HOOK(level_lights, "the level lights' environment blend", std::function<void()>)
TOVIK_WORLD_STEP_HOOK(particle_objects, "the particle runtime objects' step", std::function<void()>)
TOVIK_WORLD_STEP_HOOK(breakable_glass, "the breakable glass step", std::function<void()>)
TOVIK_WORLD_STEP_HOOK(smoke_field, "the smoke field's step", std::function<void()>)
TOVIK_WORLD_STEP_HOOK(weather_field, "the weather field's step", std::function<void()>)
// clang-format on
