/*
 * Declares a configurable Host whose behaviour a test sets through public members before or while
 * a script runs. The call log and the position in the random list build up over the object's life,
 * so a test that reuses a host finds the earlier entries still there unless it resets them.
 */
#pragma once
// A script host for tests: natives are callables keyed by name, every call
// is recorded, and each optional slot is served by a callable when one is
// set (else the interface's default answers).

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "script_host.h"

namespace tovik::test {

class TestHost : public Host {
public:
    using Native = std::function<std::optional<Value>(const std::vector<Value>&)>;

    // Looked up by function name alone, so functions of the same name in different scripts share
    // one entry. A missing name makes call() throw instead of asking the base class.
    std::map<std::string, Native> natives;
    std::vector<std::string> calls;  // names of the natives called, in order
    // Holds copies of the argument lists; entry i belongs to calls[i].
    std::vector<std::vector<Value>> call_arguments;

    std::function<Value(std::uint32_t)> lookup;
    std::function<std::uint32_t(const Value&)> object_id;
    std::function<std::uint32_t(const RuntimeObjectHandle&)> text_word;
    // An empty optional returned by this callable is the final answer and does not lead to the
    // base class. The same holds for member, holder_type and storage.
    std::function<std::optional<Address>(const ScriptVariable&)> externals;
    std::function<Value(const std::vector<Value>&)> group_maker;
    std::function<std::uint32_t(const Value&)> group_count;
    std::function<Value(const Value&, std::uint32_t)> group_at;
    // Receives the type number only, without the script it belongs to.
    std::function<std::int32_t(std::uint32_t)> deferred_mode;
    std::function<ScheduledObject(const Value&)> clone;
    std::function<std::optional<Address>(const ScriptType&, std::int32_t, const Value&)> member;
    std::function<bool(const ScriptType&, const Value&)> cast;
    std::function<bool(const Function&)> hosted;
    std::vector<std::uint32_t> random_values;  // served in order
    // Index of the next entry of random_values; setting it back to 0 serves the list again from
    // the start.
    std::size_t randoms_served = 0;
    std::function<RuntimeObjectHandle(std::int32_t)> world_object;
    std::function<std::optional<std::string>(const Value&)> holder_type;
    std::function<std::optional<Address>(const Value&, std::uint32_t)> storage;

    std::optional<Value> call(const Script& script, const Function& function,
                              const std::vector<Value>& arguments) override;
    // Has no callable to replace it: the result is always computed from the enum's name length and
    // the position.
    std::uint32_t external_enum(const ScriptEnum& enumeration, std::uint32_t position) override;
    Value lookup_runtime_object(std::uint32_t id) override;
    std::uint32_t runtime_object_id(const Value& object) override;
    std::uint32_t object_text(const RuntimeObjectHandle& object) override;
    std::optional<Address> resolve_external(const Script& script,
                                            const ScriptVariable& variable) override;
    Value make_group(const std::vector<Value>& members) override;
    std::uint32_t group_size(const Value& group) override;
    Value group_member(const Value& group, std::uint32_t position) override;
    std::int32_t deferred_argument_type(const Script& script, std::uint32_t type) override;
    ScheduledObject clone_scheduled_object(const Value& object) override;
    std::optional<Address> entity_member(const ScriptType& type, std::int32_t position,
                                         const Value& object) override;
    bool script_cast(const ScriptType& type, const Value& object) override;
    bool is_hosted(const Script& script, const Function& function) override;
    std::uint32_t random() override;
    RuntimeObjectHandle create_world_object(std::int32_t category) override;
    std::optional<std::string> entity_holder_type(const Value& object) override;
    std::optional<Address> entity_storage(const Value& object, std::uint32_t slot) override;
};

}  // namespace tovik::test
