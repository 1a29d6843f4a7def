/*
 * Runs one scripted team task through its states: positioning, on the clock, over. A mission event
 * picks a task and hands its posts to the partners by role, and each partner's way there goes out
 * as a command slot. After that the per-frame function must be called each frame: it reads the
 * partners' orders to see who stands at a post, feeds that to the step function, and writes log
 * and ticker lines for the event that comes back. The step function alone moves a started task
 * from one state to the next, at most one per call. An over task stays stored until a later event
 * replaces it.
 */
#include "coop_team_tasks.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <ostream>
#include <stdexcept>

#include "coop_breadcrumbs.h"
#include "coop_roles.h"

namespace tovik {

namespace {

// Indexed by event code, so the order must follow kCoopTeamNoEvent (0) to kCoopTeamTimeUp (4).
const char* const kTeamEventNames[] = {"none", "in position",
                                       "started without everyone in position",
                                       "its objective decided", "time up"};
// Same indexing as the names above; the empty entry for "no event" keeps the others in step and is
// not sent.
const char* const kTeamEventTickers[] = {"", "Team in position", "Team task started",
                                         "Team task done", "Team task time up"};

// The order of the posts is their priority: with two partners and three posts, the later ones are
// the first to stay empty when no role asks for them. Each x and y repeats the place of its node,
// so that a level whose graph differs is noticed when the task starts.
CoopTeamTask power_supply_task() {
    CoopTeamTask task;
    task.name = "defend the power supply";
    task.event = "ProtectPower";
    task.objective = 5;
    task.position_frames = 450;
    task.clock_frames = 4500;
    task.posts = {
        {136726, -603.75f, -5.07f, kCoopRoleHold, "east of the power supply"},
        {136733, -627.14f, -5.06f, kCoopRoleCover, "west of the power supply"},
        {136727, -603.79f, -13.15f, kCoopRoleFollow, "south-east, under the saboteurs' walkway"},
    };
    task.description =
        "TORONTO1's scan defence: the partners hold the power supply 140518's east and west sides "
        "while objective 5 uploads";
    return task;
}

PartnerCommand team_post_command(std::int32_t node) {
    PartnerCommand command;
    command.order = kCoopOrderGoThere;
    command.node = node;
    command.team_post = 1;
    return command;
}

// Turns a post's node id into an index into graph.nodes, which is what the go-there command and
// the arrival check use. Both x and y must lie within 0.1 of the post: for x = -603.75 a node at
// -603.70 passes and one at -603.60 throws. Height is not compared.
std::int32_t team_post_node(const NpcNodeGraph& graph, const CoopTeamTask& task,
                            const CoopTeamPost& post) {
    for (std::int32_t i = 0; i < graph.node_count(); ++i) {
        const NpcPathNode& n = graph.nodes[static_cast<std::size_t>(i)];
        if (n.id_word != static_cast<std::uint32_t>(post.node_id)) continue;
        if (std::fabs(n.position[0] - post.x) <= 0.1f &&
            std::fabs(n.position[1] - post.y) <= 0.1f) {
            return i;
        }
        // The first node with the id settles the matter; at the wrong place it leads to the throw
        // below, not to a further search.
        break;
    }
    throw std::runtime_error("Coop team task \"" + task.name + "\": post node " +
                             std::to_string(post.node_id) +
                             " is not in the level's Nav graph at its place");
}

}  // namespace

// A single partner gets no task, and the event name must match exactly.
std::optional<CoopTeamTask> coop_team_task_for(const std::string& level,
                                               std::uint32_t partner_count,
                                               const std::string& event) {
    if (level == "TORONTO1" && event == "ProtectPower" &&
        (partner_count == 2 || partner_count == 3)) {
        return power_supply_task();
    }
    return std::nullopt;
}

// Two passes: first each post in turn takes the first free partner whose role it prefers, then the
// posts left over go to the partners left over, in index order. With posts hold, cover, follow and
// roles follow, hold, the result is post 2, post 0, none. With roles hold, hold, the first partner
// takes post 0 and the second pass gives the other post 1.
std::array<std::optional<std::size_t>, 3> coop_assign_posts(
    const std::vector<CoopTeamPost>& posts, const std::vector<std::uint8_t>& roles) {
    std::array<std::optional<std::size_t>, 3> assigned;
    const std::size_t partners = std::min<std::size_t>(roles.size(), 3);
    std::vector<bool> taken(posts.size(), false);
    for (std::size_t p = 0; p < posts.size(); ++p) {
        for (std::size_t i = 0; i < partners; ++i) {
            if (!assigned[i] && roles[i] == posts[p].preferred_role) {
                assigned[i] = p;
                taken[p] = true;
                break;
            }
        }
    }
    for (std::size_t p = 0; p < posts.size(); ++p) {
        if (taken[p]) continue;
        for (std::size_t i = 0; i < partners; ++i) {
            if (!assigned[i]) {
                assigned[i] = p;
                taken[p] = true;
                break;
            }
        }
    }
    return assigned;
}

// Replaces the whole state, so no clock start, end frame or last event of an earlier task
// survives.
void coop_team_task_start(CoopTeamTaskState& state, std::int32_t frame) {
    state = CoopTeamTaskState{};
    state.state = static_cast<std::uint8_t>(CoopTeamState::positioning);
    state.start_frame = frame;
}

// Returns the event of this frame, or kCoopTeamNoEvent when nothing changes. A state of none or
// over is final here; only a new start leaves it.
std::uint8_t coop_team_task_step(CoopTeamTaskState& state, const CoopTeamTask& task,
                                 std::int32_t frame, bool everyone_in_position,
                                 bool objective_decided) {
    // Elapsed time is an unsigned difference, which avoids signed overflow in the subtraction.
    const auto now = static_cast<std::uint32_t>(frame);
    if (state.state == static_cast<std::uint8_t>(CoopTeamState::none) ||
        state.state == static_cast<std::uint8_t>(CoopTeamState::over))
        return kCoopTeamNoEvent;
    // Tested before the state, so a decided objective ends the task even while partners are still
    // walking, and wins over a time-up in the same frame.
    if (objective_decided) {
        state.state = static_cast<std::uint8_t>(CoopTeamState::over);
        state.end_frame = frame;
        state.last_event = kCoopTeamDecided;
        return kCoopTeamDecided;
    }
    if (state.state == static_cast<std::uint8_t>(CoopTeamState::positioning)) {
        // Waits only while someone is missing and the limit is not reached. With a start at frame
        // 1000 and 450 position frames, frame 1449 still waits and frame 1450 starts the clock
        // short-handed.
        if (!everyone_in_position && now - static_cast<std::uint32_t>(state.start_frame) <
                                         static_cast<std::uint32_t>(task.position_frames))
            return kCoopTeamNoEvent;
        state.state = static_cast<std::uint8_t>(CoopTeamState::on_clock);
        state.clock_start_frame = frame;
        state.last_event = everyone_in_position ? kCoopTeamInPosition : kCoopTeamStartedShort;
        return state.last_event;
    }
    // Without a time limit only the objective can end the task.
    if (task.clock_frames == 0) return kCoopTeamNoEvent;
    if (now - static_cast<std::uint32_t>(state.clock_start_frame) <
        static_cast<std::uint32_t>(task.clock_frames))
        return kCoopTeamNoEvent;
    state.state = static_cast<std::uint8_t>(CoopTeamState::over);
    state.end_frame = frame;
    state.last_event = kCoopTeamTimeUp;
    return kCoopTeamTimeUp;
}

const char* coop_team_task_event_name(std::uint8_t event) {
    if (event >= std::size(kTeamEventNames)) {
        throw std::runtime_error("Coop team task: unknown event");
    }
    return kTeamEventNames[event];
}

// True only while the task is positioning or on the clock, so a partner is free again as soon as
// it is over. A partner index beyond the three posts is answered with false, not read.
bool coop_holds_team_post(const std::optional<CoopRunningTeamTask>& running, std::size_t partner) {
    if (!running || partner >= running->post.size()) return false;
    const std::uint8_t s = running->state.state;
    return (s == static_cast<std::uint8_t>(CoopTeamState::positioning) ||
            s == static_cast<std::uint8_t>(CoopTeamState::on_clock)) &&
           running->post[partner].has_value() && !running->left[partner];
}

bool coop_start_team_task(std::optional<CoopRunningTeamTask>& running, const std::string& level,
                          const std::string& event, const NpcNodeGraph& graph,
                          const std::vector<CoopTeamPartner>& partners, std::int32_t frame,
                          CoopCommandSlots& slots,
                          const std::function<void(const std::string&)>& ticker,
                          std::ostream& out) {
    // A task in progress is never replaced: a second event meanwhile returns false and changes
    // nothing.
    if (running && running->state.state != static_cast<std::uint8_t>(CoopTeamState::over) &&
        running->state.state != static_cast<std::uint8_t>(CoopTeamState::none))
        return false;
    std::optional<CoopTeamTask> task =
        coop_team_task_for(level, static_cast<std::uint32_t>(partners.size()), event);
    if (!task) return false;
    std::vector<std::uint8_t> roles;
    // Partners without orders count as role 0. The list keeps partner order, so roles[i] belongs
    // to slots[i].
    for (const CoopTeamPartner& p : partners) roles.push_back(p.orders ? p.orders->role : 0);

    CoopRunningTeamTask next;
    next.post = coop_assign_posts(task->posts, roles);
    std::string list;
    for (std::size_t i = 0; i < next.post.size(); ++i) {
        if (!next.post[i]) continue;
        const CoopTeamPost& post = task->posts[*next.post[i]];
        // Throws for a misplaced node before `running` is assigned, so a failed start does not
        // leave a half-built task there.
        next.post_node[i] = team_post_node(graph, *task, post);
        slots[i] = team_post_command(next.post_node[i]);
        if (!list.empty()) list += ", ";
        list += "partner " + std::to_string(i + 1) + " (" + coop_role_word(roles[i]) + ") " +
                post.name + " node " + std::to_string(post.node_id);
    }
    coop_team_task_start(next.state, frame);
    out << "Coop team task (port-only, 132pw5) \"" << task->name << "\" starts at frame " << frame
        << " (\"" << event << "\"): " << list << "; in position within " << task->position_frames
        << " frames, then " << task->clock_frames << " frames or objective " << task->objective
        << "\n";
    if (ticker) ticker("Team: " + task->name);
    // The move comes last because the log, the ticker and the post references above still read
    // from the task.
    next.task = std::move(*task);
    running = std::move(next);
    return true;
}

void coop_team_task_frame(std::optional<CoopRunningTeamTask>& running, const NpcNodeGraph& graph,
                          const std::vector<CoopTeamPartner>& partners, std::int32_t frame,
                          const std::vector<std::int32_t>& decided, CoopCommandSlots& slots,
                          const std::function<void(const std::string&)>& ticker,
                          std::ostream& out) {
    if (!running) return;
    CoopRunningTeamTask& r = *running;
    if (r.state.state != static_cast<std::uint8_t>(CoopTeamState::positioning) &&
        r.state.state != static_cast<std::uint8_t>(CoopTeamState::on_clock))
        return;
    bool everyone = true;
    // Partners without a post, marked as left or without orders are passed over, so they don't
    // hold up the start of the clock.
    for (std::size_t i = 0; i < partners.size() && i < r.post.size(); ++i) {
        if (!r.post[i] || r.left[i] || partners[i].orders == nullptr) continue;
        const CoopPartnerOrders& o = *partners[i].orders;
        const CoopTeamPost& post = r.task.posts[*r.post[i]];
        // Sends a partner that no longer guards its post back there, but only if its slot is
        // empty; a command already waiting this frame goes first.
        if (o.guards_post == 0 && !slots[i]) {
            slots[i] = team_post_command(r.post_node[i]);
            out << "Coop team task (port-only, 132pw5) at frame " << frame << ": partner " << i + 1
                << " goes back to its post\n";
        }
        // All four must hold: a partner guarding some other node, or still under way, is not in
        // position.
        const bool at_post = o.guards_post != 0 &&
                             o.move_order == static_cast<std::uint8_t>(CoopMoveOrder::go_there) &&
                             o.goto_over != 0 && o.goto_node == r.post_node[i];
        // Arrival is logged once per partner and task, even if it leaves and returns.
        if (at_post && !r.arrival_reported[i]) {
            r.arrival_reported[i] = true;
            const NpcVec4 node = graph.node_position(r.post_node[i]);
            const NpcVec4& at = partners[i].position;
            const float distance = coop_horizontal_distance(at, node);
            out << "Coop team task (port-only, 132pw5) at frame " << frame << ": partner " << i + 1;
            // The distance only picks the wording. A partner that stopped 5.0 away because no
            // route leads on still counts as in position, otherwise the task would wait out its
            // whole limit for it.
            if (distance <= 3.0f) {
                out << " is at its post (" << post.name << ")\n";
            } else {
                out << " holds " << distance << " short of its post (" << post.name
                    << "; no route there) at (" << at[0] << ", " << at[1] << ", " << at[2] << ")\n";
            }
        }
        if (!at_post) everyone = false;
    }
    const bool objective_decided =
        std::find(decided.begin(), decided.end(), r.task.objective) != decided.end();
    const std::uint8_t event =
        coop_team_task_step(r.state, r.task, frame, everyone, objective_decided);
    if (event != kCoopTeamNoEvent) {
        out << "Coop team task (port-only, 132pw5) \"" << r.task.name << "\" at frame " << frame
            << ": " << coop_team_task_event_name(event);
        if (event == kCoopTeamInPosition || event == kCoopTeamStartedShort) {
            out << " after " << static_cast<std::uint32_t>(frame - r.state.start_frame)
                << " frames; its clock runs " << r.task.clock_frames << " frames\n";
        } else {
            out << " after " << static_cast<std::uint32_t>(frame - r.state.clock_start_frame)
                << " frames on the clock; the posted partners regroup\n";
        }
        if (ticker) ticker(kTeamEventTickers[event]);
    }
    // Runs once per task, in the frame that ended it, since later frames return at the top. It
    // overwrites the slot, including a go-back command set earlier in this frame; hold partners
    // are told to hold where the others regroup.
    if (r.state.state == static_cast<std::uint8_t>(CoopTeamState::over)) {
        for (std::size_t i = 0; i < partners.size() && i < r.post.size(); ++i) {
            if (!r.post[i] || r.left[i]) continue;
            const std::uint8_t role = partners[i].orders ? partners[i].orders->role : 0;
            PartnerCommand command;
            command.order = role == kCoopRoleHold ? kCoopOrderHold : kCoopOrderRegroup;
            command.role = role;
            command.addressee = i;
            slots[i] = command;
        }
    }
}

}  // namespace tovik
