/*
 * Prints what one frame of combat did, as text lines in a fixed order, from the frame's event
 * lists and the live session and world. print_combat_frame_report is the entry point and hands
 * each list to a helper. Some helpers also act on the HUD, switching gadget icons and posting
 * ticker notices, so the call is part of the HUD's update and not just logging. The caller's
 * CombatReportMemory carries over what was already printed, which keeps kills, burning, emitter
 * fades and HUD values from repeating. Events name actors by index or by handle, and each form has
 * its own label function.
 */
#include "combat_frame_report.h"

#include <array>
#include <bit>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "actor_world.h"
#include "combat_play.h"
#include "hud_object.h"
#include "hud_values.h"
#include "melee.h"
#include "thrown_flight.h"

namespace tovik::play {
namespace {

// Takes an actor's index and not its handle; combat_target_label is the one for handles. An index
// outside the list throws std::out_of_range through at().
std::string report_actor(const std::vector<std::int32_t>& actor_ids, std::uint64_t actor) {
    return std::to_string(actor_ids.at(actor));
}

void report_point(std::ostream& out, const CombatPoint& p) {
    out << " (" << p[0] << ", " << p[1] << ", " << p[2] << ")";
}

// A flashlight or goggles notice of the frame, with the HUD's gadget icons
// for kinds 7 and 8.
void report_flashlight_notice(std::ostream& out, const std::vector<std::int32_t>& actor_ids,
                              std::uint32_t f, std::uint64_t actor, const GogglesEvent& notice,
                              HudObject* hud) {
    static constexpr std::array<const char*, 9> kKinds = {
        "click sound 004f0c50 E_FLASHLIGHT (0020f860; gameSound with --mission-scripts)",
        "_LIGH byte (00142e00)",
        "spot registered (0022c650)",
        "spot unregistered (0022c720)",
        "spot deleted",
        "set state 0045b610",
        "goggle mode 001992b0 (not native)",
        "HUD flashlight 00244a80",
        "HUD goggles 00244b20"};
    // Checked before the table is indexed and before anything is printed. A new kind needs both a
    // table entry and a look at the numbers 7 and 8 tested below.
    if (notice.kind >= kKinds.size())
        throw std::runtime_error("Combat report: a flashlight notice of kind " +
                                 std::to_string(notice.kind) + " outside 0..8");
    out << "Flashlight at frame " << f << " of " << report_actor(actor_ids, actor) << ": "
        << kKinds[notice.kind] << " value " << notice.value;
    // These two kinds change the HUD as well as the text. Kind 7 switches icon 0 on for a nonzero
    // value; kind 8 passes the low byte of the value, so 0x102 arrives as 2. Without a HUD the
    // line says so and nothing else happens.
    if (notice.kind == 7 || notice.kind == 8) {
        if (hud == nullptr) {
            out << " (no HUD object)";
        } else if (notice.kind == 7) {
            hud->switch_gadget_icon(0, notice.value != 0);
        } else {
            hud->show_gadget_icon(static_cast<std::uint8_t>(notice.value & 0xFFu));
        }
    }
    out << "\n";
}

// The unhurt outcome prints as "refused", and an outcome without a case of its own prints as "no
// effect".
const char* melee_hit_text(MeleeOutcome outcome) {
    switch (outcome) {
        case MeleeOutcome::stunned:
            return "stunned";
        case MeleeOutcome::ignited:
            return "ignited";
        case MeleeOutcome::damaged:
            return "damaged";
        case MeleeOutcome::unhurt:
            return "refused";
        default:
            return "no effect";
    }
}

// Only 2 and 1 have their own wording; zero, negative and larger results all read as ignored.
const char* fire_result_text(std::int32_t result) {
    if (result == 2) return "fired";
    if (result == 1) return "not fired";
    return "ignored";
}

void report_shot(std::ostream& out, CombatPlaySession& session,
                 const std::vector<std::int32_t>& actor_ids, std::uint32_t f,
                 const CombatEvent& event, const ShotRequest& shot) {
    // Row 3 of the shot's matrix is printed as the origin and row 1 as the forward direction.
    const CombatMatrix& m = shot.frame;
    out << "Shot at frame " << f << " by " << report_actor(actor_ids, event.actor) << ": origin ("
        << m[3][0] << ", " << m[3][1] << ", " << m[3][2] << ") forward (" << m[1][0] << ", "
        << m[1][1] << ", " << m[1][2] << ") range " << shot.range;
    // The hit roll is mentioned only for a designated target; without one, shot.hit is not looked
    // at.
    if (shot.target != 0) {
        out << (shot.hit != 0 ? ", target designated, roll hit"
                              : ", target designated, roll missed");
    } else {
        out << ", no designated target";
    }
    if (shot.aim_view != 0) out << ", aim view";
    // The aim and accuracy come from the session as it stands when the report is printed, not from
    // the shot event, so they show later changes made in the same frame.
    const ActorCombatState& aim = session.combat_world().actor_combat_state(event.actor);
    out << " (aim +20 " << aim.aim << ", +24 " << aim.accuracy << ")\n";
}

// What a bullet ended on, by the range its code falls in.
void report_bullet_end(std::ostream& out, std::uint64_t code) {
    // The base of the range is subtracted to get the record's index: 0xa0000005 is NIE record 5
    // and 0xb0000012 is population object 18. Codes outside both ranges, above as well as below,
    // print unchanged as terrain resources.
    if (code >= 0xa0000000u && code <= 0xafffffffu) {
        out << " ended on NIE record " << (code - 0xa0000000u);
    } else if (code >= 0xb0000000u && code <= 0xbfffffffu) {
        out << " ended on population object " << (code - 0xb0000000u);
    } else {
        out << " ended on terrain resource " << code;
    }
}

// Sound and effect share one scheme: state 0 is none, state 1 a fixed default, and other states
// take the names stored in the record. The decal has no fixed default, so every nonzero state
// prints its texture. The casts to unsigned keep byte-sized fields from printing as characters.
void report_surface(std::ostream& out, const ImpactDecal& d) {
    out << "  surface property " << static_cast<unsigned>(d.property) << ": sound ";
    if (d.sound_state == 0) {
        out << "none";
    } else if (d.sound_state == 1) {
        out << "B_HIT_CONCRETE";
    } else {
        out << d.sound_kind << " " << d.sound_name;
    }
    out << ", effect ";
    if (d.effect_state == 0) {
        out << "none";
    } else if (d.effect_state == 1) {
        out << "00232120(4)";
    } else {
        out << d.effect;
    }
    out << ", decal ";
    if (d.decal_state == 0) {
        out << "none";
    } else {
        char size[64];
        // "%f" gives six decimals whatever precision the stream has, so a size of 0.25 prints as
        // 0.250000.
        std::snprintf(size, sizeof size, "%f", static_cast<double>(d.size));
        out << d.texture << " mode " << static_cast<unsigned>(d.blend) << " size " << size;
    }
    out << "\n";
}

// Kinds fall into three groups: 4 is the bullet's end, 8 to 11 the hold block, 12 to 14 the
// explosion. Other kinds print nothing. In the last two groups the closing else stands for one
// kind only, 8 and 14, so widening a range would give the new kind that wording.
void report_bullet(std::ostream& out, std::uint32_t f, const BulletEvent& b) {
    const std::int32_t s = b.kind;
    if (s == 4) {
        out << "Bullet " << b.bullet;
        report_bullet_end(out, b.object);
        out << " at frame " << f;
        report_point(out, b.point);
        out << "\n";
        // The surface lines are printed only when the impact carries a decal record, which also
        // holds the sound and effect.
        if (b.decal) report_surface(out, *b.decal);
    } else if (s >= 8 && s <= 11) {
        out << "Bullet " << b.bullet << " hold block at frame " << f << ": ";
        if (s == 9) {
            out << "area 0025a2d0 record " << b.value << " owner " << b.object;
        } else if (s == 10) {
            out << "blast 0021a200 owner " << b.object;
        } else if (s == 11) {
            out << (b.value == 1 ? "sound G_GRENEXP_INCIN at frame +50 (port-only: +100 is stale "
                                   "stack without a static hit)"
                                 : "sound G_GRENEXP_INCIN");
        } else {
            out << "statistic " << b.value;
        }
        report_point(out, b.point);
        out << "\n";
    } else if (s >= 12 && s <= 14) {
        out << "Bullet " << b.bullet << " explosion at frame " << f << ": ";
        if (s == 13) {
            out << "blast 0021a200 owner " << b.object << " damage " << b.value;
        } else if (s == 12) {
            out << "effect 00232460 id " << b.value;
        } else {
            out << "scorch decal 002797c0 texture " << b.value;
        }
        report_point(out, b.point);
        out << "\n";
    }
}

// A backpack made this frame: what was put in it, its contents stream
// (three slots of entries and the armour) and, when the world simulates it,
// its object, place, region and pickup box.
void report_backpack_drop(std::ostream& out, CombatPlaySession& session,
                          const std::vector<std::int32_t>& actor_ids, std::uint32_t f,
                          std::uint64_t n) {
    // The entry n is an index into the session's list of backpacks, and at() throws if the list
    // has no such entry.
    const CombatBackpack& pack = session.backpacks().at(n);
    out << "Backpack at frame " << f << " from " << report_actor(actor_ids, pack.owner)
        << " (001a3520):";
    // These are the items recorded as added. The contents that follow are read from the backpack's
    // object bytes, so the two parts of the line can be compared with each other.
    for (const BackpackAddedItem& item : pack.added_items)
        out << " item " << item.weapon << " (" << item.loaded << "/" << item.reserve << ")";
    if (pack.added_armour)
        out << " armor " << pack.added_armour->first << "/" << pack.added_armour->second;
    out << "; contents";
    namespace bf = backpack_field;
    for (std::uint32_t slot = 0; slot < 3; ++slot) {
        // Each of the three slots stores its own entry count, and a slot with none prints nothing.
        // A count of 2 in slot 1 gives two "[slot 1 item ...]" groups.
        const std::uint32_t entries =
            backpack_field_u32(pack.object, backpack_slot_offset(slot) + bf::kSlotEntryCount);
        for (std::uint32_t e = 0; e < entries; ++e) {
            const std::uint32_t at = backpack_entry_offset(slot, e);
            out << " [slot " << slot << " item "
                << backpack_field_i32(pack.object, at + bf::kEntryWeapon) << " x"
                << backpack_field_i32(pack.object, at + bf::kEntryCopies) << "]";
        }
    }
    // The armour values are printed only when the armour count is nonzero; the value and its
    // maximum are not tested themselves.
    if (backpack_field_u32(pack.object, bf::kArmourCount) != 0)
        out << " [armor " << backpack_field_u32(pack.object, bf::kArmour) << "/"
            << backpack_field_u32(pack.object, bf::kArmourMax) << "]";
    const std::uint32_t object = backpack_field_u32(pack.object, bf::kObjectId);
    // Object id 0 marks a backpack the world does not simulate. The line ends here, before the
    // transform, region and pickup box are read.
    if (object == 0) {
        out << " (not simulated: no model, placement, hotbox 00170e20, update or pickup)\n";
        return;
    }
    // std::hex stays set on a stream until changed, so std::dec has to follow the id or the later
    // region and hotbox numbers would print in hexadecimal. The transform offsets are in bytes, 4
    // apart, one float for each coordinate.
    out << "; object " << std::hex << object << std::dec << " at ("
        << backpack_transform_f32(pack.transform, 64) << ", "
        << backpack_transform_f32(pack.transform, 68) << ", "
        << backpack_transform_f32(pack.transform, 72) << ") region +2f8 "
        << backpack_field_u32(pack.object, bf::kRegionRoot) << " +2f4 "
        << static_cast<unsigned>(backpack_field_u8(pack.object, bf::kPlacement)) << "; hotbox ";
    if (pack.box) {
        out << *pack.box;
    } else {
        out << "none";
    }
    // The bounds are tested apart from the box id, so each is printed whenever it is present, also
    // without the other.
    if (pack.box_bounds) {
        const BackpackBounds& b = *pack.box_bounds;
        out << " (" << b[0][0] << ", " << b[0][1] << ", " << b[0][2] << ") .. (" << b[1][0] << ", "
            << b[1][1] << ", " << b[1][2] << ")";
    }
    out << "\n";
}

// A pickup from a backpack (a walk-in take, a pickup menu line or the co-op
// partner's take): its sounds, what the taker holds after it, whether the
// backpack went, then its notices, which the player's HUD ticker shows.
void report_backpack_pickup(std::ostream& out, CombatPlaySession& session, std::uint32_t f,
                            const BackpackTransaction& t, HudObject* hud) {
    // The backpack's index has to stay valid after the take, because its object id, crate mark and
    // destroyed mark are read here.
    const CombatBackpack& pack = session.backpacks().at(t.backpack);
    const char* partner = "Coop partner (port-only) ";
    // A set t.actor means the co-op partner took the items, and an empty one means the player. The
    // same test picks the inventory and decides where the notices go.
    if (t.actor) out << partner;
    out << "Backpack pickup at frame " << f << " ("
        << (t.routine == "001762c0" ? std::string("001774c8 -> 00254600 -> 00254da0")
                                    : "pickup menu " + t.routine)
        << ") of " << std::hex << backpack_field_u32(pack.object, backpack_field::kObjectId)
        << std::dec << (pack.crate != 0 ? " (INV: crate)" : "") << ":";
    // Only events of kind 15 are sounds for this line; other kinds in the list are passed over.
    for (const WeaponBackpackEvent& e : t.events)
        if (e.kind == 15)
            out << " sound " << std::hex << e.a << std::dec
                << " (0020f860; gameSound with --mission-scripts)";
    out << " armor " << t.armour << "/" << t.armour_maximum << "; inventory";
    // The inventory is the taker's as it stands now, so the slots include what this pickup gave.
    const WeaponInventory& held = session.inventory(t.actor.value_or(session.player()));
    for (std::uint32_t slot = 0; slot < held.slots.size(); ++slot) {
        const WeaponSlot& s = held.slots[slot];
        // A negative weapon id marks an empty slot. It is left out, but the printed slot numbers
        // still count it: with slot 1 empty, the line shows slots 0 and 2.
        if (s.weapon_id < 0) continue;
        out << " [slot " << slot << " item " << s.weapon_id << " " << s.loaded << "/" << s.reserve
            << "]";
    }
    out << " current " << static_cast<unsigned>(held.active_slot)
        << (pack.destroyed != 0 ? "; backpack destroyed (00254770)\n" : "; backpack kept\n");
    for (const std::string& notice : t.strings) {
        // The partner's notices are only printed. The continue skips the ticker, so the player's
        // HUD never shows them; the player's own notices are printed and, when there is a HUD,
        // posted in list order.
        if (t.actor) {
            out << partner << "notice at frame " << f << " (its own 00242b00 ticker, not drawn): "
                << notice << "\n";
            continue;
        }
        out << "HUD notice at frame " << f << " (00242b00 ticker): " << notice << "\n";
        if (hud != nullptr) hud->post_ticker_notice(notice);
    }
}

// A throw start by what the throw-start routine answered: the one-shot
// (byte 1 of the word) taken or refused, and the star's replication byte.
const char* throw_start_text(const ActorThrowStart& start) {
    // The bits above the low byte are tested first, so acceptance wins over refusal: 0x0100 and
    // 0x0101 are accepted, 0x0001 is refused, and 0 falls through to the last text. The separate
    // byte only chooses between the two accepted wordings.
    if ((start.word >> 8) != 0)
        return start.byte != 0 ? "accepted (00197140: one-shot 0x16; star message 004eeed0, a "
                                 "replication, not delivered locally)"
                               : "accepted (00197560: one-shot 0x16)";
    if ((start.word & 0xFFu) != 0) return "refused (state 0x16 already requested)";
    return "no secondary component or action 24 armed";
}

void report_melee_start(std::ostream& out, const ActorWorld& world,
                        const std::vector<std::int32_t>& actor_ids, std::uint32_t f,
                        const MeleeAttackLogEntry& melee) {
    // The attacker is an index and the target a handle, so each goes through its own label
    // function. A handle of 0 prints as "none".
    out << "Melee start at frame " << f << " by " << report_actor(actor_ids, melee.attacker)
        << ": target " << combat_target_label(world, actor_ids, melee.target.target);
    if (melee.target.takedown) out << " (takedown)";
    const MeleeAttackResult& r = melee.result;
    // A takedown is tested first, so it is named even when the result is also marked as started.
    // The "(takedown)" above belongs to the target that was chosen, while this text tells what the
    // attack did.
    out << ", " << (r.takedown ? "takedown ran" : r.started ? "swing started" : "not started");
    // The one-shot's answer has meaning only when it was asked for, so without a request neither
    // wording appears.
    if (r.one_shot_asked)
        out << (r.one_shot_accepted ? ", one-shot accepted" : ", one-shot refused");
    if (melee.camera) out << ", takedown camera";
    out << "\n";
    if (melee.tracker_unknown)
        out << "Melee at frame " << f << ": a locally owned attacker's hotbox tracker (the actor's look "
               "float pair) is not known here, so a swing starts without waiting on it\n";
}

// The order is a priority: a result with several flags set is named by the first of started, ended
// and handled.
const char* stunned_action_text(const ActorStunnedActionResult& result) {
    if (result.started) return "tased_loop installed";
    if (result.ended) return "retained motion queued";
    if (result.handled) return "handled";
    return "ignored";
}

// One air taser event by its name; the line-effect bookkeeping prints
// nothing. What each name carries is listed with TaserEvent.
void report_taser_event(std::ostream& out, const ActorWorld& world,
                        const std::vector<std::int32_t>& actor_ids, std::uint32_t f,
                        const TaserEvent& e) {
    // The two bookkeeping events return before the line is begun, so no stray heading is left in
    // the output.
    if (e.name == "create effect" || e.name == "destroy effect") return;
    // Called only by the branches that name a victim, which spares the search through the actors
    // for the other events. An event whose name matches no branch still prints its heading and a
    // line end.
    const auto victim = [&] { return combat_target_label(world, actor_ids, e.handle); };
    out << "Air taser at frame " << f << " by " << report_actor(actor_ids, e.actor) << ": "
        << e.name;
    if (e.name == "fire" || e.name == "fire busy") {
        out << " (00266200) target " << victim() << " subtarget " << e.second << " from state "
            << static_cast<unsigned>(e.value) << ", aim (" << e.vector[0] << ", " << e.vector[1]
            << ", " << e.vector[2] << ")";
    } else if (e.name == "state" || e.name == "release") {
        // The generic fields change their meaning with the name. Here second is the old state,
        // value the new one, and first holds the bits of a float, which is why it is bit-cast:
        // 0x40000000 prints as 2 seconds, where a plain conversion would give about a billion.
        out << " " << e.second << " -> " << static_cast<unsigned>(e.value)
            << (e.name == "release" ? " (00263080)" : " (00262d90)") << ", shock "
            << std::bit_cast<float>(e.first) << "s, victim " << victim();
    } else if (e.name == "sound") {
        out << " 0x" << std::hex << static_cast<std::uint32_t>(e.first) << std::dec;
        // Handle 0 means the sound belongs to no object, so the line says "positional" and gives
        // no victim.
        if (e.handle != 0) {
            out << " on " << victim();
        } else {
            out << " positional";
        }
        out << " (to 004ffb50)";
    } else if (e.name == "effect") {
        out << " kind " << e.first << (e.second != 0 ? " on" : " off") << " on " << victim()
            << " (00185d40)";
    } else if (e.name == "damage") {
        // The amount of damage travels in the first vector component; here the vector is not a
        // position.
        out << " " << e.vector[0] << " type " << e.second << " category " << e.first << " to "
            << victim() << " (vcall +100)";
    } else if (e.name == "camera") {
        out << " target " << victim() << " (00131540)";
    } else if (e.name == "flak") {
        out << " jacket stopped it on " << victim() << " (00242fa0)";
    } else if (e.name == "noise") {
        // The radius is stored as float bits in second, while for the damage event the same field
        // is a plain number.
        out << " radius " << std::bit_cast<float>(e.second) << " at (" << e.vector[0] << ", "
            << e.vector[1] << ", " << e.vector[2] << ") (0016b420, not delivered)";
    } else if (e.name == "burn") {
        out << " at (" << e.vector[0] << ", " << e.vector[1] << ", " << e.vector[2]
            << ") (00232120)";
    } else if (e.name == "statistic") {
        out << " knockout (00333f10 id 6)";
    }
    out << "\n";
}

// The thrown items' bounces, blasts and areas, their ends, and what their
// areas did to actors.
void report_throw_world(std::ostream& out, const ActorWorld& world,
                        const std::vector<std::int32_t>& actor_ids, std::uint32_t f,
                        const ThrowWorldFrame& thrown) {
    // The four lists are printed one after another: events, ended items, what areas did, ended
    // areas. Lines of one frame are therefore grouped by list, and their order across lists does
    // not show which came first.
    for (const ThrowWorldEvent& e : thrown.events) {
        if (e.event.kind == thrown_event::kBounceSound) {
            out << "Projectile " << e.key << " bounced at frame " << f << " (sound \""
                << e.event.name << "\")\n";
        } else if (e.event.kind == thrown_event::kBlast) {
            out << "Projectile " << e.key << " exploded at frame " << f << " (damage "
                << e.event.code << ")\n";
        } else if (e.event.kind == thrown_event::kArea) {
            out << "Projectile " << e.key << " made an area at frame " << f << "\n";
        }
    }
    for (const std::uint64_t key : thrown.ended_items)
        out << "Projectile " << key << " detonated at frame " << f << "\n";
    for (const ThrowAreaOutput& area : thrown.area_outputs) {
        const AreaEvent& e = area.output;
        // Only kinds 4 and 5, the flash and the blinding, are reported here; other area outputs
        // are skipped without a line.
        if (e.kind != 4 && e.kind != 5) continue;
        out << "Area " << area.area << (e.kind == 4 ? " flashed " : " blinded ")
            << combat_target_label(world, actor_ids, e.actor) << " for " << e.amount
            << " s at frame " << f << (e.kind == 4 ? " (+33ac)" : " (+33a8)") << "\n";
    }
    for (const std::uint64_t area : thrown.ended_areas)
        out << "Area " << area << " done at frame " << f << "\n";
}

// The IR switch's commands: the hold slot's light part, the HUD's goggles
// icon (also switched on the HUD) and the switch sound.
void report_ir_event(std::ostream& out, ActorWorld& world,
                     const std::vector<std::int32_t>& actor_ids, std::uint32_t f,
                     const IrEventEntry& ir, HudObject* hud) {
    const GoggleCommand& e = ir.event;
    out << "IR switch of " << report_actor(actor_ids, ir.actor) << " at frame " << f << ": ";
    // Kind 1 is the light part, kind 0 the HUD icon, and every other kind prints as a sound.
    if (e.kind == 1) {
        out << "slot-6 render byte " << static_cast<unsigned>(e.flag)
            << " (00142e00, +24a2; 003855d0 draws the light part while it is set)";
    } else if (e.kind == 0) {
        out << "HUD 00244a80(" << e.value << ", " << static_cast<unsigned>(e.flag) << ")";
        if (hud == nullptr) {
            out << " (no HUD object)";
        } else {
            // The icon's number is the low byte of the value and the flag turns it on or off. This
            // call is the real switch; the printed text only records it.
            hud->switch_gadget_icon(static_cast<std::uint8_t>(e.value & 0xFFu), e.flag != 0);
        }
    } else {
        // The mode at the end of the line is read from the actor's status record at print time and
        // is not part of the event.
        out << "sound 0x" << std::hex << e.value << std::dec << " (0020f860); +346f "
            << static_cast<unsigned>(world.actor(ir.actor).status_record().ir_mode);
    }
    out << "\n";
}

// The vision HUD's commands: the view's vision mode, the HUD's colours, the
// particles' night flag and the thermal hum's loop sound.
void report_vision_event(std::ostream& out, const CombatPlaySession& session,
                         const std::vector<std::int32_t>& actor_ids, std::uint32_t f,
                         std::uint64_t actor, const GogglesEvent& e) {
    // An actor without a flashlight state prints 0, the same as one whose light is off.
    const FlashlightState* light = session.flashlight(actor);
    out << "Vision of " << report_actor(actor_ids, actor) << " at frame " << f << ": +3470 "
        << unsigned{light != nullptr ? light->on : std::uint8_t{0}};
    switch (e.kind) {
        case 3:
            out << ", 002609e0(*004ffc30, " << e.value << ", 0) (vision mode)";
            break;
        case 4:
            out << ", 00241e30(*004ffc2c, " << e.value << ") (HUD colours)";
            break;
        case 5:
            out << ", 0053b540 = " << e.value << " (particle night flag)";
            break;
        // Kind 6 is the start of the loop sound, and whatever is not 3 to 6 is printed as its
        // stop.
        default:
            out << (e.kind == 6 ? ", loop sound started" : ", loop sound stopped") << " (0x" << std::hex
                << e.value << std::dec << " E_THERMAL_IM; gameSound with --mission-scripts)";
    }
    out << "\n";
}

// An ignition of an actor, on or off, as the ignition left its fire state.
void report_ignition(std::ostream& out, const ActorWorld& world,
                     const std::vector<std::int32_t>& actor_ids, std::uint32_t f,
                     const ActorFireStateEntry& entry) {
    // The entry carries its own copy or view of the fire state, and the line uses that and not the
    // world's current one. A source is a handle, and 0 prints as "none".
    const FireState& fire = entry.state;
    out << "Ignition at frame " << f << " of " << report_actor(actor_ids, entry.actor) << " (00186360): "
        << (fire.burning != 0 ? "burning" : "out") << ", timer " << fire.timer << ", set by "
        << (fire.source == 0 ? std::string("none") : combat_target_label(world, actor_ids, fire.source))
        << "\n";
}

// What the effect slots did with the throws' effect objects (00185d40): a
// burning actor's flames and smoke, its moving fire zone, and its fire
// sound. Other calls of the list (sounds of the taser and of a selection)
// are not the effect objects'.
void report_effect_call(std::ostream& out, const std::vector<std::int32_t>& actor_ids,
                        std::uint32_t f, const EffectCall& call) {
    // The heading is built before the text is examined, so the actor index has to be valid even
    // for calls that end up printing nothing.
    const std::string head = "Effect object at frame " + std::to_string(f) + " for " +
                             report_actor(actor_ids, call.actor) + ": ";
    if (call.text == "create") {
        // The descriptor is padded to eight hexadecimal digits, so 0x1234 prints as 00001234. The
        // width applies to one value only, but the base and the fill character stay on the stream
        // and are put back here. The level is a float carried as bits.
        out << head << "create " << call.object_id << " descriptor " << std::hex << std::setw(8)
            << std::setfill('0') << static_cast<std::uint32_t>(call.a) << std::dec << std::setfill(' ')
            << ", " << call.b << " emitters at level " << std::bit_cast<float>(call.c) << "\n";
    } else if (call.text == "light") {
        out << head << "fire zone " << call.object_id << " half extent " << std::bit_cast<float>(call.c)
            << ", rate seconds " << std::bit_cast<float>(call.d) << "\n";
    } else if (call.text == "register" || call.text == "unregister" || call.text == "on" ||
               call.text == "off" || call.text == "release") {
        // These texts need no extra values, so the call's own word is printed as it is.
        out << head << call.text << " " << call.object_id << "\n";
    } else if (call.text.rfind("fire_sound:", 0) == 0) {
        // The text is a prefix followed by the sound's name, and 11 is the length of
        // "fire_sound:", so "fire_sound:X" prints X. The stop form does not match here, since it
        // has an underscore where this prefix has its colon; its own length is 16.
        out << head << "fire sound " << call.text.substr(11) << "\n";
    } else if (call.text.rfind("fire_sound_stop:", 0) == 0) {
        out << head << "fire sound stop " << call.text.substr(16) << "\n";
    }
}

// Every actor whose burning byte (health +25, the actor's +326a) changed
// since it was printed, with its fire damage (+33b0).
void report_burning(std::ostream& out, ActorWorld& world,
                    const std::vector<std::int32_t>& actor_ids, CombatReportMemory& memory,
                    std::uint32_t f) {
    // Walks every actor, not just those in this frame's events, so a fire that goes out without an
    // event is reported too.
    for (std::uint64_t i = 0; i < world.size(); ++i) {
        const ActorHealth& health = world.actor(i).health();
        const auto printed = memory.burning.find(i);
        // An actor not yet in the memory counts as 0, so one that has never burned prints nothing.
        // The bytes 0, 1, 1, 0 over four frames give two lines, at the second and the fourth
        // frame.
        const std::uint8_t before = printed == memory.burning.end() ? 0 : printed->second;
        if (health.no_ignition == before) continue;
        out << "Burning at frame " << f << ": " << report_actor(actor_ids, i) << " +326a "
            << static_cast<unsigned>(health.no_ignition) << " (+33b0 " << health.fire_damage
            << ")\n";
        // Stored only after a printed change, which keeps the map down to actors that have changed
        // at least once.
        memory.burning[i] = health.no_ignition;
    }
}

// The HUD's values as the player sees them, whenever they differ from the
// values printed last: the lock, the aim record, the HUD's markers and the
// enemies among them, the threat meter, the ammo text and the two meters
// (0 for a meter the HUD does not show).
void report_hud_values(std::ostream& out, const CombatPlayFrame& frame, CombatPlaySession& session,
                       ActorWorld& world, const HudWeaponStateInput& hud_weapon,
                       CombatReportMemory& memory, std::uint32_t f, const HudObject* hud) {
    const std::uint64_t player = session.player();
    const LockState& lock = session.lock_state();
    const ActorCombatState& aim = session.combat_world().actor_combat_state(player);
    const HudTargets& targets = session.hud_targets();
    const ActorHealth& health = world.actor(player).health();
    // The braces fill the input by position: health and its maximum, then the armour's maximum
    // before the armour. Without a HUD both meters count as not shown.
    const HudMeterFill meters = hud_meter_fill(
        {health.hit_points, health.max_hit_points, health.max_armour, health.armour},
        hud != nullptr && hud->health_meter >= 0, hud != nullptr && hud->armour_meter >= 0);
    // The values are built in a separate stream, so the precision of 3 does not reach the caller's
    // output. It also sets how fine a change has to be to count: health 87.54 and 87.51 both read
    // 87.5 and give no new line.
    std::ostringstream text;
    text << std::setprecision(3) << "lock ";
    if (lock.lock.object != 0) {
        text << lock.lock.id;
    } else {
        text << "none";
    }
    text << ", aim " << aim.aim << " x " << aim.accuracy << ", markers " << targets.entries.size()
         << " (" << targets.hostile.size() << " enemies), meter " << frame.hud_targets_result
         << ", ammo \""
         << hud_weapon_state(session.inventory(player), session.weapon_database(), hud_weapon)
                .ammo_text
         << "\", health " << meters.health.value_or(0.0f) << ", armor "
         << meters.second.value_or(0.0f);
    // The frame number is left out of the compared text; with it, every frame would differ and
    // print.
    if (text.str() == memory.hud_text) return;
    memory.hud_text = text.str();
    out << "HUD at frame " << f << ": " << memory.hud_text << "\n";
}

}  // namespace

// Turns a handle into the text the reports use: 0 is "none", a handle held by an actor of the
// world gives that actor's id, and anything else prints as "object" and the raw number. The search
// is linear and returns the first match, so actor_ids has to be in the same order as the world's
// actors.
std::string combat_target_label(const ActorWorld& world, const std::vector<std::int32_t>& actor_ids,
                                std::uint64_t handle) {
    if (handle == 0) return "none";
    for (std::uint64_t i = 0; i < world.size(); ++i)
        if (world.actor(i).handle() == handle) return report_actor(actor_ids, i);
    return "object " + std::to_string(handle);
}

void print_combat_frame_report(const CombatPlayFrame& frame, CombatPlaySession& session,
                               ActorWorld& world, const std::vector<std::int32_t>& actor_ids,
                               const HudWeaponStateInput& hud_weapon, CombatReportMemory& memory,
                               std::uint32_t f, std::ostream& out, HudObject* hud) {
    // The order of the blocks below is the order of the report's lines, and also the order in
    // which notices reach the HUD ticker: reload notices go in before those of backpack pickups.
    for (const std::string& line : frame.lines)
        out << "Combat at frame " << f << ": " << line << "\n";
    for (const ActorFireRequest& request : frame.fire_requests) {
        out << "Fire request at frame " << f << ": target ";
        // The target field only tells whether there is a target; the number printed is target_id.
        if (request.target != 0) {
            out << request.target_id;
        } else {
            out << "none";
        }
        out << " subtarget " << request.subtarget << "\n";
    }
    // One event can carry several optional parts, so these are separate tests and not a chain. A
    // single event may print a fire result, a shot, a hit and a bullet, in that order.
    for (const CombatEvent& event : frame.events) {
        if (event.fire_result) {
            out << "Fire at frame " << f << " by " << report_actor(actor_ids, event.actor) << ": "
                << fire_result_text(*event.fire_result) << "\n";
        }
        // A weapon event of another kind, or of kind 6 without a shot, adds no line.
        if (event.weapon && event.weapon->kind == 6 && event.weapon->shot) {
            report_shot(out, session, actor_ids, f, event, *event.weapon->shot);
        }
        // Only notices of kind 2 are printed as hits.
        if (event.hit_notice && event.hit_notice->kind == 2) {
            out << "Hit at frame " << f << ": " << report_actor(actor_ids, event.actor)
                << " category " << event.hit_notice->code << " type " << event.hit_notice->value
                << " amount " << event.hit_notice->amount << "\n";
        }
        if (event.bullet) report_bullet(out, f, *event.bullet);
    }
    for (const auto& [actor, notice] : frame.flashlight_notices)
        report_flashlight_notice(out, actor_ids, f, actor, notice, hud);
    // The water surfaces bullets crossed: the splash and its sound.
    for (const BulletWaterHit& water : frame.water_hits) {
        out << "Bullet crossed water at frame " << f;
        report_point(out, water.point);
        out << " terrain resource " << water.source.owner << " triangle " << water.source.triangle
            << ": point splash 002b2b70 radius " << water.size
            << " (the world water manager, with the effect table) and B_HIT_WATER (00278160: "
               "001ca210 -> 0020f860 -> 003c9420(004ffb50, 0), posted to the sound system)\n";
    }
    // The HUD notices of the actors' reloads, also on the HUD's ticker.
    for (const ReloadRecord& record : frame.reload_records)
        for (const std::string& notice : record.notices) {
            out << "HUD notice at frame " << f << " (00242b00 ticker): " << notice << "\n";
            // The notice is printed with or without a HUD; only the posting needs one.
            if (hud != nullptr) hud->post_ticker_notice(notice);
        }
    // The frame lists indices, and the backpacks themselves are looked up in the session. Drops
    // come before pickups, so a backpack made and taken in one frame reads in that order.
    for (const std::uint64_t n : frame.created_backpacks)
        report_backpack_drop(out, session, actor_ids, f, n);
    for (const BackpackTransaction& t : frame.backpack_transactions)
        report_backpack_pickup(out, session, f, t, hud);
    // With the throws, in the order the throws' frame lists them.
    if (frame.throws_frame) {
        // The whole block depends on the optional throws frame; without it the report goes
        // straight on to the vision events.
        const CombatThrowFrame& throws = *frame.throws_frame;
        for (const ActorThrowStart& start : throws.throw_starts)
            out << "Throw start at frame " << f << " by " << report_actor(actor_ids, start.actor)
                << ": " << throw_start_text(start) << "\n";
        for (const std::uint64_t actor : throws.star_sounds)
            out << "Star release sound at frame " << f << " by " << report_actor(actor_ids, actor)
                << " (G_THROWING_STAR, 0020f990)\n";
        for (const MeleeAttackLogEntry& melee : throws.melee_log)
            report_melee_start(out, world, actor_ids, f, melee);
        for (const MeleeHitLogEntry& hit : throws.melee_hit_log)
            out << "Melee hit at frame " << f << " by " << report_actor(actor_ids, hit.attacker)
                << " on " << combat_target_label(world, actor_ids, hit.victim)
                << " (00141880): " << melee_hit_text(hit.result.outcome) << "\n";
        for (const StunnedAction& stunned : throws.stunned_actions)
            out << "Stunned action at frame " << f << " on "
                << report_actor(actor_ids, stunned.actor) << " code " << stunned.action
                << " (001a9bc8): " << stunned_action_text(stunned.result) << "\n";
        for (const TaserEvent& taser : throws.taser_events)
            report_taser_event(out, world, actor_ids, f, taser);
        for (const ActorThrowLaunch& launch : throws.launches) {
            out << "Throw launch at frame " << f << " by " << report_actor(actor_ids, launch.actor)
                << " (00141e20): projectile " << launch.launch.flight.key << " item "
                << launch.launch.flight.weapon_id << " toward";
            report_point(out, launch.launch.target);
            out << "\n";
        }
        for (const SecondaryEventEntry& end : throws.secondary_events) {
            // A knife or baton swing's clip ends with code 4, which frees the
            // attacker for its next swing.
            if (end.event.code == kMeleeSwingEndCode) {
                // The swing's end shares a list with the throws' ends, and the continue keeps it
                // from also being printed as a throw one-shot.
                out << "Melee end at frame " << f << " by " << report_actor(actor_ids, end.actor)
                    << ": the swing's clip ended (code 4), the next press swings again\n";
                continue;
            }
            out << "Throw one-shot end at frame " << f << " for "
                << report_actor(actor_ids, end.actor) << ": embedded code " << end.event.code
                << " (action " << static_cast<unsigned>(end.event.state) << ")\n";
        }
        for (const std::uint64_t actor : throws.releases)
            out << "Model slot 0 of " << report_actor(actor_ids, actor)
                << " set to the item's null part at frame " << f << " (00141cd0)\n";
        // Gets the world for its victim labels, because the areas name actors by handle while the
        // launches above name them by index.
        report_throw_world(out, world, actor_ids, f, throws.throw_world);
        // A flash's white-outs, which the stage starts on the vision flair.
        for (const auto& [actor, seconds] : throws.blindness)
            out << "White-out requested for " << report_actor(actor_ids, actor) << " at frame " << f
                << ": 00260990(1, 0, 0.3, " << seconds << ", " << seconds << ")\n";
        for (const IrEventEntry& ir : throws.ir_events)
            report_ir_event(out, world, actor_ids, f, ir, hud);
        // A fire's course: the ignitions, the effect objects the slots made
        // and released, and the particle emitters the flames and smoke
        // started by name, faded and destroyed.
        for (const ActorFireStateEntry& fire : throws.fire_states)
            report_ignition(out, world, actor_ids, f, fire);
        for (const EffectCall& call : throws.effect_calls) report_effect_call(out, actor_ids, f, call);
        for (const EmitterCall& call : throws.emitter_calls) {
            // A fade is printed once for each emitter, because insert reports false when the id is
            // already held. The text is tested first, so other calls never enter the set. For
            // emitter 7 the calls fade, fade, destroy print one fade and one destroy.
            if (call.text == "fade" && !memory.faded_emitters.insert(call.emitter).second) continue;
            // Forgetting the id lets a later emitter with the same number have its fade printed
            // again.
            if (call.text == "destroy") memory.faded_emitters.erase(call.emitter);
            out << "Fire emitter at frame " << f << " for " << report_actor(actor_ids, call.owner) << ": "
                << call.text << " " << call.emitter << " \"" << call.name << "\"\n";
        }
    }
    for (const auto& [actor, event] : frame.vision_events)
        report_vision_event(out, session, actor_ids, f, actor, event);
    // Damage and kills: one kill line per actor and level.
    for (const auto& [actor, result] : frame.hit_effects) {
        const std::string label = report_actor(actor_ids, actor);
        // The health and armour are read from the world now, not from the hit. Two hits on one
        // actor in the same frame therefore print the same remaining values twice.
        SoloActorSimulation& victim = world.actor(actor);
        const ActorHealth& health = victim.health();
        out << "Damage at frame " << f << ": " << label << " health " << health.hit_points
            << " armor " << health.armour << "\n";
        const std::uint8_t state = victim.life_state();
        // The insert has to stay last in the condition: it marks the actor as reported, and
        // running it for a hit that did not kill would swallow the later kill line. Life states 2
        // and 3 count as a kill even when the result itself does not say so.
        if ((result.killed || state == 2 || state == 3) && memory.killed.insert(actor).second) {
            out << "Kill at frame " << f << ": " << label << " (life state "
                << static_cast<unsigned>(state) << ")\n";
        }
    }
    // The two change-driven reports come last, after the event lists, and run every frame whether
    // or not those lists held anything.
    report_burning(out, world, actor_ids, memory, f);
    report_hud_values(out, frame, session, world, hud_weapon, memory, f, hud);
}

}  // namespace tovik::play
