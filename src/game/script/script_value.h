#pragma once
// Script values: what a compiled script computes and stores. A value is a
// 32-bit word (integer, float bits, enum value, truth, ID, and the null of the
// other kinds), a string, the address of a storage cell, a handle of a script
// object or a handle of a run-time world object. Storage owners lend their
// cells to scripts through AddressSpace.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tovik {

class AddressSpace;
struct ScriptType;

struct Address {
    // 0 for a cell named by index alone (globals, struct fields, engine
    // cells); otherwise the call frame or entity record that holds the cell.
    std::uint64_t frame = 0;
    std::int64_t index = 0;
    AddressSpace* space = nullptr;  // not owned
};

// A script object: group, array, message and the like. {1, 0} is null.
struct ObjectHandle {
    std::uint32_t kind = 1;
    std::uint32_t index = 0;
};

inline constexpr std::uint32_t kGroupObjectKind = 3;

// A run-time world object. Kind 0 is the object itself, 1 and 2 a controller
// projection of an actor; generation 0 only in the null handle.
struct RuntimeObjectHandle {
    std::uint32_t kind = 0;
    std::uint32_t id = 0;
    std::uint64_t generation = 0;
    friend bool operator==(const RuntimeObjectHandle&, const RuntimeObjectHandle&) = default;
};

// The alternatives are numbered in this order and hosts inspect the index.
using Value = std::variant<std::uint32_t, std::string, Address, ObjectHandle, RuntimeObjectHandle>;

inline constexpr std::size_t kValueWord = 0;
inline constexpr std::size_t kValueText = 1;
inline constexpr std::size_t kValueAddress = 2;
inline constexpr std::size_t kValueObject = 3;
inline constexpr std::size_t kValueRuntimeObject = 4;

// Storage that scripts reach through addresses. Owners never delete through
// this interface, so it has no virtual destructor.
class AddressSpace {
public:
    virtual Value& resolve(const Address& address) = 0;
    virtual Address member_address(const Address& base, const ScriptType& type,
                                   std::int64_t position) = 0;

protected:
    AddressSpace() = default;
    AddressSpace(const AddressSpace&) = default;
    AddressSpace& operator=(const AddressSpace&) = default;
    ~AddressSpace() = default;
};

// The member_address of spaces that hold no host structs (virtual machines,
// engine cells, entity storage): always refused.
[[noreturn]] void refuse_member_access(const ScriptType& type);

// Readers. Each throws a one-sentence runtime error when the value does not
// fit.
std::int32_t as_word(const Value& value);
float as_float(const Value& value);
std::int32_t to_milliseconds(const Value& value);
std::int32_t clamp_to_int(double value);
bool is_true(const Value& value);
bool is_null_object(const Value& value);
std::optional<std::string> as_text(const Value& value);
std::optional<bool> compare_objects(const Value& a, const Value& b);
std::uint32_t find_value(const std::vector<std::optional<Value>>& list,
                         const std::optional<Value>& probe);

// True when the float bits are a zero of either sign or a normal number:
// the only floats scripts may read or produce.
[[gnu::always_inline]] inline bool is_ordinary_float_bits(std::uint32_t bits) {
    const std::uint32_t exponent = bits & 0x7F800000u;
    if (exponent == 0x7F800000u) {
        return false;  // infinity or NaN
    }
    return exponent != 0 || (bits & 0x007FFFFFu) == 0;
}
[[noreturn]] void refuse_exceptional_float();

// Whether a type chain starting at `start` reaches `wanted`; `parent` gives a
// type's parent index, or a value of 0 or below when it has none.
bool type_chain_reaches(std::int64_t start, std::int64_t wanted,
                        const std::function<std::int64_t(std::int64_t)>& parent);

// The arguments of a native as its readers see them.
class ScriptArguments {
public:
    ScriptArguments(const std::vector<Value>& arguments, std::string native_name)
        : arguments_(arguments), name_(std::move(native_name)) {}
    std::uint32_t number(std::size_t position) const;
    std::uint32_t float_word(std::size_t position) const;

private:
    const Value& at(std::size_t position) const;
    const std::vector<Value>& arguments_;
    std::string name_;
};

struct EngineField {
    std::string name;
    std::uint32_t type = 0;  // script type index
    Value value;
};

// Named-field storage that the engine lends to scripts (ToHitSettings).
// Cells never move after construction.
class EngineStruct final : public AddressSpace {
public:
    EngineStruct(std::string name, std::vector<EngineField> fields);
    EngineStruct(const EngineStruct&) = delete;
    EngineStruct& operator=(const EngineStruct&) = delete;

    const std::string& name() const { return name_; }
    const std::vector<EngineField>& fields() const { return fields_; }
    Address base_address() { return Address{0, 0, this}; }

    Value& resolve(const Address& address) override;
    Address member_address(const Address& base, const ScriptType& type,
                           std::int64_t position) override;
    EngineField& field(const std::string& field_name);
    void set(const std::string& field_name, Value value);

private:
    std::string name_;
    std::vector<EngineField> fields_;
};

}  // namespace tovik
