/*
 * Turns engine variables of the mission scripts into plain floats, answers objective questions
 * from an agent record, and passes level starts and ends to the front end. An objective question
 * builds the awards tables on first use, picks the agent, tests the flag and prints a report line.
 * The front end calls act first and print the queued lines afterwards, so the output includes what
 * the call itself recorded.
 */
#include "play_script_bindings.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "agent_profile.h"
#include "frontend_session.h"
#include "script_context.h"

namespace tovik::play {

float read_script_float(ScriptContext& context, const char* name) {
    const Value& value = context.engine_cell(name);
    const auto* word = std::get_if<std::uint32_t>(&value);
    if (word == nullptr) {
        throw std::runtime_error(std::string("Engine variable ") + name + " holds no number");
    }
    // The cell stores the float's bit pattern, so a numeric conversion would give a wrong value:
    // the word 0x3F800000 reads as 1.0, not as 1065353216.
    return std::bit_cast<float>(*word);
}

ScriptTuningReaders read_script_tuning(ScriptContext& context) {
    // The values are copied once, so a later change by a script shows only after another call. A
    // missing or non-numeric variable throws, and no partly filled result gets out.
    ScriptTuningReaders readers;
    readers.player_aim_time = read_script_float(context, "game::PlayerAimTimePct");
    readers.global_npc_skill = read_script_float(context, "game::globalNpcSkill");
    readers.npc_damage_aim_threshold = read_script_float(context, "game::NpcDmgAimThresh");
    readers.npc_ammunition_range.first = read_script_float(context, "game::MinNpcAmmoPct");
    readers.npc_ammunition_range.second = read_script_float(context, "game::MaxNpcAmmoPct");
    return readers;
}

ObjectiveAgentRecord::ObjectiveAgentRecord(AwardsLoader load_awards,
                                           FrontEndAgent front_end_agent, std::ostream& out)
    : load_awards_(std::move(load_awards)),
      front_end_agent_(std::move(front_end_agent)),
      out_(&out) {}

const ProfileAwards& ObjectiveAgentRecord::awards() {
    if (!awards_) {
        if (!load_awards_) {
            throw std::runtime_error(
                "game::IsObjectiveComplete needs the awards tables (COMMON, STRINGS.DAT and "
                "WEAPONS.WDB), which this play session cannot load");
        }
        // Filled through a local pointer and stored only after the loader returns: if it throws,
        // awards_ stays empty and the next question tries again.
        auto made = std::make_shared<ProfileAwards>();
        load_awards_(*made);
        awards_ = std::move(made);
    }
    return *awards_;
}

bool ObjectiveAgentRecord::is_objective_complete(const std::string& name) {
    // Needed even when the front end supplies the agent, because the flag test looks the name up
    // in these registries and this pool.
    const ProfileAwards& tables = awards();
    const AgentData* agent = front_end_agent_ ? front_end_agent_() : nullptr;
    const bool front_end = agent != nullptr;
    if (!front_end) {
        // Initialized once and then reused for later questions asked without a front end agent.
        if (!new_game_) {
            new_game_.emplace();
            new_game_->initialize(new_game_state_, tables.registries);
        }
        agent = &*new_game_;
    }
    const bool complete = profile_flag(*agent, tables.registries, tables.pool, name);
    *out_ << "game::IsObjectiveComplete(player, " << name << ") (0032f5c0 -> 00333b10, "
          << (front_end ? "the front end's" : "a new game's") << " agent): " << (complete ? 1 : 0)
          << "\n";
    return complete;
}

namespace {

void print_front_end_records(FrontendSession& session, std::ostream& out) {
    for (const std::string& line : session.take_messages()) out << "Front end: recorded " << line << "\n";
}

}  // namespace

void start_agent_level_in_front_end(FrontendSession& session, std::ostream& out) {
    session.start_agent_level();
    print_front_end_records(session, out);
}

void end_agent_level_in_front_end(FrontendSession& session, bool completed,
                                  const std::function<float()>& mission_clock, std::ostream& out) {
    // The names keep the order of the boot parts table.
    std::vector<std::string> part_names;
    for (const PartsPrnRow& row : session.services().boot->parts) part_names.push_back(row.name);
    session.end_agent_level(completed ? 1 : 0, mission_clock, part_names);
    print_front_end_records(session, out);
}

std::string upper_level_name(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string format_float4(float a, float b, float c, float d) {
    std::ostringstream text;
    // Default formatting keeps six significant digits, so 1234567 prints as 1.23457e+06.
    text << "(" << a << ", " << b << ", " << c << ", " << d << ")";
    return text.str();
}

}  // namespace tovik::play
