/*
 * Gives the optional Host services their defaults, so that a host overrides just those it
 * supports. Most of them throw a std::runtime_error naming the service rather than hand back a
 * made-up value. The exceptions are resolve_external and entity_holder_of, which return an empty
 * optional, and is_hosted, which returns true.
 */
#include "script_host.h"

#include <stdexcept>

namespace tovik {

namespace {

// Being [[noreturn]], it lets the defaults that have a return type end in this call without a
// return statement.
[[noreturn]] void unhosted(const std::string& message) {
    throw std::runtime_error(message);
}

}  // namespace

Value Host::lookup_runtime_object(std::uint32_t) {
    unhosted("Runtime object lookup is not hosted");
}

std::uint32_t Host::runtime_object_id(const Value&) {
    unhosted("Runtime object IDs are not hosted");
}

std::uint32_t Host::object_text(const RuntimeObjectHandle&) {
    unhosted("Object text (0040c1f0): a world object's vt+10 is not hosted");
}

std::optional<Address> Host::resolve_external(const Script&, const ScriptVariable&) {
    return std::nullopt;
}

// Says yes without looking at the function, so a host that serves only some functions has to
// override it.
bool Host::is_hosted(const Script&, const Function&) {
    return true;
}

Value Host::make_group(const std::vector<Value>&) {
    unhosted("Script groups are not hosted");
}

std::uint32_t Host::group_size(const Value&) {
    unhosted("Script groups are not hosted");
}

Value Host::group_member(const Value&, std::uint32_t) {
    unhosted("Script groups are not hosted");
}

RuntimeObjectHandle Host::create_world_object(std::int32_t) {
    unhosted("World object creation (0040c240) is not hosted");
}

std::uint32_t Host::random() {
    unhosted("The game RNG (00127dd0) is not hosted");
}

std::int32_t Host::deferred_argument_type(const Script&, std::uint32_t) {
    unhosted("Deferred object argument type is unsupported");
}

Host::ScheduledObject Host::clone_scheduled_object(const Value&) {
    unhosted("Deferred message clone is not hosted");
}

// The type's name goes into the message to show which script type needed the member.
std::optional<Address> Host::entity_member(const ScriptType& type, std::int32_t, const Value&) {
    unhosted("Entity script member (003de680) of " + type.name + " is not hosted");
}

std::optional<Address> Host::entity_storage(const Value&, std::uint32_t) {
    unhosted("Entity script storage (003d9d20) is not hosted");
}

bool Host::script_cast(const ScriptType& type, const Value&) {
    unhosted("Script type cast (003de4f8) to " + type.name + " is not hosted");
}

std::optional<std::string> Host::entity_holder_type(const Value&) {
    unhosted("Entity script holder type (+18 +8) is not hosted");
}

// Having no answer is an ordinary result here, unlike in entity_holder_type, which throws.
std::optional<std::string> Host::entity_holder_of(const Value&) {
    return std::nullopt;
}

}  // namespace tovik
