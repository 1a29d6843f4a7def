/*
 * Reads and compares script values, and lets scripts reach the fields of an engine struct by
 * address. Readers such as as_word and as_text check which alternative a value holds and throw
 * when it does not fit, so their callers need no test of their own. The word 0 doubles as null
 * text and null object, which the object comparison and the text reader take into account. An
 * EngineStruct turns a struct type's member position into a field address by name, and later turns
 * that address back into the cell.
 */
#include "script_value.h"

#include <bit>
#include <stdexcept>

#include "script_image.h"

namespace tovik {

namespace {

[[noreturn]] void script_value_fail(const std::string& message) {
    throw std::runtime_error(message);
}

[[noreturn]] void refuse_non_word() {
    script_value_fail("Expected a numeric script word");
}

bool is_object(const Value& value) {
    return value.index() == kValueObject || value.index() == kValueRuntimeObject;
}

// Whether a value that is not an object stands for the null object: only the
// word 0 does.
bool non_object_is_null(const Value& value) {
    // The answer is true or an exception: a nonzero word, text or an address beside an object is
    // refused and does not count as unequal.
    const auto* word = std::get_if<std::uint32_t>(&value);
    if (word == nullptr) {
        refuse_non_word();
    }
    if (*word != 0) {
        script_value_fail("An object was compared with a nonzero number");
    }
    return true;
}

}  // namespace

void refuse_member_access(const ScriptType& type) {
    script_value_fail("Member access to " + type.name + " requires a host struct");
}

void refuse_exceptional_float() {
    script_value_fail("Exceptional VQ3 floating-point semantics are unsupported");
}

std::int32_t as_word(const Value& value) {
    const auto* word = std::get_if<std::uint32_t>(&value);
    if (word == nullptr) {
        refuse_non_word();
    }
    return static_cast<std::int32_t>(*word);
}

float as_float(const Value& value) {
    const auto* word = std::get_if<std::uint32_t>(&value);
    if (word == nullptr) {
        refuse_non_word();
    }
    // Subnormal, infinite and NaN bits are refused on reading, so arithmetic on the result starts
    // from a zero or a normal number.
    if (!is_ordinary_float_bits(*word)) {
        refuse_exceptional_float();
    }
    return std::bit_cast<float>(*word);
}

std::int32_t clamp_to_int(double value) {
    // The limits are tested before the cast, which would be undefined outside the range. Inside it
    // the cast cuts toward zero: 3e9 gives 0x7FFFFFFF and -2.7 gives -2.
    if (value >= 2147483648.0) {
        return 0x7FFFFFFF;
    }
    if (value <= -2147483648.0) {
        return static_cast<std::int32_t>(0x80000000u);
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t to_milliseconds(const Value& value) {
    // A normal float times 1000 is normal or infinite, so the product needs
    // no subnormal care whatever the thread's flush-to-zero mode.
    const float product = as_float(value) * 1000.0f;
    // The infinite case is found from the exponent bits. A value of 1.5 gives 1500, and 3000000.0
    // gives a product past the integer range, which is clamped to 0x7FFFFFFF.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(product);
    if ((bits & 0x7F800000u) == 0x7F800000u) {
        refuse_exceptional_float();
    }
    return clamp_to_int(static_cast<double>(product));
}

bool is_true(const Value& value) {
    switch (value.index()) {
        case kValueWord:
            return std::get<kValueWord>(value) != 0;
        case kValueObject: {
            const ObjectHandle& handle = std::get<kValueObject>(value);
            // Kind and index must both match the null handle; an index of 0 with another kind is a
            // real object and true.
            return !(handle.kind == 1 && handle.index == 0);
        }
        case kValueRuntimeObject:
            return std::get<kValueRuntimeObject>(value).generation != 0;
        default:
            refuse_non_word();
    }
}

bool is_null_object(const Value& value) {
    if (const auto* handle = std::get_if<ObjectHandle>(&value)) {
        return handle->kind == 1 && handle->index == 0;
    }
    if (const auto* handle = std::get_if<RuntimeObjectHandle>(&value)) {
        return handle->generation == 0;
    }
    return false;
}

std::optional<std::string> as_text(const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    // The word 0 is the null string and gives an empty optional, which callers must tell apart
    // from empty text.
    if (const auto* word = std::get_if<std::uint32_t>(&value); word != nullptr && *word == 0) {
        return std::nullopt;
    }
    script_value_fail("Expected owned text or a null string");
}

std::optional<bool> compare_objects(const Value& a, const Value& b) {
    // An empty result means that neither side is an object, and leaves the comparison to the
    // caller.
    if (!is_object(a) && !is_object(b)) {
        return std::nullopt;
    }
    const bool a_null = is_object(a) ? is_null_object(a) : non_object_is_null(a);
    const bool b_null = is_object(b) ? is_null_object(b) : non_object_is_null(b);
    if (a_null) {
        return b_null;
    }
    // Both null was settled above, so the two handle types can be equal across types only as
    // nulls.
    if (b_null || a.index() != b.index()) {
        return false;
    }
    if (a.index() == kValueObject) {
        const ObjectHandle& x = std::get<kValueObject>(a);
        const ObjectHandle& y = std::get<kValueObject>(b);
        return x.kind == y.kind && x.index == y.index;
    }
    return std::get<kValueRuntimeObject>(a) == std::get<kValueRuntimeObject>(b);
}

namespace {

bool same_value(const Value& a, const Value& b) {
    // Strict on the alternative, unlike compare_objects: the word 0 and a null handle differ here,
    // and nothing is refused.
    if (a.index() != b.index()) {
        return false;
    }
    switch (a.index()) {
        case kValueWord:
            return std::get<kValueWord>(a) == std::get<kValueWord>(b);
        case kValueText:
            return std::get<kValueText>(a) == std::get<kValueText>(b);
        case kValueAddress: {
            const Address& x = std::get<kValueAddress>(a);
            const Address& y = std::get<kValueAddress>(b);
            return x.frame == y.frame && x.index == y.index && x.space == y.space;
        }
        case kValueObject: {
            const ObjectHandle& x = std::get<kValueObject>(a);
            const ObjectHandle& y = std::get<kValueObject>(b);
            return x.kind == y.kind && x.index == y.index;
        }
        default:
            return std::get<kValueRuntimeObject>(a) == std::get<kValueRuntimeObject>(b);
    }
}

}  // namespace

std::uint32_t find_value(const std::vector<std::optional<Value>>& list,
                         const std::optional<Value>& probe) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::optional<Value>& entry = list[i];
        // Two empty entries match each other, so an empty probe finds the first empty place.
        // Without a match the result is the word 0xFFFFFFFF, which is -1 when read as signed.
        const bool equal = (!entry && !probe) || (entry && probe && same_value(*entry, *probe));
        if (equal) {
            return static_cast<std::uint32_t>(i);
        }
    }
    return 0xFFFFFFFFu;
}

bool type_chain_reaches(std::int64_t start, std::int64_t wanted,
                        const std::function<std::int64_t(std::int64_t)>& parent) {
    std::int64_t current = start;
    // The start itself counts as reached, and a wanted index of 0 or below is not reached. The
    // chain must end: a cycle without the wanted type would not leave this loop.
    while (current > 0 && current != wanted) {
        current = parent(current);
    }
    return current > 0;
}

const Value& ScriptArguments::at(std::size_t position) const {
    if (position >= arguments_.size()) {
        throw std::out_of_range("invalid vector subscript");
    }
    return arguments_[position];
}

std::uint32_t ScriptArguments::number(std::size_t position) const {
    const auto* word = std::get_if<std::uint32_t>(&at(position));
    if (word == nullptr) {
        script_value_fail(name_ + " needs a number");
    }
    return *word;
}

std::uint32_t ScriptArguments::float_word(std::size_t position) const {
    // The bits are handed over unchecked, so a subnormal or NaN pattern passes here, where
    // as_float would refuse it.
    const auto* word = std::get_if<std::uint32_t>(&at(position));
    if (word == nullptr) {
        script_value_fail(name_ + " needs a float");
    }
    return *word;
}

EngineStruct::EngineStruct(std::string name, std::vector<EngineField> fields)
    : name_(std::move(name)), fields_(std::move(fields)) {
    // Names must be unique because the lookups below stop at the first match and would hide a
    // second field.
    for (std::size_t i = 1; i < fields_.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (fields_[j].name == fields_[i].name) {
                script_value_fail("Duplicate struct field " + fields_[i].name);
            }
        }
    }
}

