// The world side of weapon backpacks: bodies' and players' backpacks
// (00257640), the level's crates (001c2a10, 00257f30), their placement and
// pickup boxes, the object and backpack events the routines report, and the
// end of a backpack's life: eviction (00257b7c), removal timers (002568f0),
// destroys, the crate snapshot (00256b40) and the level reset (002570c0).

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <source_location>
#include <utility>

#include "combat_play.h"
#include "combat_play_impl.h"
#include "hotbox_registry.h"
#include "zh_math.h"

namespace tovik {

namespace {

namespace bf = backpack_field;

// These values go only into the object's words; no branch in the routines below tests them. They
// have to stay as they are because the object image is kept word for word.
constexpr std::uint32_t kBackpackTypeRecord = 0x00543650;
constexpr std::uint32_t kCrateClassWord = 0x004A7BE8;
// Categories handed to the object ID allocator: 245 for a backpack made here, 244 for a pickup
// box. Crates use neither for themselves, since their IDs come from the level records, but their
// boxes still take 244.
constexpr std::uint32_t kBackpackIdCategory = 245;
constexpr std::uint32_t kBoxIdCategory = 244;
// A running timer has to pass this value, not just reach it, before backpack_timer_stage destroys
// the backpack.
constexpr float kRemovalSeconds = 3.0f;
// Travels as raw float bits in the second argument of a kind 12 event, because event arguments are
// 32-bit integers.
constexpr float kReleaseDelay = 0.1f;

[[noreturn]] void backpack_object_fail(const std::string& sentence) {
    throw std::runtime_error("Backpack object: " + sentence);
}

// A float as the console's unit keeps it: no infinities or NaNs, denormals zero.
float backpack_checked(float value) {
    if (!std::isfinite(value))
        backpack_object_fail("a nonfinite float (the ZH FPU has no infinities or NaNs)");
    // The sign survives the flush: a tiny negative value becomes -0.0, which compares equal to
    // zero. A timer holding such a value therefore counts as running, because the timer tests ask
    // for less than zero.
    if (std::fpclassify(value) == FP_SUBNORMAL) return std::signbit(value) ? -0.0f : 0.0f;
    return value;
}

// Box addresses and backpack addresses lie in separate ranges, so an event can carry either kind
// in the same argument and the handler can tell them apart by value alone.
bool is_box_address(std::uint32_t a) {
    return a >= kBackpackBoxBase && a <= 0xCFFFFFFFu;
}
bool is_backpack_address(std::uint32_t a) {
    return a >= kBackpackAddressBase && a <= 0xB7FFFFFFu;
}

// Undoes the OR in make_backpack_box: the low 28 bits are the box's index on the player's actor.
// Address 0, which means no box, fails here, so callers test the box field first.
std::uint64_t box_index_of(std::uint32_t address) {
    if (!is_box_address(address)) combat_play_fail("not a backpack box of the session");
    return address & 0x0FFFFFFFu;
}

std::array<float, 3> backpack_xyz(const BackpackPoint& p) {
    return {p[0], p[1], p[2]};
}

// The run-time box rule of boxes around a thing in the world: centred on the
// transform's position, at least 2.5 each way across and 4 up and down, so a
// pack dropped by a body lying a hair above the floor is still reached by a
// player standing on it (the containment test is exact at the faces).
BackpackBounds backpack_box_bounds(const BackpackTransform& transform,
                                   const BackpackBounds& model) {
    // Bytes 64 to 79 of the transform are the last matrix row, the position. The box is derived
    // from the transform as it stands now, so the position has to be written before a box is made
    // or updated.
    HotboxPoint centre{};
    for (std::uint32_t k = 0; k < 4; ++k)
        centre[k] = backpack_checked(backpack_transform_f32(transform, 64 + 4 * k));
    const HotboxBounds box = runtime_hotbox_bounds(centre, model[0], model[1], false);
    return {box.min, box.max};
}

}  // namespace

// ---- Records, lookups and hosts ----

std::uint64_t CombatPlaySession::Impl::new_backpack_record(std::uint64_t owner, bool crate) {
    // The record's index, address and key are tied together: key minus kBackpackAddressBase gives
    // the index again, and many routines below rely on that. Records are therefore never erased or
    // reordered; a finished backpack is only flagged.
    const std::uint64_t n = backpack_records.size();
    if (n > 0x7FFFFFF) combat_play_fail("too many backpacks for the session's addresses");
    CombatBackpack record;
    record.owner = owner;
    record.address = kBackpackAddressBase + static_cast<std::uint32_t>(n);
    record.key = record.address;
    record.crate = crate ? 1 : 0;
    // Growing the vector can move the records, so a reference or pointer to a record taken before
    // this call must not be used after it.
    backpack_records.push_back(std::move(record));
    return n;
}

// Searches by key rather than address, so it also finds data-only backpacks, whose address is zero
// but whose key is kept. An unknown key throws.
CombatBackpack& CombatPlaySession::Impl::backpack_by_key(std::uint64_t key) {
    for (CombatBackpack& record : backpack_records)
        if (record.key == key) return record;
    combat_play_fail("not a backpack of the session");
}

// Zero is refused before the search because data-only records hold address 0 and the first of them
// would otherwise match.
CombatBackpack& CombatPlaySession::Impl::backpack_at(std::uint32_t address) {
    if (address != 0)
        for (CombatBackpack& record : backpack_records)
            if (record.address == address) return record;
    combat_play_fail("not a backpack address of the session");
}

// Owner addresses are kBackpackOwnerBase plus the actor's index. The lower bound is tested first,
// since the unsigned subtraction would wrap for a smaller address.
std::uint64_t CombatPlaySession::Impl::owner_index(std::uint32_t address) const {
    if (address < kBackpackOwnerBase || address - kBackpackOwnerBase >= handles.size())
        backpack_object_fail("an owner +300 that is not an actor address of the session");
    return address - kBackpackOwnerBase;
}

// Reads the actor's present state at each call and stores nothing, so an owner's changes show up
// the next time a backpack is tested. Without an item list callback has_items is left at its
// default.
WeaponBackpackOwner CombatPlaySession::Impl::owner_view(std::uint64_t actor) const {
    const SoloActorSimulation& a = world.actor(actor);
    WeaponBackpackOwner view;
    view.identity = static_cast<std::uint32_t>(actor_object_id(actor));
    const std::array<std::uint8_t, 3> root = a.root();
    view.enabled = root[0];
    view.present = root[1];
    view.retired = root[2];
    view.pickupable = a.pickupable();
    view.has_disguise = a.has_disguise();
    if (config.item_list_of && config.item_list_of(actor_object_id(actor)).has_any())
        view.has_items = 1;
    return view;
}

// Decides whether a backpack takes part in eviction. It does when it has no owner, when the actor
// at the owner address no longer has the stored identity, or when that owner is not pickupable and
// has neither disguise nor items. A body still worth reaching thus keeps its backpack.
bool CombatPlaySession::Impl::owner_counts(const CombatBackpack& record) const {
    const std::uint32_t owner = backpack_field_u32(record.object, bf::kOwner);
    if (owner == 0) return true;
    const WeaponBackpackOwner view = owner_view(owner_index(owner));
    if (view.identity != backpack_field_u32(record.object, bf::kOwnerIdentity)) return true;
    return view.pickupable == 0 && view.has_disguise == 0 && view.has_items == 0;
}

// Builds the callbacks for one backpack. They capture the record's number or address by value, not
// a reference to the record, because the record vector may move. A data-only backpack gets a host
// that only says boxes are not simulated.
WeaponBackpackHost CombatPlaySession::Impl::weapon_host(std::uint64_t n) {
    WeaponBackpackHost host;
    if (backpack_records.at(n).address == 0) {
        host.boxes_unsimulated = true;
        return host;
    }
    // The weapon routines ask for an object ID, but what they receive is the address of a finished
    // box: make_backpack_box allocates the ID, registers the box and returns the address for the
    // object's box field.
    if (config.backpack_world) host.allocate_object_id = [this, n] { return make_backpack_box(n); };
    host.owner = [this](std::uint32_t address) { return owner_view(owner_index(address)); };
    host.eye_point = [this] { return combat_actors->node_position(config.player, 255); };
    host.networked = static_cast<bool>(config.backpack_message_bridge);
    if (config.menu_screen != nullptr) {
        const std::uint32_t address = backpack_records[n].address;
        host.open_pickup_menu = [this, address](std::int32_t mode) {
            return owner_session->open_pickup_menu(address, mode, false);
        };
    }
    return host;
}

void CombatPlaySession::run_backpack(std::uint64_t n,
                                     const std::function<void(WeaponBackpackOps&)>& routine) {
    impl_->run_backpack(n, routine);
}

// Common path for changing a backpack's contents. The lengths of both event lists are noted first,
// so only events from that point on are applied and the record's earlier history is not replayed.
// The routine must not create backpacks, because the operations work directly on this record while
// it runs.
void CombatPlaySession::Impl::run_backpack(std::uint64_t n,
                                           const std::function<void(WeaponBackpackOps&)>& routine) {
    Impl& s = *this;
    CombatBackpack& record = s.backpack_records.at(n);
    const std::size_t events = record.backpack_events.size();
    const std::size_t objects = record.object_events.size();
    const WeaponBackpackHost host = s.weapon_host(n);
    WeaponBackpackOps ops{record.object, s.database, host, record.backpack_events};
    routine(ops);
    if (s.backpack_records[n].address == 0) return;  // data-only: no world to apply to
    // Weapon events go first: showing the backpack, making it active and setting box words happen
    // before the object events that make_backpack_box or its callers may have queued.
    s.apply_backpack_events(n, events);
    s.apply_object_events(n, objects);
}

// Builds the operations directly instead of going through run_backpack, so packing the contents
// applies no events to the world.
std::vector<std::uint8_t> CombatPlaySession::packed_contents(std::uint64_t n) {
    Impl& s = *impl_;
    CombatBackpack& record = s.backpack_records.at(n);
    const WeaponBackpackHost host = s.weapon_host(n);
    WeaponBackpackOps ops{record.object, s.database, host, record.backpack_events};
    return write_backpack_contents(ops);
}

const std::vector<CombatBackpack>& CombatPlaySession::backpacks() const {
    return impl_->backpack_records;
}
const std::vector<std::uint32_t>& CombatPlaySession::backpack_addresses() const {
    return impl_->backpack_list;
}
float CombatPlaySession::backpack_clock() const {
    return impl_->backpack_clock;
}

// A zero key marks an owner whose backpack has been destroyed, so it counts as none. Returns the
// key, while body_backpack returns the record number.
std::optional<std::uint64_t> CombatPlaySession::Impl::backpack_of_owner(std::uint64_t actor) const {
    for (const auto& [owner, key] : owner_map)
        if (owner == actor && key != 0) return key;
    return std::nullopt;
}

// Turns a body's handle into the number of its backpack record. The number is worked out from the
// record's place in the vector, which also holds for data-only backpacks.
std::optional<std::uint64_t> CombatPlaySession::Impl::body_backpack(std::uint64_t handle) {
    const std::uint64_t actor = actor_index(handle, std::source_location::current());
    for (const auto& [owner, key] : owner_map) {
        if (owner != actor) continue;
        if (key == 0) return std::nullopt;
        const CombatBackpack& record = backpack_by_key(key);
        return static_cast<std::uint64_t>(&record - backpack_records.data());
    }
    return std::nullopt;
}

// Callbacks the actor combat code uses when bodies are picked up, carried and put down. Hiding
// throws when the body has no backpack, while the switch and notice callbacks then do nothing.
ActorCombatHostCallbacks CombatPlaySession::Impl::body_backpack_host() {
    ActorCombatHostCallbacks host;
    host.body_pickup_test = [this](std::uint64_t handle) { return body_backpack(handle).has_value(); };
    // 00256120: the carried body's backpack loses its pickup box.
    host.backpack_hide = [this](std::uint64_t handle) {
        const std::optional<std::uint64_t> n = body_backpack(handle);
        if (!n) combat_play_fail("00256120: the body has no backpack +3464");
        owner_session->remove_backpack_box(*n);
    };
    // The body's backpack drops where the body lies, with a new box.
    host.weapon_pickup_switch = [this](std::uint64_t handle) {
        if (const std::optional<std::uint64_t> n = body_backpack(handle))
            owner_session->drop_backpack_at_owner(*n);
    };
    // The backpack follows the carried body, without placement.
    host.body_pickup_notice = [this](std::uint64_t handle) {
        const std::optional<std::uint64_t> n = body_backpack(handle);
        if (!n) return;
        // place_backpack only queues its events, so the list length is noted before the move and
        // the new entries are applied after it. With placement off the region and lift tests are
        // skipped; the transform moves, and the box too if there is one.
        const std::size_t from = backpack_records[*n].object_events.size();
        place_backpack(*n, transform_at_owner(backpack_records[*n].owner), false);
        apply_object_events(*n, from);
    };
    return host;
}

// Finds a backpack by object ID among records that are active, not destroyed and not yet released.
// Destroyed records stay in the vector, so an ID alone would also match those still waiting for
// their release.
std::optional<std::uint64_t> CombatPlaySession::live_backpack_of_object(
    std::uint32_t object_id) const {
    const std::vector<CombatBackpack>& records = impl_->backpack_records;
    for (std::uint64_t n = 0; n < records.size(); ++n)
        if (records[n].active != 0 && records[n].destroyed == 0 && records[n].deleted == 0 &&
            backpack_field_u32(records[n].object, bf::kObjectId) == object_id)
            return n;
    return std::nullopt;
}

// Queues an event only. Nothing in the world changes until apply_object_events reaches it, so
// whoever queues is responsible for having it applied.
void CombatPlaySession::Impl::object_event(std::uint64_t n, std::uint32_t kind, std::uint32_t a,
                                           std::uint32_t b, std::uint32_t c) {
    backpack_records.at(n).object_events.push_back({kind, a, b, c, 0, {}, {}});
}

// ---- Boxes, placement and owners ----

std::uint32_t CombatPlaySession::Impl::make_backpack_box(std::uint64_t n) {
    if (!config.backpack_world || !config.backpack_world->allocate_object_id)
        combat_play_fail("00170e20: the object ID allocator 0040c240 is not supplied");
    const std::uint32_t id = config.backpack_world->allocate_object_id(kBoxIdCategory);
    CombatBackpack& record = backpack_records.at(n);
    // Construction sets byte 80 of the transform; it is cleared here as the position is read for
    // the box.
    set_backpack_transform_u8(record.transform, 80, 0);
    const BackpackBounds bounds =
        backpack_box_bounds(record.transform, config.backpack_world->model_box);
    // Backpack boxes are registered on the player's actor, not on the owner's. Later calls that
    // change or release a box must go to the same actor, because the index means something only
    // there.
    const std::uint64_t index =
        world.actor(config.player)
            .add_object_box(
                static_cast<std::int32_t>(id),
                static_cast<std::int32_t>(backpack_field_u32(record.object, bf::kObjectId)),
                bounds[0], bounds[1]);
    record.box = index;
    record.box_bounds = bounds;
    return kBackpackBoxBase | static_cast<std::uint32_t>(index);
}

// Recomputes the bounds of an existing box after the backpack has moved. The box field must be
// nonzero, as the address check throws on zero.
void CombatPlaySession::Impl::update_backpack_box(std::uint64_t n) {
    if (!config.backpack_world)
        backpack_object_fail(
            "the box update 00171050 (vt+88 00253fb0, box +70 / +80) is not hosted");
    CombatBackpack& record = backpack_records.at(n);
    const std::uint32_t box = backpack_field_u32(record.object, bf::kBox);
    set_backpack_transform_u8(record.transform, 80, 0);
    const BackpackBounds bounds =
        backpack_box_bounds(record.transform, config.backpack_world->model_box);
    // Kind 18 is only a report: apply_object_events has no case for it, so the bounds are set on
    // the actor right here. Replaying the event does not move the box again.
    record.object_events.push_back({18, box, 0, 0, 0, bounds[0], bounds[1]});
    const std::uint64_t index = box_index_of(box);
    world.actor(config.player)
        .set_hotbox_bounds(index, backpack_xyz(bounds[0]), backpack_xyz(bounds[1]));
    // The bounds copy is refreshed by box index, so the records' copies agree with the actor's box
    // whichever record holds it.
    for (CombatBackpack& other : backpack_records)
        if (other.box == index) other.box_bounds = bounds;
}

// Sets the shown byte and nothing else; the active flag and the box are handled separately. A
// drawn backpack with a third component is refused.
void CombatPlaySession::Impl::show_backpack(std::uint64_t n) {
    WeaponBackpack& o = backpack_records.at(n).object;
    if (backpack_field_u32(o, bf::kThirdComponent) != 0 && backpack_field_u8(o, bf::kDrawn) != 0)
        backpack_object_fail("003ce980 with a +58 component (its virtual +48) is not ported");
    set_backpack_field_u8(o, bf::kShown, 1);
}

// Writes the transform and, with placement set, finds the region under the new position and tests
// for a lift below. Placement needs config.backpack_world, which is dereferenced at once. Events
// are queued, not applied.
void CombatPlaySession::Impl::place_backpack(std::uint64_t n, const CombatMatrix& matrix,
                                             bool placement) {
    CombatBackpack& record = backpack_records.at(n);
    // The rows start at byte 16 and are 16 bytes apart, so row 3, the position, lands at 16 + 48 =
    // 64, where the box and carry code read it.
    for (std::uint32_t r = 0; r < 4; ++r)
        for (std::uint32_t c = 0; c < 4; ++c)
            set_backpack_transform_f32(record.transform, 16 + 16 * r + 4 * c, matrix[r][c]);
    if (placement) {
        const BackpackWorld& w = *config.backpack_world;
        const BackpackPoint p = matrix[3];
        if (!w.region_at || !w.region_below)
            backpack_object_fail("the regions 00224ac0 / 002248a0 are not hosted");
        record.object_events.push_back({2, 0, 0, 0, 0, p, {}});
        // The region containing the point is tried first. If there is none, or its root is zero,
        // the region below is used instead. When that fails too the routine throws, because the
        // placement byte needs a region's flags.
        std::optional<BackpackRegion> used = w.region_at(p);
        set_backpack_field_u32(record.object, bf::kRegionRoot, used ? used->root : 0);
        if (backpack_field_u32(record.object, bf::kRegionRoot) == 0) {
            record.object_events.push_back({3, 0, 0, 0, 0, p, {}});
            used = w.region_below(p);
            if (!used || used->root == 0)
                backpack_object_fail(
                    "002561d0 reads the root bytes of a null region (002248a0 found none)");
            set_backpack_field_u32(record.object, bf::kRegionRoot, used->root);
        }
        // The byte is 0 only when f0 and f1 are nonzero and f2 is zero. For example f0 = 1, f1 =
        // 1, f2 = 0 gives 0, while f2 = 1 with the same others gives 1.
        set_backpack_field_u8(record.object, bf::kPlacement,
                              used->f1 != 0 && used->f0 != 0 && used->f2 == 0 ? 0 : 1);
        object_event(n, 4);
        // The start is a point, with w = 1, and the probe a direction, with w = 0. It reaches 3
        // units down, so from z = 10 it finds things down to z = 7.
        const BackpackPoint start{p[0], p[1], p[2], 1.0f};
        const BackpackPoint probe{0.0f, 0.0f, -3.0f, 0.0f};
        backpack_records[n].object_events.push_back({5, 0, 0, 0, 0, start, probe});
        if (!w.line_of_sight)
            backpack_object_fail(
                "the placement's line of sight (003caa50, virtual +c) is not hosted");
        // Only a hit of the lift category whose second value is 3 makes the backpack a rider;
        // other hits, or none, leave it where it was placed.
        if (const std::optional<BackpackLosHit> hit = w.line_of_sight(start, probe);
            hit && hit->first == w.lift_category && hit->second == 3) {
            if (!w.add_lift_rider)
                backpack_object_fail(
                    "a backpack dropped onto a lift: its rider vector (00256630 .. 002564a0) is "
                    "not "
                    "hosted");
            // The lift gets both address and object ID. The address finds the record, and the ID
            // lets lift_rider_valid notice later that the backpack has been released in the
            // meantime.
            const std::uint32_t id = backpack_field_u32(backpack_records[n].object, bf::kObjectId);
            object_event(n, 17, hit->object, backpack_records[n].address, id);
            w.add_lift_rider(hit->object, backpack_records[n].address, id);
        }
        object_event(n, 6);
    }
    // Comes last because the box bounds are computed from the transform written above.
    if (backpack_field_u32(backpack_records[n].object, bf::kBox) != 0) update_backpack_box(n);
}

// Links the backpack to an owner and gives it a box if the owner can be searched. The transform
// must already be placed, since the box is made from it. Owner address 0 means no owner and never
// leads to a box.
void CombatPlaySession::Impl::attach_backpack_owner(std::uint64_t n, std::uint32_t owner_address) {
    std::optional<WeaponBackpackOwner> view;
    // The view is taken before any field is written, so an address that is not an actor of the
    // session throws and leaves the object unchanged.
    if (owner_address != 0) view = owner_view(owner_index(owner_address));
    WeaponBackpack& o = backpack_records.at(n).object;
    set_backpack_field_u32(o, bf::kOwner, owner_address);
    set_backpack_field_u32(o, bf::kOwnerIdentity, view ? view->identity : 0xFFFFFFFF);
    const bool live = view && view->present != 0 && view->enabled != 0 && view->retired == 0;
    // Being pickupable or having a disguise counts only for an owner that is present, enabled and
    // not retired. Having items is enough by itself, whatever the root bytes say.
    if (!((live && (view->pickupable != 0 || view->has_disguise != 0)) ||
          (view && view->has_items != 0)))
        return;
    if (backpack_field_u32(o, bf::kBox) != 0) return;
    show_backpack(n);
    object_event(n, 7, backpack_records[n].address);
    if (backpack_field_u32(backpack_records[n].object, bf::kBox) == 0) give_box(n);
}

// The box must exist before its address can be stored. Kind 9 then makes the box carry the
// backpack's object ID, but only once the caller applies the queued events.
void CombatPlaySession::Impl::give_box(std::uint64_t n) {
    const std::uint32_t box = make_backpack_box(n);
    object_event(n, 8, box);
    set_backpack_field_u32(backpack_records[n].object, bf::kBox, box);
    object_event(n, 9, box, kBoxObjectIdAttribute,
                 backpack_field_u32(backpack_records[n].object, bf::kObjectId));
}

// Unlike attach_backpack_owner, this shows the crate and queues its activation before looking for
// a box, so a crate that already has one is still shown and activated.
void CombatPlaySession::Impl::give_crate_box(std::uint64_t n) {
    show_backpack(n);
    object_event(n, 7, backpack_records[n].address);
    if (backpack_field_u32(backpack_records[n].object, bf::kBox) != 0) return;
    if (!config.backpack_world || !config.backpack_world->allocate_object_id)
        backpack_object_fail("the hotbox 00170e20 is not hosted");
    give_box(n);
}

// ---- Construction ----

namespace {

// The object words every backpack and crate starts from.
void backpack_base_words(WeaponBackpack& o, std::uint32_t address) {
    // Words that do not depend on an owner or a level record. Both list words are computed from
    // the object's own address, so the address must be assigned first. The constructors overwrite
    // several of these, such as the network ID of a made backpack and the object ID of a crate.
    set_backpack_field_u32(o, bf::kClassWord, kBackpackClassWord);
    set_backpack_field_u32(o, bf::kSignature, kBackpackSignature);
    set_backpack_field_u32(o, bf::kTypeRecord, kBackpackTypeRecord);
    set_backpack_field_u32(o, bf::kNetworkId, 0xFFFFFFFF);
    set_backpack_field_u8(o, bf::kHostByte, 1);
    set_backpack_field_u32(o, bf::kListHead, address + 36);
    set_backpack_field_u32(o, bf::kListTail, address + 36);
    set_backpack_field_u8(o, bf::kDrawn, 1);
    set_backpack_field_u32(o, bf::kWord48, 0xFFFFFFFF);
    set_backpack_field_u32(o, bf::kWord56, 128);
    // Differs from 0xFFFFFFFF, which attach_backpack_owner writes when it is given no owner, so an
    // object that was never attached can be told from one attached to nobody.
    set_backpack_field_u32(o, bf::kOwnerIdentity, 0xFFFFFFFE);
    set_backpack_field_u32(o, bf::kOwner, 0);
}

}  // namespace

std::uint64_t CombatPlaySession::make_backpack(std::uint64_t owner, bool carried) {
    return impl_->make_backpack(owner, carried);
}

// Makes a backpack with a locally allocated ID and attaches it to its owner. Returns the key,
// which equals the address here, and not the record number; subtract kBackpackAddressBase to get
// the number.
std::uint64_t CombatPlaySession::Impl::make_backpack(std::uint64_t owner, bool carried) {
    if (!config.backpack_world || !config.backpack_world->allocate_object_id)
        combat_play_fail("00257640: the object ID allocator 0040c240 is not supplied");
    return construct_backpack(owner, carried, std::nullopt, true);
}

// Builds the object in a fixed order: record, ID, eviction, object words, placement, owner,
// network, and last the events. With remote_id set no ID is allocated and the given one is used
// whole. With attach_owner false the record still remembers the actor, but the object has no owner
// and gets no box here.
std::uint64_t CombatPlaySession::Impl::construct_backpack(std::uint64_t owner, bool carried,
                                                          std::optional<std::uint32_t> remote_id,
                                                          bool attach_owner) {
    Impl& s = *this;
    if (owner >= s.handles.size())
        backpack_object_fail(
            "00257640 without an actor (the identity placement 00257820) is not ported");
    const bool networked = static_cast<bool>(s.config.backpack_message_bridge);
    if (networked && !s.config.lan_local_index)
        combat_play_fail("002524a8: the LAN local index is not supplied");
    const std::uint64_t n = s.new_backpack_record(owner, false);
    const std::uint32_t id =
        remote_id ? 0 : s.config.backpack_world->allocate_object_id(kBackpackIdCategory);
    // Must run after the record is added and before the address joins the list. Eviction queues
    // its events on the newest record, which has to be this one, and the new backpack must be
    // neither counted nor chosen.
    s.evict_backpack();
    CombatBackpack* record = &s.backpack_records[n];
    const std::uint32_t address = record->address;
    s.object_event(n, 0, address);
    // The top byte names the maker: the local index plus one in a networked game, otherwise 1.
    // With local index 2 and allocated ID 0x15 the result is 0x03000015, so peers that allocate
    // the same low part still get different IDs.
    const std::uint32_t object_id =
        remote_id ? *remote_id
                  : id | ((networked ? *s.config.lan_local_index + 1 : 1u) << 24);
    backpack_base_words(record->object, address);
    set_backpack_field_u32(record->object, bf::kObjectId, object_id);
    set_backpack_field_u8(record->object, bf::kKindByte, 3);
    set_backpack_field_u32(record->object, bf::kNetworkId, object_id);
    set_backpack_field_u8(record->object, bf::kBackpackByte, 1);
    {
        // The initial reset runs with an empty host and a throwaway event list, so clearing the
        // slots reports nothing and touches no box.
        std::vector<WeaponBackpackEvent> none;
        const WeaponBackpackHost host;
        WeaponBackpackOps ops{record->object, s.database, host, none};
        ops.reset(false, WeaponInventory{});
    }
    const std::uint32_t transform = kBackpackTransformBase + static_cast<std::uint32_t>(n);
    s.object_event(n, 1, transform);
    record = &s.backpack_records[n];
    set_backpack_transform_u32(record->transform, 0, kBackpackTransformClass);
    set_backpack_transform_u8(record->transform, 80, 1);
    set_backpack_field_u32(record->object, bf::kTransform, transform);
    set_backpack_field_u8(record->object, bf::kAttached, 1);
    set_backpack_field_u8(record->object, bf::kTakeAll, 1);
    set_backpack_field_u8(record->object, bf::kCrate, 0);
    // Eviction compares these times to find the oldest backpack of a class, so they must come from
    // the session's backpack clock.
    set_backpack_field_f32(record->object, bf::kCreated, s.backpack_clock);
    s.backpack_list.push_back(address);

    // Placement comes before the owner, because attaching may make a box and the box takes its
    // centre from the transform.
    s.place_backpack(n, s.transform_at_owner(owner), true);
    s.attach_backpack_owner(
        n, attach_owner ? kBackpackOwnerBase + static_cast<std::uint32_t>(owner) : 0);
    if (networked) {
        // A backpack made in a networked game is held by its maker.
        record = &s.backpack_records[n];
        const std::uint32_t local = *s.config.lan_local_index;
        set_backpack_field_u32(record->object, bf::kHolder, local);
        set_backpack_field_u32(record->object, bf::kNetworkId, object_id);
        // The peer reported with the object is this one, unless lan_byte is zero; then the host
        // byte's word is cleared and the index is asked for through lan_object_index.
        std::uint32_t peer = local;
        if (s.config.lan_byte == 0) {
            set_backpack_field_u32(record->object, bf::kHostByte, 0);
            if (!s.config.lan_object_index)
                combat_play_fail("002ebba0 (the session host's index) is not hosted");
            peer = s.config.lan_object_index(20, 0);
        }
        s.object_event(n, 19, object_id, peer, address);
    }

    // An existing entry for the owner is overwritten rather than doubled, because body_backpack
    // stops at the first entry for an actor. An entry left with key 0 after a destroy is reused
    // this way.
    if (carried) {
        bool found = false;
        for (auto& [actor, key] : s.owner_map)
            if (actor == owner) {
                key = address;
                found = true;
            }
        if (!found) s.owner_map.emplace_back(owner, address);
    }
    // Applied from the start of the list, since none of this record's events have been applied
    // yet. That includes the box removal evict_backpack may have queued here for another backpack.
    s.apply_object_events(n, 0);
    s.frame.created_backpacks.push_back(n);
    return address;
}

// Without a simulated world this makes a data-only backpack: it holds contents and a key but has
// no address, transform, box or place in the backpack list. The configuration has to allow that
// explicitly, or the call throws.
std::uint64_t CombatPlaySession::Impl::make_body_backpack(std::uint64_t owner) {
    if (config.backpack_world) return make_backpack(owner, true);
    if (!config.backpacks_not_simulated)
        combat_play_fail("the backpack object 00257640 (vtable 004dc350) is not hosted");
    const std::uint64_t n = new_backpack_record(owner, false);
    CombatBackpack& record = backpack_records[n];
    // Clearing the address, not the key, is what marks the record as data-only. run_backpack sees
    // the zero and stops before applying events, while key lookups and the key-to-number
    // subtraction keep working.
    record.address = 0;
    {
        std::vector<WeaponBackpackEvent> none;
        const WeaponBackpackHost host;
        WeaponBackpackOps ops{record.object, database, host, none};
        ops.reset(false, WeaponInventory{});
    }
    set_backpack_field_u8(record.object, bf::kTakeAll, 1);
    data_only_backpacks.push_back(n);
    owner_map.emplace_back(owner, record.key);
    return record.key;
}

// Notes the item in the record's own list, then adds it to the object's slots. The number is
// derived from the key and not the address, so it also works for data-only backpacks.
void CombatPlaySession::Impl::backpack_add_weapon(std::uint64_t key, std::int32_t weapon,
                                                  std::int32_t reserve, std::int32_t loaded) {
    CombatBackpack& record = backpack_by_key(key);
    record.added_items.push_back({weapon, reserve, loaded});
    const std::uint64_t n = record.key - kBackpackAddressBase;
    run_backpack(n, [&](WeaponBackpackOps& ops) { ops.add(weapon, reserve, loaded, 0); });
}

void CombatPlaySession::Impl::backpack_mark(std::uint64_t key, std::int32_t armour,
                                            std::int32_t maximum) {
    CombatBackpack& record = backpack_by_key(key);
    // Only the first armour is remembered in the record, while push_armour runs on every call.
    if (!record.added_armour) record.added_armour = std::pair{armour, maximum};
    const std::uint64_t n = record.key - kBackpackAddressBase;
    run_backpack(n, [&](WeaponBackpackOps& ops) { ops.push_armour(armour, maximum); });
}

// Turns each level record into a crate: object words, transform, items, armour, an optional
// collision object, then the crate flags and a box. Returns record numbers in the order of the
// input, unlike make_backpack, which returns a key.
std::vector<std::uint64_t> CombatPlaySession::construct_crates(
    const std::vector<BackpackInvRecord>& records, const BackpackCollisionLookup& lookup) {
    Impl& s = *impl_;
    if (!s.config.backpack_world)
        combat_play_fail("001c2a10: the INV: crates need CombatPlayConfig::backpack_world");
    std::vector<std::uint64_t> numbers;
    for (const BackpackInvRecord& inv : records) {
        // The owner number 0 is a filler here. The object's owner word stays 0, so a crate is
        // treated as having no owner.
        const std::uint64_t n = s.new_backpack_record(0, true);
        const std::uint32_t address = s.backpack_records[n].address;
        const std::uint32_t transform = kBackpackTransformBase + static_cast<std::uint32_t>(n);
        {
            CombatBackpack& record = s.backpack_records[n];
            backpack_base_words(record.object, address);
            set_backpack_field_u32(record.object, bf::kObjectId, 0xFFFFFFFF);
            set_backpack_field_u8(record.object, bf::kKindByte, 0);
            set_backpack_field_u32(record.object, bf::kCrateWord, kCrateClassWord);
            std::vector<WeaponBackpackEvent> none;
            const WeaponBackpackHost host;
            WeaponBackpackOps ops{record.object, s.database, host, none};
            ops.reset(false, WeaponInventory{});
            s.object_event(n, 1, transform);
            set_backpack_transform_u32(record.transform, 0, kBackpackTransformClass);
            // The step of 20 bytes runs down the diagonal: 16, 36, 56 and 76. This gives an
            // identity matrix, whose position row is filled in below.
            for (std::uint32_t k = 0; k < 4; ++k)
                set_backpack_transform_f32(record.transform, 16 + 20 * k, 1.0f);
            set_backpack_transform_u8(record.transform, 80, 1);
            set_backpack_field_u32(record.object, bf::kTransform, transform);
            set_backpack_field_u8(record.object, bf::kAttached, 1);
            // The two 16-bit halves form the ID: high 0x0012 and low 0x0034 give 0x00120034. The
            // crate snapshot and set_crate_present look crates up by this value.
            set_backpack_field_u32(record.object, bf::kObjectId,
                                   (static_cast<std::uint32_t>(inv.id_high) << 16) | inv.id_low);
            for (std::uint32_t k = 0; k < 3; ++k)
                set_backpack_transform_f32(record.transform, 64 + 4 * k, inv.position[k]);
            set_backpack_transform_f32(record.transform, 76, 1.0f);
        }
        for (const BackpackInvItem& item : inv.items) {
            // A negative weapon number marks an empty entry and must be skipped before the
            // database lookup.
            if (item.weapon < 0) continue;
            const WeaponRecord& weapon = s.database.record(item.weapon);
            const auto clip = weapon_record_i32(weapon, weapon_field::kClip);
            // An entry without clips is dropped, except for a weapon whose clip size is 0, which
            // has no ammunition to count.
            if (item.clips <= 0 && clip != 0) continue;
            const std::uint8_t kind = weapon_record_u8(weapon, weapon_field::kHoldClass);
            std::int32_t clips_left = 0;
            std::int32_t copies = 0;
            // Hold classes 1 and 7 are merged into a single add holding the ammunition of all
            // copies; other classes add each copy separately. One clip is taken off because it
            // goes in as the loaded one. With 3 clips, 2 copies and a clip size of 6, the merged
            // form gives one weapon with 5 * 6 = 30 in reserve and 6 loaded, while the other gives
            // two weapons with 12 in reserve and 6 loaded each.
            if (kind == 1 || kind == 7) {
                clips_left = item.clips * item.copies - 1;
                copies = 1;
            } else {
                if (item.copies <= 0) continue;
                clips_left = item.clips - 1;
                copies = item.copies;
            }
            for (std::int32_t j = 0; j < copies; ++j) {
                if (inv.version < 0x39)
                    backpack_object_fail(
                        "00257f30 below version 0x39 passes the caller's stale $fp as the slot "
                        "flag "
                        "to 00255af0");
                const std::int32_t reserve = clips_left * clip;
                s.backpack_records[n].object_events.push_back(
                    {14,
                     static_cast<std::uint32_t>(item.weapon),
                     static_cast<std::uint32_t>(reserve),
                     static_cast<std::uint32_t>(clip),
                     item.slot_flag,
                     {},
                     {}});
                s.backpack_records[n].added_items.push_back({item.weapon, reserve, clip});
                s.run_backpack(n, [&](WeaponBackpackOps& ops) {
                    ops.add(item.weapon, reserve, clip, item.slot_flag);
                });
            }
        }
        WeaponBackpack& o = s.backpack_records[n].object;
        // The armour count rises even if adding an item has already left armour in the object, but
        // amount and maximum are written only for the first one.
        if (inv.armour_present > 0 && inv.armour != 0) {
            const std::uint32_t count = backpack_field_u32(o, bf::kArmourCount);
            set_backpack_field_u32(o, bf::kArmourCount, count + 1);
            if (count == 0) {
                set_backpack_field_u32(o, bf::kArmour, inv.armour);
                set_backpack_field_u32(o, bf::kArmourMax, inv.armour);
            }
            if (backpack_field_u32(o, bf::kBox) == 0) s.give_crate_box(n);
        }
        // Both halves must differ from 0xFFFFFFFF for the crate to name a collision object. If the
        // lookup finds it, an event records the link; if not, the crate itself is shown.
        if (inv.collision[0] != 0xFFFFFFFF && inv.collision[1] != 0xFFFFFFFF) {
            s.object_event(n, 15, inv.collision[0], inv.collision[1]);
            if (!lookup) backpack_object_fail("IdMgr_FindCollision 0040c480 is not hosted");
            if (const std::optional<std::uint32_t> object =
                    lookup(static_cast<std::int32_t>(inv.collision[0]), inv.collision[1]))
                s.object_event(n, 16, *object, address, 1);
            else
                s.show_backpack(n);
        }
        WeaponBackpack& crate = s.backpack_records[n].object;
        set_backpack_field_u32(crate, bf::kRegionRoot, 0);
        set_backpack_field_u8(crate, bf::kTakeAll, 0);
        set_backpack_field_u8(crate, bf::kCrate, 1);
        // Catches crates that have received no box so far, for instance those without items or
        // armour, so that they can still be reached.
        if (backpack_field_u32(crate, bf::kBox) == 0) s.give_crate_box(n);
        // Class 0 keeps crates out of eviction, which counts and picks only classes of 2 and
        // above.
        set_backpack_field_u32(s.backpack_records[n].object, bf::kEviction, 0);
        set_backpack_field_f32(s.backpack_records[n].object, bf::kCreated, 0.0f);
        if (backpack_field_u32(s.backpack_records[n].object, bf::kArmourCount) != 0)
            s.backpack_records[n].added_armour =
                std::pair{backpack_field_i32(s.backpack_records[n].object, bf::kArmour),
                          backpack_field_i32(s.backpack_records[n].object, bf::kArmourMax)};
        // Events queued outside run_backpack, such as the activation and the box words from
        // give_crate_box, have not taken effect until this call.
        s.apply_object_events(n, 0);
        s.backpack_list.push_back(address);
        numbers.push_back(n);
    }
    return numbers;
}

// Changes only the shown byte of the first matching crate that has not been released; its box,
// contents and active flag stay as they are. Returns false when no such crate exists.
bool CombatPlaySession::set_crate_present(std::uint32_t object_id, bool present) {
    for (CombatBackpack& record : impl_->backpack_records) {
        if (record.crate == 0 || record.deleted != 0 ||
            backpack_field_u32(record.object, bf::kObjectId) != object_id)
            continue;
        if (backpack_field_u32(record.object, bf::kThirdComponent) != 0)
            backpack_object_fail(
                "003ce980 / 003ce790 with a +58 component (its virtual +48 / +4c) is not ported");
        set_backpack_field_u8(record.object, bf::kShown, present ? 1 : 0);
        return true;
    }
    return false;
}

CombatMatrix CombatPlaySession::Impl::transform_at_owner(std::uint64_t owner) const {
    // Lying at the owner: a quarter turn about x, at the owner's position.
    const float c = backpack_checked(zh_math::cosf(1.5707964f));
    const float sn = backpack_checked(zh_math::sinf(1.5707964f));
    // Rows hold the axes and the last row the position, so a row vector is multiplied from the
    // left. Row 1 turns the pack's y axis to nearly (0, 0, 1), which lays it flat.
    CombatMatrix at{};
    at[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    at[1] = {0.0f, c, sn, 0.0f};
    at[2] = {0.0f, -sn, c, 0.0f};
    at[3] = world.actor(owner).root_matrix().position;
    return at;
}

// ---- Lifts and owners ----

void CombatPlaySession::carry_backpack(std::uint32_t address, bool mode,
                                       const CombatMatrix& message) {
    Impl& s = *impl_;
    CombatBackpack& r = s.backpack_at(address);
    if (r.deleted != 0) backpack_object_fail("00218200 carries a deleted backpack");
    const std::uint64_t n = r.key - kBackpackAddressBase;
    const std::size_t from = r.object_events.size();
    if (backpack_field_u32(r.object, bf::kTransform) != 0) {
        // With mode set, the fourth component is added too and the box is left alone. Without it
        // only x, y and z move, and an existing box is recomputed to follow.
        if (mode) {
            // 003cea10, mode 3: the message's last row moves the position row.
            set_backpack_transform_u8(r.transform, 80, 0);
            for (std::uint32_t k = 0; k < 4; ++k) {
                const float p = backpack_checked(backpack_transform_f32(r.transform, 64 + 4 * k));
                set_backpack_transform_f32(r.transform, 64 + 4 * k,
                                           backpack_checked(p + backpack_checked(message[3][k])));
            }
            if (backpack_field_u32(r.object, bf::kSecondComponent) != 0)
                backpack_object_fail("003cea10: the +54 component copy (003ced30) is not ported");
            if (backpack_field_u32(r.object, bf::kThirdComponent) != 0)
                backpack_object_fail(
                    "003cea10: the +58 component's virtual +50 (003cedac) is not ported");
        } else {
            for (std::uint32_t k = 0; k < 3; ++k) {
                const float p = backpack_checked(backpack_transform_f32(r.transform, 64 + 4 * k));
                set_backpack_transform_f32(r.transform, 64 + 4 * k,
                                           backpack_checked(p + backpack_checked(message[3][k])));
            }
            if (backpack_field_u32(r.object, bf::kBox) != 0) s.update_backpack_box(n);
        }
    }
    s.apply_object_events(n, from);
}

void CombatPlaySession::move_rider(std::uint32_t rider, bool arrived, const CombatMatrix& transform) {
    carry_backpack(rider, arrived, transform);
}

// Tells a lift whether its stored rider still exists. A destroyed backpack stays valid until its
// deferred release runs, as long as the ID matches; the release then replaces the ID and sets the
// deleted flag.
bool CombatPlaySession::lift_rider_valid(std::uint32_t address, std::uint32_t object_id) {
    Impl& s = *impl_;
    const CombatBackpack& r = s.backpack_at(address);
    if (r.deleted != 0) return false;
    if (r.destroyed != 0 &&
        (!s.config.backpack_world || !s.config.backpack_world->deferred_release))
        backpack_object_fail(
            "a lift rider handle to a destroyed backpack: its deferred release 003cb230 (the "
            "destructor's +c) is not hosted");
    return backpack_field_u32(r.object, bf::kObjectId) == object_id;
}

// The stored identity is compared with the actor's present one, so an owner address that now
// stands for a different object gives no owner instead of the wrong one.
std::optional<WeaponBackpackOwner> CombatPlaySession::backpack_owner_view(std::uint64_t n) {
    Impl& s = *impl_;
    const CombatBackpack& r = s.backpack_records.at(n);
    const std::uint32_t owner = backpack_field_u32(r.object, bf::kOwner);
    if (owner == 0) return std::nullopt;
    const WeaponBackpackOwner view = s.owner_view(s.owner_index(owner));
    if (view.identity != backpack_field_u32(r.object, bf::kOwnerIdentity)) return std::nullopt;
    return view;
}

void CombatPlaySession::drop_backpack_at_owner(std::uint64_t n) {
    Impl& s = *impl_;
    const std::size_t from = s.backpack_records.at(n).object_events.size();
    // Placement moves a box that still exists; only a backpack without one gets a new box, made
    // after the move so that its bounds fit the new position.
    s.place_backpack(n, s.transform_at_owner(s.backpack_records[n].owner), true);
    if (backpack_field_u32(s.backpack_records[n].object, bf::kBox) == 0) s.give_box(n);
    s.apply_object_events(n, from);
}

// Does nothing when there is no box, so it may be called repeatedly. The backpack itself keeps its
// contents and its place in the list.
void CombatPlaySession::remove_backpack_box(std::uint64_t n) {
    Impl& s = *impl_;
    CombatBackpack& r = s.backpack_records.at(n);
    const std::uint32_t box = backpack_field_u32(r.object, bf::kBox);
    if (box == 0) return;
    const std::size_t from = r.object_events.size();
    // The order matters: kind 10 releases the box while noting which backpack held it, kind 11
    // uses that note to make the backpack inactive, and kind 12 reports the delayed release of the
    // box.
    s.object_event(n, 10, box);
    s.object_event(n, 11, box);
    s.object_event(n, 12, box, std::bit_cast<std::uint32_t>(kReleaseDelay));
    set_backpack_field_u32(s.backpack_records[n].object, bf::kBox, 0);
    s.apply_object_events(n, from);
}

// ---- Applying events ----

void CombatPlaySession::Impl::remove_box_from_records(std::uint64_t index) {
    world.actor(config.player).release_box(index);
    for (CombatBackpack& record : backpack_records)
        if (record.box == index) {
            record.box.reset();
            record.box_bounds.reset();
        }
}

// Carries out queued events from the given position. Kinds without a case, such as the placement,
// lift and collision reports, are there for readers of the list and change nothing here.
void CombatPlaySession::Impl::apply_object_events(std::uint64_t n, std::size_t from) {
    // A box removed by kind 10 still names its backpack for the kind 11 after it.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> removed_boxes;
    for (std::size_t i = from; i < backpack_records.at(n).object_events.size(); ++i) {
        // Copied, not referenced, because handlers call out to other code, and an event added
        // meanwhile could move the list. The loop reads the size again on each pass for the same
        // reason.
        const BackpackObjectEvent e = backpack_records[n].object_events[i];
        switch (e.kind) {
            case 7:
                backpack_records[n].active = 1;
                break;
            case 9:
                world.actor(config.player)
                    .set_hotbox_word(box_index_of(e.a), e.b, static_cast<std::int32_t>(e.c));
                break;
            case 10: {
                const std::uint64_t index = box_index_of(e.a);
                // The holders must be noted before the box is removed, since the removal clears
                // the index this search depends on.
                for (std::uint64_t k = 0; k < backpack_records.size(); ++k)
                    if (backpack_records[k].box == index) removed_boxes.emplace_back(e.a, k);
                remove_box_from_records(index);
                break;
            }
            case 11: {
                std::optional<std::uint64_t> target;
                // The argument is either a box or a backpack address. For a box, those removed
                // earlier in this run are searched first, then the records that still hold it; a
                // backpack address names its record directly.
                if (is_box_address(e.a)) {
                    for (const auto& [box, k] : removed_boxes)
                        if (box == e.a) target = k;
                    for (std::uint64_t k = 0; k < backpack_records.size() && !target; ++k)
                        if (backpack_records[k].box == box_index_of(e.a)) target = k;
                } else {
                    target = backpack_at(e.a).key - kBackpackAddressBase;
                }
                if (!target) combat_play_fail("not a backpack box of the session");
                backpack_records[*target].active = 0;
                // Only a backpack with a network ID is reported to the bridge. Single-player
                // backpacks have one too, as construct_backpack always sets it, while crates keep
                // 0xFFFFFFFF from the base words.
                if (const std::uint32_t network_id =
                        backpack_field_u32(backpack_records[*target].object, bf::kNetworkId);
                    network_id != 0xFFFFFFFFu && config.backpack_notice_bridge)
                    config.backpack_notice_bridge(network_id, backpack_records[*target].address);
                break;
            }
            case 12:
                // A kind 12 event for a box also arrives here, but its address differs from the
                // record's and it is passed over. Only the backpack's own release is scheduled.
                if (e.a == backpack_records[n].address) {
                    if (!config.backpack_world || !config.backpack_world->deferred_release)
                        backpack_object_fail(
                            "the deferred release 003cb230 (the destructor's +c) is not hosted");
                    config.backpack_world->deferred_release(e.a, [this, n] {
                        // Runs later, so the record is looked up again by number; a reference
                        // taken now could be stale by then. The record stays in the vector with
                        // its signature cleared and a released ID, which keeps the numbering of
                        // the others intact.
                        CombatBackpack& record = backpack_records.at(n);
                        set_backpack_field_u32(record.object, bf::kSignature, 0);
                        set_backpack_field_u32(record.object, bf::kObjectId, kBackpackReleasedId);
                        record.deleted = 1;
                    });
                }
                break;
            // The owner's entry is set to key 0 rather than removed. The lookups read that as no
            // backpack, and construct_backpack fills the same entry again.
            case 13: {
                const std::uint64_t actor = owner_index(e.a);
                bool found = false;
                for (auto& [owner, key] : owner_map)
                    if (owner == actor) {
                        key = 0;
                        found = true;
                    }
                if (!found) owner_map.emplace_back(actor, 0);
                break;
            }
            case 19:
                if (!config.netmap_bridge)
                    combat_play_fail("003fb650: the LAN backpack NetMap bridge is not supplied");
                config.netmap_bridge(e.a, e.b, e.c);
                break;
            case 20: {
                if (!config.backpack_message_bridge)
                    combat_play_fail("003c9420: the LAN backpack message bridge is not supplied");
                CombatBackpack& sent = backpack_at(e.b);
                // The arguments are, in order, the message type, the backpack sent, the peer byte
                // and the backpack named. The peer is cut to 8 bits, so 0xFFFFFFFF becomes 0xFF.
                BackpackMessage message{static_cast<std::uint8_t>(e.a),
                                        static_cast<std::uint8_t>(e.c),
                                        backpack_field_u32(sent.object, bf::kObjectId),
                                        backpack_field_u32(backpack_at(e.d).object, bf::kObjectId),
                                        kBackpackMessageEveryPeer,
                                        {}};
                // Only types 0 and 3 carry the packed contents; the others leave them empty.
                if (e.a == 0 || e.a == 3) {
                    const WeaponBackpackHost host = weapon_host(sent.key - kBackpackAddressBase);
                    WeaponBackpackOps ops{sent.object, database, host, sent.backpack_events};
                    message.contents = write_backpack_contents(ops);
                }
                config.backpack_message_bridge(message);
                break;
            }
            default:
                break;
        }
    }
}

// Carries out what the weapon routines reported for this backpack. The kind numbers are separate
// from those of the object events: here 5 releases a box and 8 destroys the backpack.
void CombatPlaySession::Impl::apply_backpack_events(std::uint64_t n, std::size_t from) {
    for (std::size_t i = from; i < backpack_records.at(n).backpack_events.size(); ++i) {
        const WeaponBackpackEvent e = backpack_records[n].backpack_events[i];
        switch (e.kind) {
            case 0:
                show_backpack(n);
                break;
            case 1:
                backpack_records[n].active = 1;
                break;
            case 3:
                world.actor(config.player)
                    .set_hotbox_word(box_index_of(e.a), e.b, static_cast<std::int32_t>(e.c));
                break;
            case 5: {
                const std::uint64_t index = box_index_of(e.a);
                world.actor(config.player).release_box(index);
                if (backpack_records[n].box == index) {
                    backpack_records[n].box.reset();
                    backpack_records[n].box_bounds.reset();
                }
                break;
            }
            case 8: {
                std::vector<BackpackObjectEvent> events;
                // The destroy events go into a local list first and are then appended to the
                // record. The position is noted after the destroy, so the run applied below starts
                // with the first of them.
                destroy_backpack_object(backpack_records[n].address, events);
                const std::size_t at = backpack_records[n].object_events.size();
                backpack_records[n].destroyed = 1;
                for (const BackpackObjectEvent& event : events)
                    backpack_records[n].object_events.push_back(event);
                apply_object_events(n, at);
                break;
            }
            case 16:
                if (!config.backpack_message_bridge)
                    combat_play_fail("003fb020: the LAN backpack message bridge is not supplied");
                // A type 2 message names the same object ID twice and carries a 16-bit value from
                // the event, with no contents.
                config.backpack_message_bridge({2, static_cast<std::uint8_t>(e.b), e.a, e.a,
                                                static_cast<std::uint16_t>(e.c), {}});
                break;
            default:
                break;
        }
    }
}

// ---- Removal ----

void CombatPlaySession::Impl::evict_backpack() {
    std::size_t count = 0;
    for (const std::uint32_t address : backpack_list) {
        const CombatBackpack& r = backpack_at(address);
        if (backpack_field_u8(r.object, bf::kCrate) == 0 &&
            backpack_field_u32(r.object, bf::kEviction) > 1 && owner_counts(r))
            ++count;
    }
    if (count < 13) return;
    // In a networked game only the backpacks this peer holds may be evicted
    // here; another peer's are removed by their holder's message.
    const bool networked = static_cast<bool>(config.backpack_message_bridge);
    if (networked && !config.lan_local_index)
        combat_play_fail("002524a8: the LAN local index is not supplied");
    const std::uint32_t local = networked ? *config.lan_local_index : 0;
    // A candidate must not be in use and must have a negative timer, meaning no removal is
    // running. One evicted before is passed over on both grounds. The opening count does not ask
    // for this, so 13 may be counted and none be a candidate.
    const auto candidate = [&](const CombatBackpack& r) {
        return owner_counts(r) && backpack_field_u8(r.object, bf::kInUse) == 0 &&
               backpack_checked(backpack_field_f32(r.object, bf::kTimer)) < 0.0f &&
               (!networked || backpack_field_u32(r.object, bf::kHolder) == local);
    };
    // The highest class goes first, and within it the oldest. With classes 2, 3 and 3 created at
    // 5, 40 and 12, the third is chosen: class 3 beats the older class 2, and 12 is earlier than
    // 40.
    std::uint32_t best_class = 0;
    for (const std::uint32_t address : backpack_list) {
        const CombatBackpack& r = backpack_at(address);
        if (candidate(r))
            best_class = std::max(best_class, backpack_field_u32(r.object, bf::kEviction));
    }
    if (best_class < 2) return;
    std::optional<std::uint32_t> chosen;
    float oldest = 10000000.0f;
    for (const std::uint32_t address : backpack_list) {
        const CombatBackpack& r = backpack_at(address);
        if (!candidate(r) || backpack_field_u32(r.object, bf::kEviction) != best_class) continue;
        const float created = backpack_checked(backpack_field_f32(r.object, bf::kCreated));
        // The strict comparison lets the first of several equally old backpacks in the list win.
        // Destroys swap entries around, so that need not be the one made first.
        if (created < oldest) {
            oldest = created;
            chosen = address;
        }
    }
    if (!chosen)
        backpack_object_fail(
            "the eviction 00257b7c found no backpack created before 1e7 (it stores through a null "
            "s3)");
    CombatBackpack& r = backpack_at(*chosen);
    // Eviction does not destroy at once. Starting the timer at 0 leaves the object in place
    // without a box until backpack_timer_stage has counted past the removal time.
    set_backpack_field_u8(r.object, bf::kInUse, 1);
    set_backpack_field_f32(r.object, bf::kTimer, 0.0f);
    if (const std::uint32_t box = backpack_field_u32(r.object, bf::kBox); box != 0) {
        // The events go with the backpack under construction, which applies them.
        const std::uint64_t n = backpack_records.size() - 1;
        object_event(n, 10, box);
        object_event(n, 11, box);
        object_event(n, 12, box, std::bit_cast<std::uint32_t>(kReleaseDelay));
        set_backpack_field_u32(r.object, bf::kBox, 0);
    }
}

// Takes a backpack off the list and writes the events of its end into the caller's list, without
// applying them or setting the destroyed flag; both are the caller's part. The record itself
// remains.
void CombatPlaySession::Impl::destroy_backpack_object(std::uint32_t address,
                                                      std::vector<BackpackObjectEvent>& events) {
    CombatBackpack& r = backpack_at(address);
    const auto push = [&](std::uint32_t kind, std::uint32_t a, std::uint32_t b = 0) {
        events.push_back({kind, a, b, 0, 0, {}, {}});
    };
    const std::uint32_t owner = backpack_field_u32(r.object, bf::kOwner);
    // The owner's entry is cleared only if the actor is still the one the backpack was attached
    // to; otherwise it could wipe the entry of a different body.
    if (owner != 0 &&
        owner_view(owner_index(owner)).identity == backpack_field_u32(r.object, bf::kOwnerIdentity))
        push(13, owner);
    // The holder of a shared backpack tells the other peers to start their
    // removal timers (a type-1 cNetBackpackMsg, no owner).
    if (config.backpack_message_bridge && backpack_field_u8(r.object, bf::kLocalOnly) == 0) {
        if (!config.lan_local_index) combat_play_fail("002524a8: the LAN local index is not supplied");
        if (backpack_field_u32(r.object, bf::kHolder) == *config.lan_local_index)
            events.push_back({20, 1, address, 0xFFFFFFFFu, address, {}, {}});
    }
    const std::uint32_t delay = std::bit_cast<std::uint32_t>(kReleaseDelay);
    if (const std::uint32_t box = backpack_field_u32(r.object, bf::kBox); box != 0) {
        push(10, box);
        push(11, box);
        push(12, box, delay);
        set_backpack_field_u32(r.object, bf::kBox, 0);
    }
    push(11, address);
    const auto it = std::find(backpack_list.begin(), backpack_list.end(), address);
    // The last entry fills the gap, so the order of the list is not kept. A loop that destroys
    // while walking must look at the same index again.
    if (it != backpack_list.end()) {
        *it = backpack_list.back();
        backpack_list.pop_back();
    }
    // Has to stay the last event of a destroy, because distribute_destroys ends each backpack's
    // run at it.
    push(12, address, delay);
}

// Splits a joint list of destroys into one run per backpack and applies each on its own record. A
// run ends at a kind 12 event with a backpack address; a box's kind 12 does not end it. If the
// first backpack has no box (11, 12) and the second has one (10, 11, 12, 11, 12), the cuts fall
// after the second and seventh event.
void CombatPlaySession::Impl::distribute_destroys(std::vector<BackpackObjectEvent>& events,
                                                  const char* routine) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind != 12 || !is_backpack_address(events[i].a)) continue;
        CombatBackpack& r = backpack_at(events[i].a);
        const std::uint64_t n = r.key - kBackpackAddressBase;
        // The open pickup menu still refers to this backpack by number, so destroying it is
        // refused before any of its events are applied.
        if (menu_backpack && *menu_backpack == n)
            combat_play_fail(std::string(routine) +
                             (std::string(routine) == "002568f0"
                                  ? " destroys the backpack of the open pickup menu (+314 is "
                                    "negative while it is open; not expected)"
                                  : " destroys the backpack of the open pickup menu (ResetLevel "
                                    "closes it first; RemoveAllBackpacks does not)"));
        const std::size_t at = r.object_events.size();
        r.object_events.insert(r.object_events.end(),
                               events.begin() + static_cast<std::ptrdiff_t>(start),
                               events.begin() + static_cast<std::ptrdiff_t>(i + 1));
        // Set before the events are applied, so that code reached from them already sees the
        // backpack as destroyed.
        r.destroyed = 1;
        apply_object_events(n, at);
        start = i + 1;
    }
    // Events left after the last cut belong to no finished destroy, which would mean the lists and
    // their end markers have come apart.
    if (start != events.size())
        combat_play_fail(std::string(routine) + ": events outside a destroy");
}

