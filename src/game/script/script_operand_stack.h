#pragma once
// The virtual machine's operand stack. A slot keeps its alternative in a
// plain tag beside a union of the trivially copyable alternatives and a
// string, so changing what a slot holds (an address replaced by the word it
// loads, a word pushed where an address was popped) is two stores rather than
// a std::variant reassignment. Slots above the top stay built and are reused;
// a popped text slot gives up its string at once, so nothing stays alive above
// the visible top longer than a Value would. What holds anything but a word
// is copied out of line, so the machine's loop keeps only the word paths.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "script_value.h"

namespace tovik {

class OperandStack {
public:
    struct Slot {
        Slot() : word(0) {}

        std::uint32_t kind = kValueWord;  // the Value alternative's index
        // The member `kind` names is the live one; the others are set with
        // construct_at, which ends the previous one's lifetime.
        union {
            std::uint32_t word;
            Address address;
            ObjectHandle object;
            RuntimeObjectHandle runtime;
        };
        std::string text;
    };

    OperandStack() : slots_(kInitialSlots), built_(kInitialSlots) {}

    std::size_t size() const { return top_; }
    Slot& at(std::size_t index) { return slots_[index]; }
    Slot& top() { return slots_[top_ - 1]; }

    // A fresh slot on top; its tag and contents are the caller's to set.
    [[gnu::always_inline]] Slot& push_slot() {
        if (top_ == built_) [[unlikely]] {
            grow();
        }
        // Slots above the top never hold text: drop() gives it up.
        return slots_[top_++];
    }
    [[gnu::always_inline]] void push_word(std::uint32_t word) {
        Slot& slot = push_slot();
        slot.kind = kValueWord;
        slot.word = word;
    }
    [[gnu::noinline]] void push(Value&& value) { assign(push_slot(), std::move(value)); }
    [[gnu::noinline]] void push(const Value& value) { assign(push_slot(), value); }

    // Removes the top slot, which the caller has checked exists.
    [[gnu::always_inline]] void drop() {
        Slot& slot = slots_[--top_];
        if (slot.kind == kValueText) [[unlikely]] {
            release_text(slot);
        }
    }
    // Moves the top slot's value out and removes it.
    Value take() {
        Value value = take_value(slots_[top_ - 1]);
        drop();
        return value;
    }
    // Drops every slot above the first `size`.
    void truncate(std::size_t size) {
        while (top_ > size) {
            drop();
        }
    }

    [[gnu::noinline]] static Value value_of(const Slot& slot) {
        switch (slot.kind) {
            case kValueWord:
                return Value{std::in_place_index<kValueWord>, slot.word};
            case kValueText:
                return Value{std::in_place_index<kValueText>, slot.text};
            case kValueAddress:
                return Value{std::in_place_index<kValueAddress>, slot.address};
            case kValueObject:
                return Value{std::in_place_index<kValueObject>, slot.object};
            default:
                return Value{std::in_place_index<kValueRuntimeObject>, slot.runtime};
        }
    }
    [[gnu::noinline]] static Value take_value(Slot& slot) {
        if (slot.kind == kValueText) {
            return Value{std::in_place_index<kValueText>, std::move(slot.text)};
        }
        return value_of(slot);
    }
    static void set_address(Slot& slot, const Address& address) {
        slot.kind = kValueAddress;
        std::construct_at(&slot.address, address);
    }
    // Replaces whatever the slot holds.
    template <typename V>
    [[gnu::noinline]] static void assign(Slot& slot, V&& value) {
        if (slot.kind == kValueText && value.index() != kValueText) {
            std::string().swap(slot.text);
        }
        slot.kind = static_cast<std::uint32_t>(value.index());
        switch (value.index()) {
            case kValueWord:
                slot.word = std::get<kValueWord>(value);
                break;
            case kValueText:
                slot.text = std::get<kValueText>(std::forward<V>(value));
                break;
            case kValueAddress:
                std::construct_at(&slot.address, std::get<kValueAddress>(value));
                break;
            case kValueObject:
                std::construct_at(&slot.object, std::get<kValueObject>(value));
                break;
            default:
                std::construct_at(&slot.runtime, std::get<kValueRuntimeObject>(value));
                break;
        }
    }

private:
    static constexpr std::size_t kInitialSlots = 256;

    [[gnu::noinline]] static void release_text(Slot& slot) {
        std::string().swap(slot.text);
        slot.kind = kValueWord;
    }

    [[gnu::noinline]] void grow() {
        slots_.resize(slots_.size() * 2);
        built_ = slots_.size();
    }

    std::vector<Slot> slots_;
    std::size_t built_;  // slots_.size(), so a push need not divide by the slot size
    std::size_t top_ = 0;
};

}  // namespace tovik
