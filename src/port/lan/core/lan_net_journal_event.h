#pragma once
// The event of the LAN core's ordered journal: one of the records a peer's
// message or this console's play produced, in the order they happened. The
// records it holds stand outside the parts (lan_net_journal_records.h), so a
// file that reads the journal's events brings no part in.

#include "lan_net_generic_records.h"
#include "lan_net_journal_records.h"
#include "lan_net_received.h"

#include <cstdint>

namespace tovik::lan {

struct RemoteHumanLifecycle {
    std::uint64_t order = 0;
    std::uint8_t flag = 0;
    std::uint32_t kind = 0;
    RemoteHuman human;
    RemoteHumanRemoval lifecycle;
    CapturedActorMessage captured;
    RemoteLocomotion locomotion;
    RemoteShock shock;
    RemoteStarThrow star_throw;
    RemoteMeleeAttack melee_attack;
    RemoteTaser taser;
    RemoteGrenade grenade;
    RemoteForceHolster force_holster;
    RemoteTimerExpired timer_expired;
    RemoteSpecFx spec_fx;
    RemoteSuperJump super_jump;
    RemoteInventory inventory;
    RemoteBodyToss body_toss;
    RemoteHumanFlag human_flag;
    RemoteMaxActiveNpcCount max_active_npc_count;
    RemoteGoggles goggles;
    RemoteTypedCharAction typed_action;
    DeathAction death_action;
    RemoteRespawn respawn;
    HeldItemChange held_item;
    RemoteHumanBodyEvent body_event;
    RemoteControllerUpdate controller_update;
    RemoteWeaponMessage weapon;
    RemoteCharAction char_action;
};

}  // namespace tovik::lan
