// The script context's own natives: groups, arrays and node lists, and the
// tables that match a script's natives against them.

#include <stdexcept>

#include "console_int_float.h"
#include "script_context.h"
#include "script_names.h"

namespace tovik {

namespace {

// Declared [[noreturn]] so that functions such as normal_form can end on a failure without a
// return statement after it.
[[noreturn]] void script_context_collections_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// The three tables are searched separately because they share names: "Add" is in the group and
// node-list tables, "Print" in the group and array tables. The table that matched decides which
// call_*_native receives the shared enumerator.
constexpr int kGroupTable = 0;
constexpr int kArrayTable = 1;
constexpr int kNodeListTable = 2;

// Handed to scripts unchanged by both Find and FindElem, where it reads as -1 in a signed 32-bit
// integer. It is also what find_value results are compared with here, so the two must stay equal.
constexpr std::uint32_t kNotFound = 0xFFFFFFFFu;
// Upper limit on capacity, not length: CreateArray accepts 1 to 999 and answers word 0 for
// anything else.
constexpr std::int64_t kLargestArray = 999;

// Arrays compare elements by a key in which zero, negative zero and
// denormals are all 0.
std::int64_t element_key(std::uint32_t word) {
    // An exponent field of zero covers both zeros and all denormals, so 0.0 and -0.0 find each
    // other in FindElem and are never swapped by Sort.
    if ((word & 0x7F800000u) == 0) {
        return 0;
    }
    // For floats of one sign, the order of the bit patterns is the order of the magnitudes, so
    // negating the magnitude of negative values gives a signed integer that sorts numerically. 1.0
    // is 0x3F800000 and gives 1065353216; -2.0 is 0xC0000000 and gives -1073741824, which is
    // smaller. NaNs get a key like any other pattern, so the comparison stays a total order.
    const auto low = static_cast<std::int64_t>(word & 0x7FFFFFFFu);
    return (word & 0x80000000u) != 0 ? -low : low;
}

// Builds the 32-bit word form of a Value, which here carries integers, float bits, 0/1 flags and
// the null object (word 0) alike.
Value word_value(std::uint32_t word) {
    return Value{word};
}

}  // namespace

// One set of operations for all three tables. Node lists reuse the group enumerators because
// call_node_list_native passes its calls on to call_group_native; an enumerator added for one
// table must therefore also be handled in the switch it ends up in, where the default branch
// stands for a specific removal.
enum class ScriptContext::TableNative : std::uint8_t {
    add,
    add_dup,
    remove,
    remove_all,
    print,
    find,
    contains,
    get_size,
    get,
    randomize,
    create_array,
    add_elem,
    get_index,
    change_index,
    remove_index,
    count,
    find_elem,
    get_and_remove_index,
    sort,
    remove_array,
    create_node_list,
};

// One native's full signature. The type strings must be spelled exactly as Script::type_name
// prints them, and params includes the object the native works on as its first entry. Natives
// whose result is "primitive:4" return no value; the others return one.
struct ScriptContext::TableEntry {
    int table;
    const char* name;
    std::vector<const char*> params;
    const char* result;
    TableNative native;
};

// Finds the native by exact name, parameter count and printed types, or returns none. The types
// matter as much as the name: a script function called "Add" whose first parameter is neither a
// Group nor a NodeList matches nothing here. Only the declaration is checked, not the arguments of
// a particular call.
std::optional<ScriptContext::TableNative> ScriptContext::table_native(const Script& script,
                                                                      const Function& function,
                                                                      int table) const {
    using N = TableNative;
    // Built once, on the first call, and shared by every context.
    static const std::vector<TableEntry> kTables = {
        {kGroupTable, "Add", {"object:Group", "object:System"}, "primitive:4", N::add},
        {kGroupTable, "AddDup", {"object:Group", "object:System"}, "primitive:4", N::add_dup},
        {kGroupTable, "Remove", {"object:Group", "object:System"}, "primitive:4", N::remove},
        {kGroupTable, "RemoveAll", {"object:Group"}, "primitive:4", N::remove_all},
        {kGroupTable, "Print", {"object:Group"}, "primitive:4", N::print},
        {kGroupTable, "Find", {"object:Group", "object:System"}, "primitive:1", N::find},
        {kGroupTable, "Contains", {"object:Group", "object:System"}, "primitive:1", N::contains},
        {kGroupTable, "GetSize", {"object:Group"}, "primitive:1", N::get_size},
        {kGroupTable, "Get", {"object:Group", "primitive:1"}, "object:System", N::get},
        {kGroupTable, "Randomize", {"object:Group"}, "primitive:4", N::randomize},
        {kArrayTable, "game::CreateArray", {"primitive:1"}, "object:Array", N::create_array},
        {kArrayTable, "AddElem", {"object:Array", "primitive:2"}, "primitive:1", N::add_elem},
        {kArrayTable, "GetIndex", {"object:Array", "primitive:1"}, "primitive:2", N::get_index},
        {kArrayTable,
         "ChangeIndex",
         {"object:Array", "primitive:1", "primitive:2"},
         "primitive:4",
         N::change_index},
        {kArrayTable,
         "RemoveIndex",
         {"object:Array", "primitive:1"},
         "primitive:1",
         N::remove_index},
        {kArrayTable, "Count", {"object:Array"}, "primitive:1", N::count},
        {kArrayTable, "Print", {"object:Array"}, "primitive:4", N::print},
        {kArrayTable, "FindElem", {"object:Array", "primitive:2"}, "primitive:1", N::find_elem},
        {kArrayTable,
         "GetAndRemoveIndex",
         {"object:Array", "primitive:1"},
         "primitive:2",
         N::get_and_remove_index},
        {kArrayTable, "Sort", {"object:Array"}, "primitive:4", N::sort},
        {kArrayTable, "game::RemoveArray", {"object:Array"}, "primitive:4", N::remove_array},
        {kNodeListTable,
         "game::CreateNodeList",
         {"object:Group"},
         "object:NodeList",
         N::create_node_list},
        {kNodeListTable, "Add", {"object:NodeList", "object:Node"}, "primitive:4", N::add},
        {kNodeListTable, "AddDup", {"object:NodeList", "object:Node"}, "primitive:4", N::add_dup},
        {kNodeListTable, "Remove", {"object:NodeList", "object:Node"}, "primitive:4", N::remove},
        {kNodeListTable, "Randomize", {"object:NodeList"}, "primitive:4", N::randomize},
        {kNodeListTable, "Find", {"object:NodeList", "object:Node"}, "primitive:1", N::find},
        {kNodeListTable,
         "Contains",
         {"object:NodeList", "object:Node"},
         "primitive:1",
         N::contains},
        {kNodeListTable, "GetSize", {"object:NodeList"}, "primitive:1", N::get_size},
        {kNodeListTable, "Get", {"object:NodeList", "primitive:1"}, "object:Node", N::get},
    };
    for (const TableEntry& entry : kTables) {
        // These checks come first so that type names are printed only for entries that could still
        // match.
        if (entry.table != table || function.name != entry.name ||
            function.params.size() != entry.params.size()) {
            continue;
        }
        // Printing an index the script has no type for fails; such a native
        // is simply not one of ours.
        bool same = true;
        try {
            same = script.type_name(function.return_type) == entry.result;
            for (std::size_t i = 0; same && i < entry.params.size(); ++i) {
                same = script.type_name(function.params[i]) == entry.params[i];
            }
        } catch (const std::runtime_error&) {
            // This entry counts as no match and the scan goes on. Only std::runtime_error and its
            // subclasses are absorbed; other exceptions leave the function.
            same = false;
        }
        if (same) {
            return entry.native;
        }
    }
    return std::nullopt;
}

// Converts a value to the form groups store and compare: none for a null object, the id word for a
// runtime object, the handle itself for most script objects. Group searches compare stored members
// with a key made here, so whatever enters or is looked up in a group must pass through this
// first. group_get reverses the id step.
std::optional<Value> ScriptContext::normal_form(const Value& value) {
    if (const auto* word = std::get_if<std::uint32_t>(&value)) {
        if (*word == 0) {
            return std::nullopt;
        }
        // A stored word means a runtime object id, so a plain non-zero number is refused;
        // otherwise it could be taken for an object.
        script_context_collections_fail("Group members must be objects");
    }
    if (const auto* handle = std::get_if<RuntimeObjectHandle>(&value)) {
        // Generation 0 marks a null runtime handle, treated like word 0.
        if (handle->generation == 0) {
            return std::nullopt;
        }
        return Value{outer_.runtime_object_id(value)};
    }
    if (const auto* handle = std::get_if<ObjectHandle>(&value)) {
        if (handle->kind == kSubscriptObjectKind) {
            if (handle->index >= subscript_slots_.size()) {
                script_context_collections_fail("Invalid subscript object handle");
            }
            // The slot index is checked but not stored: each subscript object becomes this same
            // word, so once a group holds one, Add finds any other already present.
            return Value{std::uint32_t{0x80000000u}};
        }
        return value;
    }
    script_context_collections_fail("Group members must be objects");
}

// Checks that the value is a group handle and returns its position in groups_. Null is refused as
// well. Callers keep the position instead of a reference because calls to the outer host may add
// groups and move the vector's storage. Handles are plain positions, so erasing an entry of
// groups_ would redirect later handles.
std::size_t ScriptContext::live_group(const Value& value) const {
    const auto* handle = std::get_if<ObjectHandle>(&value);
    if (handle == nullptr || handle->kind != kGroupObjectKind || handle->index >= groups_.size()) {
        script_context_collections_fail("Not a script group");
    }
    return handle->index;
}

// Reads one member and turns a stored id back into a runtime object through the outer host. A
// position outside the group and an absent member both give word 0, the null object, whereas an
// index that is not a word fails.
Value ScriptContext::group_get(std::size_t group, const Value& index_value) {
    const auto* index_word = std::get_if<std::uint32_t>(&index_value);
    if (index_word == nullptr) {
        script_context_collections_fail("Group Get needs an index");
    }
    // Read as signed, so 0xFFFFFFFF, the result of a failed Find, becomes -1 and gives null.
    const auto index = static_cast<std::int32_t>(*index_word);
    const Group& members = groups_[group];
    if (index < 0 || static_cast<std::size_t>(index) >= members.size() || !members[index]) {
        return word_value(0);
    }
    const Value member = *members[index];  // copied: the lookup may change groups
    if (const auto* id = std::get_if<std::uint32_t>(&member)) {
        return outer_.lookup_runtime_object(*id);
    }
    return member;
}

// Creates a group from the values, leaving out nulls and repeats and keeping first-seen order: A,
// null, A, B gives a group of size 2 holding A, B. The size can thus be smaller than the number of
// values passed. The list is completed before it is appended, so a value that normal_form refuses
// leaves groups_ unchanged.
Value ScriptContext::make_group(const std::vector<Value>& values) {
    Group members;
    for (const Value& value : values) {
        std::optional<Value> member = normal_form(value);
        if (member && find_value(members, member) == kNotFound) {
            members.push_back(std::move(member));
        }
    }
    groups_.push_back(std::move(members));
    return Value{ObjectHandle{kGroupObjectKind, static_cast<std::uint32_t>(groups_.size() - 1)}};
}

// Absent members count too; Add and AddDup can store them.
std::uint32_t ScriptContext::group_size(const Value& group) {
    return static_cast<std::uint32_t>(groups_[live_group(group)].size());
}

Value ScriptContext::group_member(const Value& group, std::uint32_t position) {
    return group_get(live_group(group), Value{position});
}

// Erases at most one occurrence of each from a group, so further copies made by AddDup stay.
void ScriptContext::remove_from_groups(const Value& value, const std::optional<Value>& alias) {
    const std::optional<Value> first = normal_form(value);
    // Two levels: the outer one tells whether an alias was given, the inner one is its normal
    // form, which may itself be none.
    std::optional<std::optional<Value>> second;
    if (alias) {
        second = normal_form(*alias);
    }
    for (Group& members : groups_) {
        if (const std::uint32_t at = find_value(members, first); at != kNotFound) {
            members.erase(members.begin() + at);
        }
        // Searched only after the first erase, since that shifts the positions behind it.
        if (second) {
            if (const std::uint32_t at = find_value(members, *second); at != kNotFound) {
                members.erase(members.begin() + at);
            }
        }
    }
}

// Runs a native on the group at the given position, which the caller has already checked with
// live_group. The first switch takes the natives without a member argument, the second those that
// look one up.
std::optional<Value> ScriptContext::call_group_native(TableNative native, const Function&,
                                                      std::size_t group,
                                                      const std::vector<Value>& arguments) {
    using N = TableNative;
    switch (native) {
        case N::get_size:
            return word_value(static_cast<std::uint32_t>(groups_[group].size()));
        case N::print:
            return std::nullopt;
        case N::remove_all:
            groups_[group].clear();
            return std::nullopt;
        case N::get:
            return group_get(group, arguments[1]);
        case N::randomize: {
            // Every position is exchanged with one drawn from the whole group,
            // as the console does it.
            for (std::size_t i = 0; i < groups_[group].size(); ++i) {
                // Drawn before the reference to the members is taken, because the outer host might
                // change groups_ during the call.
                const std::uint32_t r = outer_.random();
                // A larger value would turn negative in the signed conversion below.
                if (r > 0x7FFFFFFFu) {
                    script_context_collections_fail("Group Randomize: RNG value outside 0..2^31-1");
                }
                Group& members = groups_[group];
                // Scales the draw to a fraction below 1, then to a position: with 4 members, r =
                // 0x40000000 gives 0.5, then 2.0, so j = 2. Truncation matters at the top end. The
                // largest draw, 2^31-1, truncates to a fraction just under 1 and j = 3; rounding
                // to nearest would make it exactly 1.0 and j = 4, outside the group.
                const float f = int_to_float_truncated(static_cast<std::int32_t>(r)) * 0x1.0p-31f;
                const float scaled =
                    int_to_float_truncated(static_cast<std::int32_t>(members.size())) * f;
                const auto j = static_cast<std::int64_t>(scaled);
                if (j < 0 || static_cast<std::size_t>(j) >= members.size()) {
                    script_context_collections_fail("Group Randomize: index outside the group");
                }
                std::swap(members[i], members[static_cast<std::size_t>(j)]);
            }
            return std::nullopt;
        }
        default:
            break;
    }
    // Must stay below the first switch: RemoveAll, GetSize, Print and Randomize have no second
    // argument, and the one Get has is an index, which normal_form would refuse. The members are
    // referenced only after this call, as it can reach the outer host.
    const std::optional<Value> key = normal_form(arguments[1]);
    Group& members = groups_[group];
    const std::uint32_t at = find_value(members, key);
    switch (native) {
        case N::find:
            return word_value(at);
        case N::contains:
            return word_value(at != kNotFound ? 1 : 0);
        case N::add:
            if (at == kNotFound) {
                // The key may be none here. Unlike make_group, Add stores a null as an absent
                // member, though only once; AddDup stores it each time.
                members.push_back(key);
            }
            return std::nullopt;
        case N::add_dup:
            members.push_back(key);
            return std::nullopt;
        // Only Remove reaches this branch. One occurrence goes, and the rest keep their order.
        default:  // remove
            if (at != kNotFound) {
                members.erase(members.begin() + at);
            }
            return std::nullopt;
    }
}

// Creates an array or runs a native on an existing one. Elements are raw float words; capacity is
// storage.size(), fixed at creation, and length counts the words in use.
std::optional<Value> ScriptContext::call_array_native(TableNative native, const Function& function,
                                                      const std::vector<Value>& arguments) {
    using N = TableNative;
    const ScriptArguments args(arguments, function.name);
    // Handled before the handle checks because the first argument is a capacity here, not an
    // array.
    if (native == N::create_array) {
        const auto capacity = static_cast<std::int32_t>(args.number(0));
        if (capacity < 1 || capacity > kLargestArray) {
            return word_value(0);
        }
        arrays_.push_back(ScriptArray{
            std::vector<std::uint32_t>(static_cast<std::size_t>(capacity), 0), 0, false});
        return Value{
            ObjectHandle{kArrayObjectKind, static_cast<std::uint32_t>(arrays_.size() - 1)}};
    }
    const bool returns_nothing = function.return_type == kTypeNone;
    // A null array is tolerated, which fits CreateArray's answer to a bad capacity:
    // CreateArray(1000) gives word 0, and AddElem on that gives 0 instead of failing.
    if (const auto* word = std::get_if<std::uint32_t>(&arguments[0]);
        word != nullptr && *word == 0) {
        return returns_nothing ? std::nullopt : std::optional<Value>(word_value(0));
    }
    const auto* handle = std::get_if<ObjectHandle>(&arguments[0]);
    if (handle == nullptr || handle->kind != kArrayObjectKind || handle->index >= arrays_.size()) {
        script_context_collections_fail("Not a script array");
    }
    ScriptArray& array = arrays_[handle->index];
    // A removed array keeps its place in arrays_ so that other handles stay valid, and any later
    // use of it fails, a second RemoveArray included.
    if (array.removed) {
        script_context_collections_fail(
            "Script array used after game::RemoveArray (00268740 freed it)");
    }
    // Checks the second argument against length, not capacity: with capacity 10 and length 3,
    // index 5 is refused. Only natives whose second argument is an index may call it.
    auto valid_index = [&]() -> std::optional<std::size_t> {
        const auto i = static_cast<std::int32_t>(args.number(1));
        if (i < 0 || static_cast<std::uint64_t>(i) >= array.length) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(i);
    };
    // Removes element i and returns it, closing the gap: a, b, c, 0 with i = 1 becomes a, c, 0, 0
    // and the length drops from 3 to 2. The last word is cleared because a full array would
    // otherwise keep a copy of its final element past the length. It needs i below length, which
    // valid_index ensures.
    auto take = [&](std::size_t i) {
        const std::uint32_t w = array.storage[i];
        for (std::size_t k = i; k + 1 < array.storage.size(); ++k) {
            array.storage[k] = array.storage[k + 1];
        }
        array.storage.back() = 0;
        --array.length;
        return w;
    };
    switch (native) {
        case N::count:
            return word_value(static_cast<std::uint32_t>(array.length));
        case N::print:
            return std::nullopt;
        case N::add_elem:
            // A full array does not grow; 0 reports that nothing was added, 1 that the element was
            // stored.
            if (array.length >= array.storage.size()) {
                return word_value(0);
            }
            array.storage[array.length] = args.float_word(1);
            ++array.length;
            return word_value(1);
        case N::find_elem: {
            const std::int64_t key = element_key(args.float_word(1));
            for (std::size_t i = 0; i < array.length; ++i) {
                if (element_key(array.storage[i]) == key) {
                    return word_value(static_cast<std::uint32_t>(i));
                }
            }
            return word_value(kNotFound);
        }
        case N::sort:
            // Ascending exchange sort over the used part only: 3, 1, 2 becomes 1, 3, 2 and then 1,
            // 2, 3. Writing i + 1 < length instead of i < length - 1 avoids unsigned wraparound
            // for an empty array.
            for (std::size_t i = 0; i + 1 < array.length; ++i) {
                for (std::size_t j = i; j < array.length; ++j) {
                    if (element_key(array.storage[i]) > element_key(array.storage[j])) {
                        std::swap(array.storage[i], array.storage[j]);
                    }
                }
            }
            return std::nullopt;
        case N::remove_array:
            array.removed = true;
            return std::nullopt;
        case N::get_index: {
            const auto i = valid_index();
            // A refused index reads as word 0, the same as a stored 0.0; callers that must tell
            // them apart need Count.
            return word_value(i ? array.storage[*i] : 0);
        }
        case N::get_and_remove_index: {
            const auto i = valid_index();
            return word_value(i ? take(*i) : 0);
        }
        case N::change_index:
            // Replaces existing elements only; an index at or past the length is ignored and does
            // not extend the array.
            if (const auto i = valid_index()) {
                array.storage[*i] = args.float_word(2);
            }
            return std::nullopt;
        // Only RemoveIndex reaches this branch; it reports 1 when an element was removed and 0 for
        // a refused index.
        default: {  // remove_index
            const auto i = valid_index();
            if (!i) {
                return word_value(0);
            }
            take(*i);
            return word_value(1);
        }
    }
}

// A node list is a world object paired with a script group. The entry keeps the group's handle,
// not a copy of its members, so changes made through the list show in the group and the reverse.
std::optional<Value> ScriptContext::call_node_list_native(TableNative native,
                                                          const Function& function,
                                                          const std::vector<Value>& arguments) {
    if (native == TableNative::create_node_list) {
        // Called only for its check: a value that is not a group must fail before the world object
        // is created.
        live_group(arguments[0]);
        const RuntimeObjectHandle handle = outer_.create_world_object(kNodeListObjectKind);
        const auto id = static_cast<std::int32_t>(handle.id);
        if (node_lists_.count(id) != 0) {
            script_context_collections_fail("NodeList ID registered twice");
        }
        node_lists_.emplace(id, NodeListEntry{handle, arguments[0]});
        return Value{handle};
    }
    const auto* handle = std::get_if<RuntimeObjectHandle>(&arguments[0]);
    // Unlike arrays, a null node list is an error, because word 0 is not a runtime handle.
    if (handle == nullptr) {
        script_context_collections_fail("Not a NodeList");
    }
    const auto entry = node_lists_.find(static_cast<std::int32_t>(handle->id));
    // A matching id alone is not enough; the whole handle must equal the one registered at
    // creation.
    if (entry == node_lists_.end() || !(entry->second.handle == *handle)) {
        script_context_collections_fail("Not a NodeList");
    }
    const std::size_t group = live_group(entry->second.group);
    // From here the call is an ordinary group call. Only the first argument is replaced; the node
    // or index in the second passes through unchanged.
    std::vector<Value> group_arguments = arguments;
    group_arguments[0] = entry->second.group;
    return call_group_native(native, function, group, group_arguments);
}

// Sorts an object type into a code by name: 2 for the listed messages, 3 for Group, 4 for the
// other listed script objects, then 0 for AI types and 1 for everything else. "DamageMsg" gives 2
// and "Array" gives 4. The lists are tried before is_ai_type, so a listed name wins.
std::int32_t ScriptContext::deferred_argument_type(const Script& script, std::uint32_t type_index) {
    // The lower bound is tested first, as the unsigned subtraction would wrap for a smaller index.
    if (type_index < kFirstObjectType || type_index - kFirstObjectType >= script.types.size()) {
        script_context_collections_fail("Deferred argument type outside table");
    }
    static const char* const kMessageTypes[] = {"WeaponVisChangeMsg",
                                                "DamageMsg",
                                                "EnableMsg",
                                                "DisableMsg",
                                                "Message",
                                                "BeamMsg",
                                                "AIActivatedMsg",
                                                "AIDeactivatedMsg",
                                                "AIDeadMsg",
                                                "AITimeElapsedMsg",
                                                "AIGOBJMsg",
                                                "AINodeMsg",
                                                "AIWaypointReachedMsg",
                                                "AIDestinationReachedMsg",
                                                "AINewAwarenessMsg",
                                                "AIWeaponFiredMsg",
                                                "AIPickupableAwarenessMsg",
                                                "AIBodyMovedMsg",
                                                "AIDisguiseTakenMsg",
                                                "AIUnconsciousMsg",
                                                "CrateInteractMsg",
                                                "InventoryMsg",
                                                "MenuChoiceMsg",
                                                "NINotice",
                                                "TimerExpiredMsg",
                                                "AddCheckpointMsg",
                                                "NotifyCheckpointMsg",
                                                "RespawnMsg",
                                                "GeneratorMessageBase",
                                                "SpawnedNPCMsg",
                                                "DespawnedNPCMsg",
                                                "GOBJTriggerEventMsg",
                                                "ElevatorNotice",
                                                "PathedNotice",
                                                "StartLevelMsg",
                                                "EndLevelMsg",
                                                "HumanSeenMsg",
                                                "HotboxMsg",
                                                "AIModeChangeMsg",
                                                "OutOfAmmoMsg"};
    static const char* const kScriptObjectTypes[] = {
        "ScriptInterpreter", "Group", "AgentData", "Array", "ToHitSettings", "TargSettings"};
    const std::string& name = script.types[type_index - kFirstObjectType].name;
    for (const char* message : kMessageTypes) {
        if (same_script_name(name, message)) {
            return 2;
        }
    }
    for (const char* object : kScriptObjectTypes) {
        if (same_script_name(name, object)) {
            return same_script_name(name, "Group") ? 3 : 4;
        }
    }
    // World object types and every other name.
    return is_ai_type(script, type_index) ? 0 : 1;
}

// The cast succeeds when the type's name appears in the base chain of the object's holder type. An
// object without a holder type fails the cast quietly, with no exception.
bool ScriptContext::script_cast(const ScriptType& type, const Value& object) {
    const std::optional<std::string> holder = outer_.entity_holder_type(object);
    if (!holder || holder->empty()) {
        return false;
    }
    for (const std::string& name : base_chain(*holder)) {
        if (same_script_name(name, type.name)) {
            return true;
        }
    }
    return false;
}

// Tells whether call_table_native would handle the function, without running anything. Both must
// search the same tables, or a function reported as served would not be handled.
bool ScriptContext::serves_table_native(const Script& script, const Function& function) const {
    return table_native(script, function, kGroupTable) ||
           table_native(script, function, kArrayTable) ||
           table_native(script, function, kNodeListTable);
}

// The outer optional tells whether a table matched, the inner one is the native's result. Add on a
// group gives an engaged outer value with nothing inside, which must not be confused with the
// final nullopt. A matched native relies on at least as many arguments as its declaration has
// parameters.
std::optional<std::optional<Value>> ScriptContext::call_table_native(
    const Script& script, const Function& function, const std::vector<Value>& arguments) {
    if (const auto native = table_native(script, function, kGroupTable)) {
        return call_group_native(*native, function, live_group(arguments[0]), arguments);
    }
    if (const auto native = table_native(script, function, kArrayTable)) {
        return call_array_native(*native, function, arguments);
    }
    if (const auto native = table_native(script, function, kNodeListTable)) {
        return call_node_list_native(*native, function, arguments);
    }
    return std::nullopt;
}

}  // namespace tovik