// Advances the backpack clock and the running removal timers by one step. Destroys are gathered
// during the walk and applied after it, so the list is not changed by event handlers while it is
// being walked.
void CombatPlaySession::backpack_timer_stage(float dt) {
    Impl& s = *impl_;
    const float step = backpack_checked(dt);
    s.backpack_clock = backpack_checked(s.backpack_clock + step);
    std::vector<BackpackObjectEvent> events;
    std::size_t i = 0;
    while (i < s.backpack_list.size()) {
        CombatBackpack& r = s.backpack_at(s.backpack_list[i]);
        const float t = backpack_checked(backpack_field_f32(r.object, bf::kTimer));
        // A negative timer is not running and stays as it is; 0 and above counts up.
        if (t < 0.0f) {
            ++i;
            continue;
        }
        const float stored = backpack_checked(t + step);
        set_backpack_field_f32(r.object, bf::kTimer, stored);
        // Exactly 3.0 is still kept. With steps of 0.5 from 0, the sixth stage stores 3.0 and
        // leaves the backpack, and the seventh stores 3.5 and destroys it.
        if (stored <= kRemovalSeconds) {
            ++i;
            continue;
        }
        // The index is not advanced, because the former last entry now stands at this position and
        // has not had its step yet.
        s.destroy_backpack_object(s.backpack_list[i], events);
    }
    s.distribute_destroys(events, "002568f0");
}

