// The generic game messages' records (the one registration with an inner
// ID, lan_net_generic_kinds.h), the queues that keep what no receiver took
// and the senders, inside LanNetCore: a kind's record is declared and
// defined here, beside its queue and its sender, so that adding a kind to
// the class touches this one file. Included by lan_net_core.h inside the
// class, where the queues stand among its members.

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

    // The head most generic records share: the sending client, the stamp (the
    // stamp word without its priority bits) and the target key.
    struct ReceivedHead {
        std::uint16_t client = 0;
        std::uint32_t stamp = 0;
        std::uint32_t target_key = 0;
        bool operator==(const ReceivedHead&) const = default;
    };

    struct RemoteAgentUpdate {
        std::uint16_t client = 0;
        std::uint8_t slot = 0;  // the body's first byte, 0..3
        std::uint32_t stamp = 0;
        std::uint32_t target_key = 0;
        std::vector<std::uint8_t> body;
    };

    struct RemoteHumanSeen {
        ReceivedHead head;
        std::int32_t seen_key = -1;
        std::uint64_t target_handle = 0;
        std::uint64_t seen_token = 0;
        std::uint64_t seen_handle = 0;
    };

    struct RemoteBeam {
        ReceivedHead head;
        std::int32_t beam_key = -1;
        std::uint64_t target_handle = 0;
        std::uint64_t beam_token = 0;
        std::uint64_t beam_handle = 0;
    };

    struct RemoteGoggles {
        ReceivedHead head;
        bool on = false;
        std::uint32_t object = 0;
    };

    // No head: the flag names its object and nothing else.
    struct RemoteHumanFlag {
        std::uint32_t target_key = 0;
        std::uint8_t flag = 0;  // 0..2
        bool value = false;
        std::uint32_t object = 0;
    };

    struct RemoteStarThrow {
        ReceivedHead head;
        std::uint32_t star_key = 0;
        std::array<std::uint32_t, 3> words{};
        std::uint64_t token = 0;
        std::uint64_t key_stamp = 0;
        bool remote_human = false;
        std::uint32_t object = 0;
    };

    // The victim of a melee attack or a taser: its token, whether it is a
    // remote human, that human's block and the stamp that names it otherwise.
    struct ReceivedVictim {
        std::uint64_t token = 0;
        bool remote_human = false;
        std::uint32_t block = 0;
        std::uint64_t stamp = 0;
    };

    struct RemoteMeleeAttack {
        ReceivedHead head;
        std::int32_t victim_key = -1;
        bool flag = false;
        std::uint64_t token = 0;
        bool remote_human = false;
        std::uint64_t key_stamp = 0;
        ReceivedVictim victim;
        std::uint32_t object = 0;
    };

    // The target key is the victim.
    struct RemoteKillStatistics {
        ReceivedHead head;
        std::uint32_t killer_key = 0;
        std::uint8_t first = 0;
        std::uint8_t second = 0;
    };

    struct RemoteForceHolster {
        ReceivedHead head;
        std::uint64_t token = 0;
        std::uint64_t key_stamp = 0;
        bool remote_human = false;
        std::uint32_t object = 0;
    };

    struct RemoteShock {
        ReceivedHead head;
        bool flag = false;
        std::uint32_t first = 0;
        std::uint32_t second = 0;
        std::uint64_t token = 0;
        std::uint64_t key_stamp = 0;
        bool remote_human = false;
        std::uint32_t object = 0;
    };

    struct RemoteQuip {
        bool stop = false;
        ReceivedHead head;
        std::int32_t quip = -1;
        std::uint32_t value = 0;
        std::uint64_t order = 0;
    };

    struct RemoteMaxActiveNpcCount {
        ReceivedHead head;
        std::uint32_t count = 0;
        std::uint64_t token = 0;
        std::uint64_t key_stamp = 0;
        QueuedActorTarget target;
    };

    struct RemoteAtmosphericEffect {
        ReceivedHead head;
        std::uint8_t effect = 0;
    };

    struct RemoteTimerExpired {
        ReceivedHead head;
        std::uint8_t value = 0;
        TimerExpiredBinding binding;
        std::uint64_t human_token = 0;
        QueuedActorTarget target;
        std::uint32_t network_time = 0;
    };

    struct RemoteSpecFx {
        bool long_form = false;
        ReceivedHead head;
        std::uint32_t inner_key = 0;
        std::uint8_t value = 0;        // the short form's
        std::uint32_t first = 0;       // the long form's two words
        std::uint32_t second = 0;
        SpecFxTarget target;
        bool remote_human = false;
        // Found through a locomotion event still in the journal: the pose is
        // left for the ordered replay of that event.
        bool move_dependent = false;
        // The remote human's incarnation when it arrived (0 for another
        // target): its journal event replays only on that incarnation.
        std::uint64_t human_token = 0;
    };

    // What the core knew of a backpack script notice's backpack and actor when
    // it arrived.
    struct BackpackLookups {
        bool known_backpack = false;
        std::uint32_t backpack_value = 0;
        std::optional<std::uint32_t> backpack_number;
        std::uint64_t actor_token = 0;
        std::uint32_t actor_block = 0;
        std::uint64_t actor_stamp = 0;
        bool actor_known = false;
    };

    struct RemoteBackpackScriptNotice {
        ReceivedHead head;
        std::int32_t actor_key = -1;
        std::uint32_t first = 0;
        std::uint32_t second = 0;
        std::uint32_t inner_id = 0;  // 17 or 18
        std::uint64_t order = 0;
        BackpackLookups lookups;
    };

    // The head's stamp is the body's word [2].
    struct RemoteBackpack {
        std::uint16_t client = 0;
        std::uint8_t type = 0;  // 0..5
        std::uint8_t second = 0;
        std::uint32_t word = 0;
        std::uint32_t target_key = 0;
        std::vector<std::uint8_t> contents;
    };

    // A backpack event in the order it arrived: a script notice, or the
    // contents of a backpack message.
    struct BackpackEvent {
        enum class Kind : std::uint8_t { script_notice, contents };
        Kind kind = Kind::script_notice;
        RemoteBackpackScriptNotice notice;
        RemoteBackpack contents;
    };

    struct RemoteTaser {
        ReceivedHead head;
        std::uint8_t mode = 0;
        std::int32_t victim_key = -1;  // the long form's
        std::array<std::uint32_t, 3> words{};
        std::uint8_t byte17 = 0;
        bool flag18 = false;
        std::uint8_t byte19 = 0;
        std::uint64_t token = 0;
        bool remote_human = false;
        std::uint64_t key_stamp = 0;
        ReceivedVictim victim;
        std::uint32_t object = 0;
    };

    struct RemoteGrenade {
        ReceivedHead head;
        std::uint32_t grenade_key = 0;
        std::array<std::uint32_t, 3> words{};
        std::uint32_t last = 0;
        std::uint64_t token = 0;
        std::uint64_t key_stamp = 0;
        bool remote_human = false;
        std::uint32_t object = 0;
    };

    struct RemoteTank {
        ReceivedHead head;
        std::uint8_t inner_id = 0;  // 24 create, 25 update
        std::uint64_t body_object = 0;
        std::uint64_t tank_number = 0;
        std::vector<std::uint8_t> body;
    };

    struct RemoteKick {
        std::uint16_t client = 0;
        std::uint32_t stamp = 0;
        std::uint32_t kicker = 0;
        std::uint32_t victim_client = 0;
    };

    struct RemoteQuickChat {
        std::uint16_t client = 0;
        std::uint32_t target_key = 0;
        std::uint32_t first = 0;
        std::uint32_t second = 0;
    };

    struct RemoteSuperJump {
        ReceivedHead head;
        bool on = false;
        std::uint64_t token = 0;
        std::uint64_t key_stamp = 0;
        std::uint64_t human_token = 0;
        std::uint32_t object = 0;
    };

    struct RemoteAddObjective {
        ReceivedHead head;
        std::uint32_t value = 0;
    };

    struct RemoteClientInteract {
        std::uint16_t client = 0;
        std::uint32_t stamp = 0;
        bool clear = false;
        std::uint32_t first = 0;
        std::uint32_t second = 0;
    };

    struct RemoteInventory {
        ReceivedHead head;
        std::uint16_t first = 0;
        std::uint8_t second = 0;
        bool flag = false;
        std::uint32_t object = 0;
    };

    struct RemoteBodyToss {
        ReceivedHead head;
        bool on = false;
        std::uint32_t object = 0;
    };

    // The timers the mission scripts of another program started: a personal
    // timer for one of this program's players and the host's global timer.
    struct RemotePersonalTimer {
        std::uint16_t client = 0;
        float duration = 0.0f;        // seconds
        std::int32_t text_id = -1;    // localization ID, -1 for none
        std::uint32_t target_key = 0;
    };

    struct RemoteGlobalTimer {
        std::uint16_t client = 0;
        float end = 0.0f;  // absolute, on the mission clock
        std::string key;   // localization key, empty for none
    };

    // The queues of the generic records nobody's receiver took.
    std::vector<RemoteAgentUpdate> received_agent_updates;
    std::vector<RemoteHumanSeen> received_human_seen;
    std::vector<RemoteGoggles> received_goggles;
    std::vector<RemoteHumanFlag> received_human_flags;
    std::vector<RemoteStarThrow> received_star_throws;
    std::vector<RemoteMeleeAttack> received_melee_attacks;
    std::vector<RemoteKillStatistics> received_kill_statistics;
    std::vector<RemoteForceHolster> received_force_holsters;
    std::vector<RemoteShock> received_shocks;
    std::vector<RemoteQuip> received_quips;
    std::vector<RemoteMaxActiveNpcCount> received_max_active_npc_counts;
    std::vector<RemoteAtmosphericEffect> received_atmospheric_effects;
    std::vector<RemoteTimerExpired> received_timer_expirations;
    std::vector<RemoteSpecFx> received_spec_fx;
    std::vector<RemoteGlobalTimer> received_global_timers;
    std::vector<RemotePersonalTimer> received_personal_timers;
    std::vector<BackpackEvent> backpack_events;
    std::vector<RemoteTaser> received_tasers;
    std::vector<RemoteGrenade> received_grenades;
    std::vector<RemoteBackpack> received_backpacks;
    std::vector<RemoteBeam> received_beams;
    std::vector<RemoteTank> received_tanks;
    std::vector<RemoteKick> received_kicks;
    std::vector<RemoteQuickChat> received_quick_chats;
    std::vector<RemoteSuperJump> received_super_jumps;
    std::vector<RemoteAddObjective> received_add_objectives;
    std::vector<RemoteClientInteract> received_client_interacts;
    std::vector<RemoteInventory> received_inventories;
    std::vector<RemoteBodyToss> received_body_tosses;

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
