/*
 * Keeps the thrown items and area effects of a world and steps them together. Launches and new
 * areas draw identities from one counter, and each update moves the items first, then the areas,
 * and gathers what happened into a frame for the caller. Areas started by an item's step wait in a
 * separate list until the older areas have been stepped. Landed items are also copied to a shared
 * list, where lookups can still find them after they leave the flight list. The area rules are
 * replaceable functions, checked when they are needed.
 */
#include "throw_world.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "area_effects.h"
#include "weapon_inventory.h"

namespace tovik {

namespace {

[[noreturn]] void throw_world_fail(const std::string& message) {
    throw std::runtime_error("Throw world: " + message);
}

// Hands back the same rule it was given, so a call can be written straight onto the result; an
// empty rule raises an error with its name instead of a bare bad function call.
template <class F>
const F& area_rule(const F& rule, const char* name) {
    if (!rule) throw_world_fail(std::string("the area rules (") + name + ") are not hosted");
    return rule;
}

// Keeps the order, with `to` first. An empty `to` takes over the storage of `from` instead of
// moving element by element.
template <class T>
void append_all(std::vector<T>& to, std::vector<T>&& from) {
    if (to.empty()) {
        to = std::move(from);
        return;
    }
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Tags each event with its area's identity. The buffer is emptied afterwards because callers reuse
// it for the next area, which would otherwise report these events again.
void append_area_events(ThrowWorldFrame& frame, std::uint64_t area,
                        std::vector<AreaEvent>& events) {
    for (const AreaEvent& e : events) frame.area_outputs.push_back({area, e});
    events.clear();
}

// Returns null when nothing matches. The pointer goes into the vector, so it holds only until that
// vector is next changed.
template <class Match>
const ThrownItem* first_item(const std::vector<ThrownItem>& items, Match match) {
    const auto it = std::find_if(items.begin(), items.end(), match);
    return it == items.end() ? nullptr : &*it;
}

}  // namespace

// Later frames go after earlier ones in each list, so appending in the order of the updates keeps
// the events in order.
void ThrowWorldFrame::append(ThrowWorldFrame&& more) {
    append_all(events, std::move(more.events));
    append_all(area_outputs, std::move(more.area_outputs));
    append_all(ended_items, std::move(more.ended_items));
    append_all(new_areas, std::move(more.new_areas));
    append_all(ended_areas, std::move(more.ended_areas));
}

ThrowAreaRoutines combat_area_routines() {
    ThrowAreaRoutines rules;
    // The start rule needs a wrapper because its arguments differ: a source handle of 0 becomes an
    // absent thrower, and the weapon number becomes unsigned. The other three rules are used
    // directly.
    rules.start = [](std::uint64_t id, const ObjectWeakHandle& source, const CombatPoint& centre,
                     const WeaponRecord& record, std::int32_t weapon, bool full_size,
                     AreaWorld& world, std::vector<AreaEvent>& events) {
        const std::optional<ObjectWeakHandle> thrower =
            source.handle != 0 ? std::optional<ObjectWeakHandle>(source) : std::nullopt;
        return tovik::start_area(id, thrower, centre, record, static_cast<std::uint32_t>(weapon),
                                 full_size, world, events);
    };
    rules.step = &tovik::step_area;
    rules.end = &tovik::end_area;
    rules.smoke = &tovik::smoke_blocker_scan;
    return rules;
}

ThrowWorld::ThrowWorld(const WeaponDatabase& database, AreaWorld& area_context,
                       ThrowWorldHost&& host, const ThrowWorldConfig& config,
                       ThrowAreaRoutines areas)
    : database_(database),
      area_context_(area_context),
      host_(std::move(host)),
      config_(config),
      area_rules_(std::move(areas)),
      landed_(std::make_shared<std::vector<ThrownItem>>()),
      next_identity_(config.first_identity),
      next_launch_number_(config.first_launch_number) {
    // Handle 0 means no object throughout, for instance an area without a thrower, so no item or
    // area may receive it.
    if (config.first_identity == 0)
        throw_world_fail("the first object identity must not be the null object");
}

// The caller chooses the list: update passes its waiting list, add_area the live one. The identity
// comes from the counter that items use too, so with the counter at 100 a launch gets 100 and an
// area started next gets 101. Events raised by the start itself are reported in the same frame.
std::uint64_t ThrowWorld::start_area(const ObjectWeakHandle& owner, const CombatPoint& point,
                                     std::int32_t weapon, std::uint8_t full_size,
                                     ThrowWorldFrame& frame, std::vector<ThrownArea>& into) {
    const auto& start = area_rule(area_rules_.start, "start_area 0025a2d0");
    const std::uint64_t id = next_identity_++;
    std::vector<AreaEvent> events;
    ThrownArea area = start(id, owner, point, database_.record(weapon), weapon, full_size != 0,
                            area_context_, events);
    append_area_events(frame, id, events);
    frame.new_areas.push_back(id);
    into.push_back(std::move(area));
    return id;
}

ThrowWorldFrame ThrowWorld::update(float dt) {
    ThrowWorldFrame frame;
    std::vector<ThrownArea> created;
    ThrownProjectileHost flight;
    flight.projectile_los = host_.projectile_los;
    flight.actor_scan = host_.actor_scan;
    flight.handle_alive = host_.handle_alive;
    flight.damage_object = host_.damage_object;
    flight.effect_id = host_.effect_id;
    flight.blast = host_.blast;
    // This callback holds references to the local frame and waiting list, so it must not be kept
    // beyond this update.
    flight.area = [this, &frame, &created](const ProjectileAreaCall& call) {
        start_area(call.owner, call.point, call.weapon, call.full_size, frame, created);
    };

    // A replica hurts nothing: no actor scan, no damage to objects, no blast
    // request and no area; its blast reaches the replica's effects alone.
    ThrownProjectileHost replica = flight;
    // The copy keeps the line of sight, handle check and effect lookup of the normal host; only
    // the calls with consequences are replaced below.
    replica.actor_scan = [](BulletHitRequest&) {};
    replica.damage_object = [](std::uint64_t, std::uint64_t, std::int8_t, float) {};
    replica.blast = [this](const ProjectileBlastCall& call) {
        if (host_.replica_blast) host_.replica_blast(call);
    };
    replica.area = [](const ProjectileAreaCall&) {};

    const std::size_t count = items_.size();
    for (std::size_t i = 0; i < count; ++i) {
        // This reference points into items_, so nothing called during the step may launch an item:
        // growing the vector could move its storage.
        ThrownItem& item = items_[i];
        const WeaponRecord& record = database_.record(item.weapon);
        std::uint8_t scan = config_.scan_byte_set != 0 ? config_.scan_byte : 0;
        // Hold class 7 needs a scan byte set on purpose; for other classes an unset byte simply
        // counts as 0.
        if (weapon_record_u8(record, weapon_field::kHoldClass) == 7 && config_.scan_byte_set == 0)
            throw_world_fail("a hold-7 projectile needs the scan request's +d byte");
        ThrownItemStep step = step_thrown_projectile(item, dt, config_.gravity, record,
                                                     item.replica != 0 ? replica : flight, scan);
        for (ThrownItemEvent& e : step.events) {
            // The copy is taken after the step, so it holds the landed state. Without a scheduler
            // no copy is made, since nothing would remove it later.
            if (e.kind == thrown_event::kLanded && host_.schedule) {
                landed_->push_back(item);
                // The scheduled call holds the list weakly, so running it after the world is gone
                // does nothing. It finds the copy by key because positions in the list shift as
                // others are removed.
                std::weak_ptr<std::vector<ThrownItem>> weak = landed_;
                host_.schedule(e.amount, [weak, key = item.key] {
                    if (const auto landed = weak.lock())
                        std::erase_if(*landed, [key](const ThrownItem& t) { return t.key == key; });
                });
            }
            // The event is moved away here, so its kind and amount must be read before this line.
            frame.events.push_back({item.key, std::move(e)});
        }
        if (step.ended != 0) frame.ended_items.push_back(item.key);
    }
    // Finished items are removed only after the loop, which keeps the indices and references above
    // valid.
    std::erase_if(items_, [](const ThrownItem& t) { return t.done != 0; });

    const std::size_t area_count = areas_.size();
    std::vector<AreaEvent> events;
    for (std::size_t i = 0; i < area_count; ++i) {
        ThrownArea& area = areas_[i];
        const auto weapon = static_cast<std::int32_t>(area.weapon_id);
        area_rule(area_rules_.step, "step_area")(area, dt, database_.record(weapon), area_context_,
                                                 events);
        append_area_events(frame, area.id, events);
        if (area.ended) frame.ended_areas.push_back(area.id);
    }
    std::erase_if(areas_, [](const ThrownArea& a) { return a.ended; });
    // Areas started by this update's items join only now, so their first step comes with the next
    // update.
    for (ThrownArea& area : created) areas_.push_back(std::move(area));
    return frame;
}

std::uint64_t ThrowWorld::add_area(const ObjectWeakHandle& owner, const CombatPoint& point,
                                   std::int32_t weapon, std::uint8_t full_size,
                                   ThrowWorldFrame& frame) {
    return start_area(owner, point, weapon, full_size, frame, areas_);
}

// Asks every area to end. When the rule answers false, its events are dropped and the area is not
// listed as ended; removal afterwards goes by the area's own ended flag.
ThrowWorldFrame ThrowWorld::finish_areas() {
    ThrowWorldFrame frame;
    std::vector<AreaEvent> events;
    for (ThrownArea& area : areas_) {
        if (!area_rule(area_rules_.end, "end_area")(area, events)) {
            events.clear();
            continue;
        }
        append_area_events(frame, area.id, events);
        frame.ended_areas.push_back(area.id);
    }
    std::erase_if(areas_, [](const ThrownArea& a) { return a.ended; });
    return frame;
}

ThrowLaunch& ThrowWorld::launch_held(ThrowLaunch& out, WeaponInventory& inventory,
                                     ThrowLaunchRequest& request) {
    const std::uint8_t held = inventory.active_slot;
    // The slot is checked before any number is drawn, so a refused launch leaves both counters as
    // they were.
    if (held > 7) throw_world_fail("00141e20 without a held slot");
    const std::int32_t weapon_id = inventory.slots[held].weapon_id;
    // The numbers are written into the caller's request, which therefore shows the key and launch
    // number of the new item afterwards.
    request.key = next_identity_++;
    request.launch_number = next_launch_number_++;
    launch_from_inventory(out, inventory, database_, request, config_.gravity[2], config_.tuning);
    // The launch tells its caller the slot's weapon as the item in flight
    // keeps it.
    out.flight.weapon_id = weapon_id;
    // The world keeps its own copy. Later updates move that one, while the caller's `out.flight`
    // stays as it was at launch.
    items_.push_back(out.flight);
    return out;
}

// Only items still in flight can be marked; a landed copy or an unknown key gives false. The mark
// counts from the item's next step, where update picks the host by it.
bool ThrowWorld::mark_replica(std::uint64_t key) {
    for (ThrownItem& item : items_)
        if (item.key == key) {
            item.replica = 1;
            return true;
        }
    return false;
}

// Launches without an inventory: the target is used as given, and no ammunition is spent and no
// notes are made.
std::uint64_t ThrowWorld::launch_item(const ObjectWeakHandle& owner,
                                      const CombatMatrix& launch_matrix, std::int32_t weapon_id,
                                      const CombatPoint& target, float launch_value) {
    const WeaponRecord& record = database_.record(weapon_id);
    const std::uint64_t key = next_identity_++;
    const std::int32_t number = next_launch_number_++;
    ThrownItem item =
        init_thrown_item(key, number, owner, launch_matrix, record, weapon_id, config_.tuning);
    set_launch_velocity(item, record, target, launch_value, config_.gravity[2], config_.tuning);
    item.weapon_id = weapon_id;
    items_.push_back(item);
    return key;
}

// Items in flight are searched first, so one that has landed but is not yet done is found in its
// live state rather than as the copy.
const ThrownItem* ThrowWorld::find_by_launch_number(std::int32_t launch_number) const {
    const auto match = [launch_number](const ThrownItem& t) {
        return t.launch_number == launch_number;
    };
    if (const ThrownItem* item = first_item(items_, match)) return item;
    return first_item(*landed_, match);
}

const ThrownItem* ThrowWorld::find_by_key(std::uint64_t key) const {
    const auto match = [key](const ThrownItem& t) { return t.key == key; };
    if (const ThrownItem* item = first_item(items_, match)) return item;
    return first_item(*landed_, match);
}

// Unlike find_by_key, this leaves out landed copies, so null can also mean that the item has
// landed and gone.
const ThrownItem* ThrowWorld::in_flight(std::uint64_t key) const {
    return first_item(items_, [key](const ThrownItem& t) { return t.key == key; });
}

const ThrownItem* ThrowWorld::in_flight_by_launch_number(std::int32_t launch_number) const {
    return first_item(
        items_, [launch_number](const ThrownItem& t) { return t.launch_number == launch_number; });
}

std::uint64_t ThrowWorld::smoke_blocker(const CombatPoint& from, const CombatPoint& to) const {
    // With no areas the answer is 0, and the smoke rule need not be present.
    if (areas_.empty()) return 0;
    const ThrowAreaRecordOf record_of = [this](std::int32_t weapon) -> const WeaponRecord& {
        return database_.record(weapon);
    };
    return area_rule(area_rules_.smoke, "smoke_blocker_scan")(areas_, record_of, from, to);
}

BlastRequest blast_request_of(const ProjectileBlastCall& call,
                              const std::optional<BlastSource>& source) {
    // Owner and source must agree: an owner needs a source with the same handle, and a null owner
    // must come with none. Either mismatch raises an error before a request is built.
    if (call.owner.handle != 0) {
        if (!source || source->who != call.owner)
            throw_world_fail("the blast source does not match the projectile's owner");
    } else if (source) {
        throw_world_fail("a null blast source with source fields");
    }
    BlastRequest request;
    request.source = source;
    request.damage = static_cast<std::uint32_t>(call.damage);
    request.explosion_kind = true;
    request.centre = call.position;
    request.skip_humans = false;
    request.local_only = true;
    request.strength = call.blast_scale;
    request.inner_radius = call.radius_1;
    request.outer_radius = call.radius_2;
    return request;
}

}  // namespace tovik
