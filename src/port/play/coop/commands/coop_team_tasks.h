#pragma once
// Team tasks: while a scripted objective runs, two or three partners are sent
// to fixed posts; the task waits until they stand there (or a time limit),
// runs a clock until the objective is decided or the clock runs out, then
// lets the posted partners regroup. The frame loop drives it and talks to
// the partners only through their command slots.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "coop_orders.h"
#include "coop_partner_command.h"
#include "npc_node_graph.h"

namespace tovik {

struct CoopTeamPost {
    std::int32_t node_id = 0;
    float x = 0.0f;
    float y = 0.0f;
    std::uint8_t preferred_role = 0;
    std::string name;
};

struct CoopTeamTask {
    std::string name;
    std::string event;
    std::int32_t objective = 0;
    std::int32_t position_frames = 0;  // to get in position
    std::int32_t clock_frames = 0;     // 0: no time limit
    std::vector<CoopTeamPost> posts;
    std::string description;
};

enum class CoopTeamState : std::uint8_t { none = 0, positioning = 1, on_clock = 2, over = 3 };

inline constexpr std::uint8_t kCoopTeamNoEvent = 0;
inline constexpr std::uint8_t kCoopTeamInPosition = 1;
inline constexpr std::uint8_t kCoopTeamStartedShort = 2;
inline constexpr std::uint8_t kCoopTeamDecided = 3;
inline constexpr std::uint8_t kCoopTeamTimeUp = 4;

struct CoopTeamTaskState {
    std::uint8_t state = 0;
    std::int32_t start_frame = 0;
    std::int32_t clock_start_frame = 0;
    std::int32_t end_frame = 0;
    std::uint8_t last_event = 0;
};

struct CoopRunningTeamTask {
    CoopTeamTask task;
    CoopTeamTaskState state;
    std::array<std::optional<std::size_t>, 3> post;  // index into task.posts
    std::array<std::int32_t, 3> post_node{-1, -1, -1};
    std::array<bool, 3> left{};
    std::array<bool, 3> arrival_reported{};
};

std::optional<CoopTeamTask> coop_team_task_for(const std::string& level,
                                               std::uint32_t partner_count,
                                               const std::string& event);
// One optional post per partner; only the first min(roles, 3) take part.
std::array<std::optional<std::size_t>, 3> coop_assign_posts(const std::vector<CoopTeamPost>& posts,
                                                            const std::vector<std::uint8_t>& roles);
void coop_team_task_start(CoopTeamTaskState& state, std::int32_t frame);
std::uint8_t coop_team_task_step(CoopTeamTaskState& state, const CoopTeamTask& task,
                                 std::int32_t frame, bool everyone_in_position,
                                 bool objective_decided);
// "Coop team task: unknown event" above 4.
const char* coop_team_task_event_name(std::uint8_t event);
bool coop_holds_team_post(const std::optional<CoopRunningTeamTask>& running, std::size_t partner);

// What the frame loop knows of each partner for the team task.
struct CoopTeamPartner {
    const CoopPartnerOrders* orders = nullptr;
    NpcVec4 position{};
};

// A mission event: starts the task it names (replacing an over one) and
// sends the partners to their posts. A post whose node is not at its place
// is a data error of the level and throws.
bool coop_start_team_task(std::optional<CoopRunningTeamTask>& running, const std::string& level,
                          const std::string& event, const NpcNodeGraph& graph,
                          const std::vector<CoopTeamPartner>& partners, std::int32_t frame,
                          CoopCommandSlots& slots,
                          const std::function<void(const std::string&)>& ticker, std::ostream& out);

// One frame of a task getting in position or on the clock; `decided` holds
// the objectives decided since the previous frame.
void coop_team_task_frame(std::optional<CoopRunningTeamTask>& running, const NpcNodeGraph& graph,
                          const std::vector<CoopTeamPartner>& partners, std::int32_t frame,
                          const std::vector<std::int32_t>& decided, CoopCommandSlots& slots,
                          const std::function<void(const std::string&)>& ticker, std::ostream& out);

}  // namespace tovik
