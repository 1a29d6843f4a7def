// What LanNetCore's class must name of the generic game messages (the one
// registration with an inner ID, lan_net_generic_records.h): the records
// its members pass, the pointer to their queues and the senders. The
// records and their queues are defined in lan_net_generic_records.h, so a
// record's fields or a queue rebuild the files that read them, not every
// user of the core. Included by lan_net_core.h inside the class.

    // The receive side of the generic cNetMsg class (console 0x002822f0) and
    // its records. A peer's malformed message is refused with
    // `PeerMessageRejected` and adds nothing.

    // What the play session answers for a SpecFx's inner object: the object and
    // its pose (position and scale).
    struct SpecFxTarget {
        std::uint64_t object = 0;
        std::array<float, 3> position{};
        float scale = 1.0f;
        bool operator==(const SpecFxTarget&) const = default;
    };

    // The script receiver a cTimerExpiredMsg reaches: its script actor, the
    // second word of its runtime handle and the actor's key.
    struct TimerExpiredBinding {
        std::uint32_t script_actor = 0;
        std::uint32_t handle_word = 0;
        std::uint32_t actor_key = 0;
        bool operator==(const TimerExpiredBinding&) const = default;
    };

    // The records, named here and defined in lan_net_generic_records.h.
    struct ReceivedHead;
    struct RemoteAgentUpdate;
    struct RemoteHumanSeen;
    struct RemoteBeam;
    struct RemoteGoggles;
    struct RemoteHumanFlag;
    struct RemoteStarThrow;
    struct ReceivedVictim;
    struct RemoteMeleeAttack;
    struct RemoteKillStatistics;
    struct RemoteForceHolster;
    struct RemoteShock;
    struct RemoteQuip;
    struct RemoteMaxActiveNpcCount;
    struct RemoteAtmosphericEffect;
    struct RemoteTimerExpired;
    struct RemoteSpecFx;
    struct BackpackLookups;
    struct RemoteBackpackScriptNotice;
    struct RemoteBackpack;
    struct BackpackEvent;
    struct RemoteTaser;
    struct RemoteGrenade;
    struct RemoteTank;
    struct RemoteKick;
    struct RemoteQuickChat;
    struct RemoteSuperJump;
    struct RemoteAddObjective;
    struct RemoteClientInteract;
    struct RemoteInventory;
    struct RemoteBodyToss;
    struct RemotePersonalTimer;
    struct RemoteGlobalTimer;

    // The queues of the generic records nobody's receiver took, defined
    // beside the records (lan_net_generic_records.h) and held behind a
    // pointer, so a queue's change rebuilds the files that read records.
    struct GenericQueues;
    GenericQueues& generic_queues() { return *generic_queues_; }
    const GenericQueues& generic_queues() const { return *generic_queues_; }
    std::unique_ptr<GenericQueues> generic_queues_;

    // The senders of the generic message's other kinds. Those that take an
    // `actor` key find its console object in the NetMap and send from it
    // through their _object entry, which ends silently when the object is
    // absent or says it does not send. Refusals by state, host or owner are
    // silent; the results are the send routine's, 0 when nothing was sent.
    void send_add_objective(std::int32_t string_index);
    void send_agent_update(std::span<const std::uint8_t> agent_data);
    std::uint32_t send_atmosphere(std::uint8_t effect);
    void send_backpack(std::uint8_t type, std::uint8_t owner, std::uint32_t backpack_key, std::uint32_t key,
                       std::int16_t target, const std::vector<std::uint8_t>& contents);
    void send_backpack_notice(std::uint8_t generic_id, std::int32_t key, std::uint32_t value_a,
                              std::uint32_t value_b, std::uint32_t value_c, bool to_host);
    void send_beam(std::int32_t key, std::uint32_t value);
    void send_body_toss(std::uint32_t actor, bool active);
    void send_body_toss_object(std::uint32_t object, bool active);
    std::uint32_t send_client_interact(bool clear, std::uint32_t target, std::uint32_t value, std::uint8_t extra);
    std::uint32_t send_clear_client_interact(std::uint32_t target);
    std::uint32_t send_display_client_interact(std::uint32_t target, std::uint32_t value, std::uint8_t extra);
    void send_force_holster(std::uint32_t actor);
    void send_force_holster_object(std::uint32_t object);
    std::uint32_t send_global_timer(float seconds, std::string_view localization_key);
    std::uint32_t send_goggles(std::uint32_t actor, std::uint8_t on);
    std::uint32_t send_goggles_object(std::uint32_t object, std::uint8_t on);
    void send_grenade(std::uint32_t actor, std::uint32_t target_key, const std::int32_t vector[3],
                      std::uint32_t value);
    void send_grenade_object(std::uint32_t object, std::uint32_t target_key, const std::int32_t vector[3],
                             std::uint32_t value);
    std::uint32_t send_human_flag(std::uint32_t actor, std::uint8_t flag, std::uint8_t value);
    std::uint32_t send_human_flag_object(std::uint32_t object, std::uint8_t flag, std::uint8_t value);
    std::uint32_t send_item_inventory(std::uint32_t actor, std::uint16_t item, std::uint8_t count,
                                      std::uint8_t flag);
    std::uint32_t send_item_inventory_object(std::uint32_t object, std::uint16_t item, std::uint8_t count,
                                             std::uint8_t flag);
    // cNetUpdateStatsMsg to the killer's client: the victim must be a
    // registered NPC and the killer a remote player's key.
    void send_kill_statistics(std::uint32_t victim, std::uint32_t killer, std::uint8_t type,
                              std::uint8_t category);
    void send_melee_attack(std::uint32_t actor, std::uint32_t target_key, bool takedown);
    void send_melee_attack_object(std::uint32_t object, std::uint32_t target_key, bool takedown);
    void send_max_active_npc_count(std::uint32_t actor, std::int32_t count);
    void send_max_active_npc_count_object(std::uint32_t object, std::int32_t count);
    void send_quick_chat(std::uint32_t key, std::uint32_t item, std::uint32_t value, std::uint32_t target);
    void send_shock(std::uint32_t actor, std::uint8_t lethal, float duration, float value);
    void send_shock_object(std::uint32_t object, std::uint8_t lethal, float duration, float value);
    std::uint32_t send_spec_fx(bool light, std::uint32_t key, std::uint8_t particle_value, float light_a,
                               float light_b);
    std::uint32_t send_spec_fx_light(std::uint32_t key, float a, float b);
    std::uint32_t send_spec_fx_particle(std::uint32_t key, std::uint8_t value);
    void send_star_throw(std::uint32_t actor, std::uint32_t target_key, const std::int32_t vector[3]);
    void send_star_throw_object(std::uint32_t object, std::uint32_t target_key, const std::int32_t vector[3]);
    void send_super_jump(std::uint32_t actor, bool on);
    void send_super_jump_object(std::uint32_t object, bool on);
    void send_taser(std::uint32_t actor, std::uint8_t mode, std::uint32_t target_key,
                    const std::int32_t vector[3], std::uint8_t a, std::uint8_t b, std::uint8_t c);
    void send_taser_object(std::uint32_t object, std::uint8_t mode, std::uint32_t target_key,
                           const std::int32_t vector[3], std::uint8_t a, std::uint8_t b, std::uint8_t c);
    void send_tank_create(std::uint32_t key, std::span<const std::uint8_t> body);
    void send_tank_update(std::uint32_t key, std::span<const std::uint8_t> body);
