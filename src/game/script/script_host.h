#pragma once
// The one interface through which a virtual machine reaches everything
// outside its module: natives, external enums and variables, run-time
// objects, groups, world-object creation, the game's random numbers,
// deferred-call support, entity members and script casts. Every slot but
// `call` and `external_enum` has a default that answers nothing or names the
// missing service (with the console routine it stands for).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "script_image.h"
#include "script_value.h"

namespace tovik {

class Host {
public:
    // What a host answers for a deferred call's clone argument: the clone and
    // whatever keeps it valid while the call waits (never empty).
    struct ScheduledObject {
        Value value;
        std::shared_ptr<void> owner;
    };

    virtual ~Host() = default;

    // Serves an external function; returns a value exactly when the return
    // type is not 4. Argument 0 comes first.
    virtual std::optional<Value> call(const Script& script, const Function& function,
                                      const std::vector<Value>& arguments) = 0;
    virtual std::uint32_t external_enum(const ScriptEnum& enumeration,
                                        std::uint32_t member_position) = 0;
    virtual Value lookup_runtime_object(std::uint32_t id);
    virtual std::uint32_t runtime_object_id(const Value& object);
    virtual std::uint32_t object_text(const RuntimeObjectHandle& object);
    virtual std::optional<Address> resolve_external(const Script& script,
                                                    const ScriptVariable& variable);
    virtual bool is_hosted(const Script& script, const Function& function);
    virtual Value make_group(const std::vector<Value>& members);
    virtual std::uint32_t group_size(const Value& group);
    virtual Value group_member(const Value& group, std::uint32_t position);
    virtual RuntimeObjectHandle create_world_object(std::int32_t category);
    virtual std::uint32_t random();
    // 0 unchanged, 1 by run-time object ID, 2 by a clone, 3 as a group, 4 the
    // call is not scheduled; other answers count as 0.
    virtual std::int32_t deferred_argument_type(const Script& script, std::uint32_t type_index);
    virtual ScheduledObject clone_scheduled_object(const Value& object);
    virtual std::optional<Address> entity_member(const ScriptType& type, std::int32_t position,
                                                 const Value& object);
    // The address of slot `slot` of the object's entity storage.
    virtual std::optional<Address> entity_storage(const Value& object, std::uint32_t slot);
    virtual bool script_cast(const ScriptType& type, const Value& object);
    virtual std::optional<std::string> entity_holder_type(const Value& object);
    virtual std::optional<std::string> entity_holder_of(const Value& object);
};

}  // namespace tovik
