/*
 * Carries out a request to disguise a player, by slot. The local player's request is passed to the
 * look session's operation, while a remote one is a trial: the disguise is applied to a copy of
 * that player's packing, and the look is written out as text before and after. Equal texts end in
 * a report, different ones in an exception, so a remote figure is not changed here. The context
 * ties this to the session through borrowed pointers.
 */
#include "disguise_native.h"

#include "disguise_registry.h"

#include <iostream>
#include <sstream>
#include <stdexcept>

namespace tovik {

namespace {

std::string hex(std::uint32_t value) {
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

std::string unhosted(std::uint32_t caller, const std::string& text) {
    return "unhosted(0x" + hex(caller) + "): " + text;
}

// Returns the first live entry of the slot, or null, also when there is no roster. The figure test
// matters to the caller, which reads entry->figure without asking again. The pointer goes into the
// roster's vector and lasts only while that is unchanged.
const LanHumanRosterEntry* roster_player(const DisguiseNativeContext& context, std::int32_t slot) {
    if (context.roster == nullptr) return nullptr;
    for (const LanHumanRosterEntry& entry : *context.roster)
        if (entry.slot == slot && entry.object_id != 0 && entry.removed == 0 && entry.figure)
            return &entry;
    return nullptr;
}

}  // namespace

// The context owns neither registry, table nor roster, and its operation captures the session by
// reference, so session and roster must outlive it. print stays empty, which sends reports to
// standard output unless the caller sets it.
DisguiseNativeContext disguise_native_context(LookSession& session, bool lan_game,
                                              std::int32_t local_slot,
                                              const std::vector<LanHumanRosterEntry>* roster) {
    DisguiseNativeContext context;
    context.lan_game = lan_game;
    context.local_slot = local_slot;
    context.roster = roster;
    context.registry = &session.registry;
    context.disguise_table = session.disguise_table ? &*session.disguise_table : nullptr;
    context.local_disguise = [&session](std::int32_t index, std::uint32_t caller) {
        disguise_registry_update(session, index, caller);
    };
    return context;
}

std::string look_text(const AppearancePacking& packing) {
    const AppearanceManifest manifest = unpack_manifest_parts("", packing);
    std::string text = manifest.bone_preset + "|" + manifest.shape_morph + "|" +
                       manifest.hard_mesh.key + "|" + manifest.skeleton_name + "|";
    // Pairs are written in manifest order, so the same pairs in another order count as a different
    // look.
    for (const AppearanceManifestPair& pair : manifest.pairs)
        text += pair.part.key + "/" + pair.texture.key + " ";
    text += "|";
    if (manifest.terminator_texture) text += manifest.terminator_texture->key;
    return text;
}

void add_disguise_native(const DisguiseNativeContext& context, std::int32_t slot,
                         std::int32_t disguise_index, std::uint32_t caller) {
    // Outside a LAN game the slot is not looked at: a request for slot 3 also goes to the local
    // operation.
    if (!context.lan_game || slot == context.local_slot) {
        if (!context.local_disguise)
            throw std::runtime_error(
                unhosted(caller, "cMan_AddDisguise without the local player's disguise operation"));
        context.local_disguise(disguise_index, caller);
        return;
    }
    const std::string player = std::to_string(slot);
    const LanHumanRosterEntry* entry = roster_player(context, slot);
    if (entry == nullptr)
        throw std::runtime_error(
            unhosted(caller, "cMan_AddDisguise on roster player " + player + " without a figure"));
    // The comparison below starts from the received block, so without one there is no look to
    // compare with.
    if (entry->block_arrived == 0)
        throw std::runtime_error(unhosted(caller, "cMan_AddDisguise on remote player " + player +
                                                      " before its agent packing arrived (its "
                                                      "figure is record 0's)"));
    if (context.disguise_table == nullptr || context.registry == nullptr)
        throw std::runtime_error(
            unhosted(caller, "cMan_AddDisguise without the appearance registry"));

    const AppearancePacking remote =
        make_custom_manifest(packing_of_raw_block(entry->block)).packing;
    // The sex is read from the remote player's packing and selects the half of the disguise table
    // in which disguise_index is looked up.
    const int shape_table = manifest_sex(remote);
    const DisguiseEntry chosen =
        context.disguise_table->entry(static_cast<std::uint8_t>(shape_table), disguise_index);
    const std::string head =
        "cMan::AddDisguise (00391020 from " + hex(caller) + "): remote player " + player;
    const auto print = [&](const std::string& line) {
        if (context.print) {
            context.print(line);
        } else {
            std::cout << line << std::flush;
        }
    };
    // An absent entry is a normal outcome, reported and not thrown. It is tested before the member
    // index, which is used only for a present entry.
    if (!chosen.present) {
        print(head + ": table +f8[" + std::to_string(shape_table) + "][" +
              std::to_string(disguise_index) + "] is null: no disguise\n");
        return;
    }
    // The index must be below the size: with 40 members, 39 is the last one accepted.
    if (chosen.member >= context.registry->size())
        throw std::runtime_error(unhosted(caller, "cMan_AddDisguise: disguise table member " +
                                                      std::to_string(chosen.member) +
                                                      " outside the appearance registry"));
    const RegistryMember& member = (*context.registry)[chosen.member];

    // The call works on copies: remote must keep the look from before for the comparison, and the
    // registry member is shared. Afterwards scratch holds the look with the disguise, and the
    // backup is dropped.
    AppearancePacking scratch = remote;
    AppearancePacking disguise = member.packing;
    BodyBackup backup;
    read_appearance_manifest(scratch, disguise, backup);
    const std::string before = look_text(remote);
    const std::string after = look_text(scratch);
    // The test covers the names that look_text writes; a single pair going from "A/B" to "A/C" is
    // enough to refuse.
    if (before != after)
        throw std::runtime_error(
            unhosted(caller, "cMan_AddDisguise changes remote player " + player +
                                 "'s look (table word " + member.key + "): " + before + " -> " +
                                 after + "; rebuilding another console's figure is not hosted"));
    print(head + " (" + entry->figure->name + ") already wears " + member.key +
          " (its console's 001c1e70): the look is unchanged\n");
}

}  // namespace tovik