// Rebuilds the session's stored snapshot and returns a reference to it, so the next call replaces
// what the caller sees. restore_after_reset reads the same storage and so needs this to have run
// first to restore anything.
const std::vector<CrateSnapshotRecord>& CombatPlaySession::crate_snapshot() {
    Impl& s = *impl_;
    s.snapshot.clear();
    if (s.backpack_list.empty()) return s.snapshot;
    if (!s.config.backpack_world)
        combat_play_fail("00256b40: the crate snapshot needs CombatPlayConfig::backpack_world");
    for (const std::uint32_t address : s.backpack_list) {
        const CombatBackpack& r = s.backpack_at(address);
        if (backpack_field_u8(r.object, bf::kCrate) != 1) continue;
        CrateSnapshotRecord record;
        record.object_id = backpack_field_u32(r.object, bf::kObjectId);
        // Copies a raw stretch of the object from the slots onward, as long as the record's byte
        // array. The restore writes the same stretch back, so both must keep the same start and
        // size.
        std::memcpy(record.bytes.data(), r.object.bytes.data() + bf::kSlots, record.bytes.size());
        s.snapshot.push_back(record);
    }
    return s.snapshot;
}

// Destroys the backpacks that are not crates, then puts the snapshot contents back into the crates
// still listed and gives a new box to those without one. Returns false without a simulated world,
// where there is nothing to reset.
bool CombatPlaySession::restore_after_reset() {
    Impl& s = *impl_;
    if (!s.config.backpack_world) return false;
    std::vector<BackpackObjectEvent> destroys;
    std::size_t i = 0;
    while (i < s.backpack_list.size()) {
        if (backpack_field_u8(s.backpack_at(s.backpack_list[i]).object, bf::kCrate) != 0) {
            ++i;
            continue;
        }
        s.destroy_backpack_object(s.backpack_list[i], destroys);
    }
    // The destroys are applied before the restore begins, so their boxes are released before new
    // ones are made.
    s.distribute_destroys(destroys, "002570c0");

    std::vector<BackpackObjectEvent> restored;
    for (const std::uint32_t address : s.backpack_list) {
        CombatBackpack& r = s.backpack_at(address);
        const std::uint64_t n = r.key - kBackpackAddressBase;
        // Crates are matched by object ID, not by position, since the destroys above may have
        // reordered the list. A crate with no snapshot record keeps its present contents.
        for (const CrateSnapshotRecord& record : s.snapshot) {
            if (record.object_id != backpack_field_u32(r.object, bf::kObjectId)) continue;
            std::memcpy(s.backpack_records[n].object.bytes.data() + bf::kSlots, record.bytes.data(),
                        record.bytes.size());
            // The contents are already restored at this point; a crate that still has its box
            // keeps it and needs no events.
            if (backpack_field_u32(s.backpack_records[n].object, bf::kBox) != 0) continue;
            if (!s.config.backpack_world->allocate_object_id)
                backpack_object_fail("the hotbox 00170e20 (00256f30) is not hosted");
            const std::uint32_t box = s.make_backpack_box(n);
            restored.push_back({8, box, 0, 0, 0, {}, {}});
            set_backpack_field_u32(s.backpack_records[n].object, bf::kBox, box);
            restored.push_back({9,
                                box,
                                kBoxObjectIdAttribute,
                                backpack_field_u32(s.backpack_records[n].object, bf::kObjectId),
                                0,
                                {},
                                {}});
        }
    }
    // Only the kind 9 events are carried out, after the boxes have been made. Such an event names
    // just the box, so the record holding that box index is searched for; destroyed records are
    // left out.
    for (const BackpackObjectEvent& event : restored) {
        if (event.kind != 9) continue;
        const std::uint64_t index = box_index_of(event.a);
        std::optional<std::uint64_t> holder;
        for (std::uint64_t k = 0; k < s.backpack_records.size() && !holder; ++k)
            if (s.backpack_records[k].destroyed == 0 && s.backpack_records[k].box == index)
                holder = k;
        if (!holder) backpack_object_fail("00256d90: a restored box without its backpack");
        const std::size_t at = s.backpack_records[*holder].object_events.size();
        s.backpack_records[*holder].object_events.push_back(event);
        s.apply_object_events(*holder, at);
    }
    // Comes last, once the new boxes exist and carry their object IDs.
    s.world.actor(s.config.player).release_pending_boxes();
    s.line("002570c0: " + std::to_string(s.backpack_list.size()) + " backpacks kept, " +
           std::to_string(s.snapshot.size()) + " crate records restored");
    return true;
}

}  // namespace tovik