Value& EngineStruct::resolve(const Address& address) {
    // The index is tested as signed before the cast, so a negative one is not taken for a large
    // position.
    if (address.space != this || address.frame != 0 || address.index < 0 ||
        static_cast<std::uint64_t>(address.index) >= fields_.size()) {
        script_value_fail("Invalid " + name_ + " address");
    }
    return fields_[static_cast<std::size_t>(address.index)].value;
}

Address EngineStruct::member_address(const Address& base, const ScriptType& type,
                                     std::int64_t position) {
    // Only the struct's own base address, cell 0, is accepted; the address of a field cannot serve
    // as the start of another access.
    if (base.frame != 0 || base.index != 0 || base.space != this) {
        script_value_fail("Member access needs the " + name_ + " base address");
    }
    if (type.name != name_ || !type.host_struct) {
        script_value_fail("Struct type " + type.name + " does not match " + name_);
    }
    if (position < 0 || static_cast<std::uint64_t>(position) >= type.members.size()) {
        script_value_fail("Struct member index outside " + type.name);
    }
    const ScriptMember& member = type.members[static_cast<std::size_t>(position)];
    // The script's member order need not be the field order: member 0 of the type may lie in field
    // 2, and the address then holds index 2. The types must agree as well.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].name == member.name) {
            if (fields_[i].type != member.type) {
                script_value_fail("Struct member " + member.name + " type mismatch");
            }
            return Address{0, static_cast<std::int64_t>(i), this};
        }
    }
    script_value_fail(name_ + " has no field " + member.name);
}

EngineField& EngineStruct::field(const std::string& field_name) {
    for (EngineField& f : fields_) {
        if (f.name == field_name) {
            return f;
        }
    }
    script_value_fail(name_ + " has no field " + field_name);
}

void EngineStruct::set(const std::string& field_name, Value value) {
    // Replaces the value inside the cell, so addresses already handed out see the new one. The
    // field's declared type is not compared with the value.
    field(field_name).value = std::move(value);
}

}  // namespace tovik
