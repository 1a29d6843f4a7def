/*
 * Answers script host calls from callables that a test has set, and passes a call on to the Host
 * base class when the matching callable is unset. Three methods differ: call() records and looks
 * up a native by name, external_enum() computes its answer, and random() works through a list
 * before turning to the base. Nothing is cached, so a callable changed between two calls takes
 * effect at once.
 */
#include "script_test_host.h"

#include <stdexcept>

namespace tovik::test {

std::optional<Value> TestHost::call(const Script&, const Function& function,
                                    const std::vector<Value>& arguments) {
    // Recording comes before the lookup, so a call to an unregistered native is logged even though
    // it throws. Both lists grow together, which keeps their indexes matched.
    calls.push_back(function.name);
    call_arguments.push_back(arguments);
    const auto found = natives.find(function.name);
    if (found == natives.end()) {
        throw std::runtime_error("No test native " + function.name);
    }
    return found->second(arguments);
}

std::uint32_t TestHost::external_enum(const ScriptEnum& enumeration, std::uint32_t position) {
    // The answer depends on the length of the name and not its text: a four-letter name at
    // position 2 gives 4002, and so does any other four-letter name.
    return static_cast<std::uint32_t>(enumeration.name.size() * 1000 + position);
}

Value TestHost::lookup_runtime_object(std::uint32_t id) {
    // An empty std::function tests as false and would throw if invoked, hence the check before the
    // call.
    return lookup ? lookup(id) : Host::lookup_runtime_object(id);
}

std::uint32_t TestHost::runtime_object_id(const Value& object) {
    return object_id ? object_id(object) : Host::runtime_object_id(object);
}

std::uint32_t TestHost::object_text(const RuntimeObjectHandle& object) {
    return text_word ? text_word(object) : Host::object_text(object);
}

std::optional<Address> TestHost::resolve_external(const Script& script,
                                                  const ScriptVariable& variable) {
    // The callable receives only the variable; the script reaches the base class alone.
    return externals ? externals(variable) : Host::resolve_external(script, variable);
}

Value TestHost::make_group(const std::vector<Value>& members) {
    return group_maker ? group_maker(members) : Host::make_group(members);
}

std::uint32_t TestHost::group_size(const Value& group) {
    return group_count ? group_count(group) : Host::group_size(group);
}

Value TestHost::group_member(const Value& group, std::uint32_t position) {
    return group_at ? group_at(group, position) : Host::group_member(group, position);
}

std::int32_t TestHost::deferred_argument_type(const Script& script, std::uint32_t type) {
    return deferred_mode ? deferred_mode(type) : Host::deferred_argument_type(script, type);
}

Host::ScheduledObject TestHost::clone_scheduled_object(const Value& object) {
    return clone ? clone(object) : Host::clone_scheduled_object(object);
}

std::optional<Address> TestHost::entity_member(const ScriptType& type, std::int32_t position,
                                               const Value& object) {
    return member ? member(type, position, object) : Host::entity_member(type, position, object);
}

bool TestHost::script_cast(const ScriptType& type, const Value& object) {
    return cast ? cast(type, object) : Host::script_cast(type, object);
}

bool TestHost::is_hosted(const Script& script, const Function& function) {
    return hosted ? hosted(function) : Host::is_hosted(script, function);
}

std::optional<Address> TestHost::entity_storage(const Value& object, std::uint32_t slot) {
    return storage ? storage(object, slot) : Host::entity_storage(object, slot);
}

std::uint32_t TestHost::random() {
    // Each listed value is served once. When they run out, or the list is empty, the base class
    // answers.
    if (randoms_served >= random_values.size()) {
        return Host::random();
    }
    return random_values[randoms_served++];
}

RuntimeObjectHandle TestHost::create_world_object(std::int32_t category) {
    return world_object ? world_object(category) : Host::create_world_object(category);
}

std::optional<std::string> TestHost::entity_holder_type(const Value& object) {
    return holder_type ? holder_type(object) : Host::entity_holder_type(object);
}

}  // namespace tovik::test
