// Messages to script handlers: the handler table, the selection of the
// exclusive and broadcast handlers, message handles, getters and deferred
// clones.

#include <stdexcept>

#include "script_context.h"
#include "script_names.h"

namespace tovik {

namespace {

// Failed lookups and broken preconditions below end here as a std::runtime_error, so callers of
// delivery, getter and clone calls see exceptions, and cleanup during them relies on destructors.
[[noreturn]] void script_context_messages_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Equals -1 when read as signed, so the non-negative check for selector kind 0 also rejects it.
constexpr std::uint32_t kNoReceiverId = 0xFFFFFFFFu;
// Starting value for the best inheritance depth, meaning no type match yet. The chain walk stops
// once it passes this index.
constexpr std::size_t kNoDepth = 1000;

// The message types a deferred call may keep a clone of.
bool is_verified_clone_type(const std::string& lowered) {
    // Entries must be lower case, because the caller lowers the message name before the exact
    // comparison; an entry with a capital letter would never match.
    static const char* const kVerified[] = {"hotboxmsg",
                                            "enablemsg",
                                            "disablemsg",
                                            "endlevelmsg",
                                            "startlevelmsg",
                                            "inventorymsg",
                                            "menuchoicemsg",
                                            "damagemsg",
                                            "weaponvischangemsg",
                                            "respawnmsg",
                                            "timerexpiredmsg",
                                            "humanseenmsg",
                                            "gobjtriggereventmsg",
                                            "despawnednpcmsg",
                                            "spawnednpcmsg",
                                            "notifycheckpointmsg",
                                            "addcheckpointmsg",
                                            "aipickupableawarenessmsg",
                                            "aiweaponfiredmsg",
                                            "aitimeelapsedmsg",
                                            "aiunconsciousmsg",
                                            "aidisguisetakenmsg",
                                            "aibodymovedmsg",
                                            "ainewawarenessmsg",
                                            "aidestinationreachedmsg",
                                            "aiwaypointreachedmsg",
                                            "aideadmsg",
                                            "aideactivatedmsg",
                                            "aiactivatedmsg",
                                            "beammsg",
                                            "crateinteractmsg",
                                            "ninotice",
                                            "generatormessagebase",
                                            "elevatornotice",
                                            "pathednotice",
                                            "aimodechangemsg",
                                            "outofammomsg"};
    for (const char* name : kVerified) {
        if (lowered == name) {
            return true;
        }
    }
    return false;
}

// Keeps a clone's entry in the message table while a deferred call holds it.
struct CloneOwner {
    // Shared ownership keeps the table alive until the last deferred call lets go, so the
    // destructor can still erase from it even if the context is gone by then.
    std::shared_ptr<ScriptContext::MessageTable> table;
    std::uint32_t handle = 0;
    CloneOwner(std::shared_ptr<ScriptContext::MessageTable> t, std::uint32_t h)
        : table(std::move(t)), handle(h) {}
    // A copy would erase the same handle twice, the first time while the other holder still needs
    // the entry. Sharing goes through the shared_ptr around this object instead.
    CloneOwner(const CloneOwner&) = delete;
    CloneOwner& operator=(const CloneOwner&) = delete;
    ~CloneOwner() { table->erase(handle); }
};

}  // namespace

// Compares names exactly and treats a module without a machine as not loaded. The returned pointer
// is still owned by modules_, so look it up again after anything that may change the module list.
ScriptContext::Module* ScriptContext::loaded_module(const std::string& name) const {
    for (const auto& module : modules_) {
        if (module->name == name && module->machine != nullptr) {
            return module.get();
        }
    }
    return nullptr;
}

// Tries the exact key first and scans the table with same_script_name only when that fails. The
// result points into handlers_ and must not be held across a rebuild of the table; null means
// nobody handles the message.
std::vector<ScriptContext::Handler>* ScriptContext::handler_list(const std::string& key) {
    if (const auto exact = handlers_.find(key); exact != handlers_.end()) {
        return &exact->second;
    }
    for (auto& [name, list] : handlers_) {
        if (same_script_name(name, key)) {
            return &list;
        }
    }
    return nullptr;
}

// Reads the current value of the variable a handler selects on. An index outside the table or an
// unlinked variable throws instead of counting as no match, so one bad selector stops the whole
// dispatch.
Value ScriptContext::selector_value(const Module& module, std::int32_t variable_index) {
    const std::vector<ScriptVariable>& variables = module.script.variables;
    if (variable_index < 0 || static_cast<std::size_t>(variable_index) >= variables.size()) {
        script_context_messages_fail("Handler selector variable outside table");
    }
    const ScriptVariable& variable = variables[static_cast<std::size_t>(variable_index)];
    // External variables are resolved through the script that declares them, the others by name in
    // this context.
    const std::optional<Address> address = variable.external
                                               ? resolve_external(module.script, variable)
                                               : find_variable(variable.name);
    if (!address) {
        script_context_messages_fail("Handler selector variable not linked: " + variable.name);
    }
    return address->space->resolve(*address);
}

// Pass 0 is exclusive: it collects candidates and calls the visitor at most once, after the loop.
// Pass 1 is broadcast: it calls the visitor for every match, in table order. Returns whether the
// visitor was called.
bool ScriptContext::visit_handlers(const Receiver& receiver, const std::string& message_name,
                                   std::uint32_t pass,
                                   const std::function<void(const Handler&)>& visitor) {
    // Must come before the lookup, since a rebuild would invalidate the list pointer taken from
    // the table.
    rebuild_if_stale();
    const std::vector<Handler>* found = handler_list("object:" + message_name);
    if (found == nullptr) {
        return false;
    }
    // A copy: a visitor may load modules, and so rebuild the table.
    const std::vector<Handler> handlers = *found;
    std::size_t best_depth = kNoDepth;
    // One slot per selector kind, with slot 3 for handlers chosen by receiver type. Only the
    // exclusive pass fills them.
    std::optional<Handler> kept[4];
    bool visited = false;
    for (const Handler& handler : handlers) {
        if (handler.broadcast != pass) {
            continue;
        }
        Module* module = loaded_module(handler.module);
        if (module == nullptr) {
            continue;
        }
        const Function& function = module->script.functions[handler.function_index];
        bool match = false;
        std::size_t depth = 0;
        switch (handler.selector_kind) {
            case 0:
                // IDs with the top bit set turn negative and are refused, so a dispatch word of -1
                // cannot match a receiver without an ID.
                match = static_cast<std::int32_t>(receiver.id) >= 0 &&
                        function.dispatch[1] == static_cast<std::int32_t>(receiver.id);
                break;
            case 1: {
                // Leaves before the selector is read, so a receiver without an ID does not trigger
                // the errors for unlinked or wrongly typed variables.
                if (receiver.id == kNoReceiverId) {
                    break;
                }
                const Value selector = selector_value(*module, function.dispatch[2]);
                const auto* word = std::get_if<std::uint32_t>(&selector);
                if (word == nullptr) {
                    script_context_messages_fail(
                        "Handler variable selector does not hold an ID word: " +
                        handler.function_name);
                }
                // The top bit of the stored word is ignored: 0x80000005 matches receiver 5. The
                // receiver's own ID is not masked, so one with the top bit set never matches here.
                match = (*word & 0x7FFFFFFFu) == receiver.id;
                break;
            }
            case 2: {
                const Value selector = selector_value(*module, function.dispatch[3]);
                const std::size_t group = live_group(selector);
                const std::optional<Value> member = normal_form(receiver.value);
                // The group is searched for the receiver's normalised value; 0xFFFFFFFF is the
                // result for not found.
                match = find_value(groups_[group], member) != 0xFFFFFFFFu;
                break;
            }
            default: {
                // Type handlers rank last in the exclusive pass, so once a selector has matched,
                // walking the type chain could not change the outcome.
                if (pass == 0 && (kept[0] || kept[1] || kept[2])) {
                    break;
                }
                const std::optional<std::string> holder = outer_.entity_holder_of(receiver.value);
                // A non-empty holder type from the outer context takes precedence over the type
                // name carried by the receiver.
                const std::string type = holder && !holder->empty() ? *holder : receiver.type_name;
                const std::vector<std::string> chain = base_chain(type);
                const std::string first = module->script.type_name(function.params[0]);
                for (std::size_t d = 0; d < chain.size() && d <= best_depth; ++d) {
                    if (same_script_name("object:" + chain[d], first)) {
                        // Broadcast accepts any depth. Exclusive needs a strictly closer type, so
                        // the earlier handler wins a tie. With chain A, B, C, a handler for C sets
                        // the best depth to 2, one for B then replaces it at 1, and a second one
                        // for B is refused.
                        match = pass == 1 || d < best_depth;
                        depth = d;
                        break;
                    }
                }
                break;
            }
        }
        if (!match) {
            continue;
        }
        // Broadcast handlers run inside the loop, so a handler can change state that later
        // selectors in the same pass read.
        if (pass == 1) {
            visitor(handler);
            visited = true;
            continue;
        }
        switch (handler.selector_kind) {
            case 0:
                kept[0] = handler;  // the last match wins
                break;
            case 1:
            case 2:
                if (!kept[handler.selector_kind]) {
                    kept[handler.selector_kind] = handler;  // the first match wins
                }
                break;
            default:
                kept[3] = handler;
                best_depth = depth;
                break;
        }
    }
    if (pass == 1) {
        return visited;
    }
    // Precedence of the exclusive pass: group, then variable, then fixed ID, then type. If kinds 0
    // and 2 both matched, only the kind 2 handler runs.
    for (const int kind : {2, 1, 0, 3}) {
        if (kept[kind]) {
            visitor(*kept[kind]);
            return true;
        }
    }
    return false;
}

// Finds the module again by name, because a handler that was selected earlier may have lost its
// module; here that is an error, while selection merely skips it.
void ScriptContext::run_handler(const Handler& handler, const Receiver& receiver,
                                const Value& argument) {
    Module* module = loaded_module(handler.module);
    if (module == nullptr) {
        script_context_messages_fail("Handler module not loaded: " + handler.module);
    }
    std::vector<Value> arguments;
    const std::vector<Function>& functions = module->script.functions;
    // A handler whose first parameter is an AI type receives the receiver's numeric ID; any other
    // gets the receiver value itself. The index is checked before the parameters are read.
    const bool by_id = handler.function_index < functions.size() &&
                       !functions[handler.function_index].params.empty() &&
                       is_ai_type(module->script, functions[handler.function_index].params[0]);
    arguments.push_back(by_id ? Value{receiver.id} : receiver.value);
    arguments.push_back(argument);
    module->machine->call_index(static_cast<std::uint32_t>(handler.function_index),
                                std::move(arguments));
}

// Same selection as a real dispatch, but nothing runs. Pass 0 yields at most one handler.
std::vector<ScriptContext::Handler> ScriptContext::select_handlers(const Receiver& receiver,
                                                                   const std::string& message_name,
                                                                   std::uint32_t pass) {
    std::vector<Handler> selected;
    visit_handlers(receiver, message_name, pass, [&](const Handler& h) { selected.push_back(h); });
    return selected;
}

bool ScriptContext::dispatch_resolved(const ReceiverResolver& resolver, const Value& argument,
                                      const std::string& message_name) {
    if (!resolver) {
        script_context_messages_fail("Script message dispatch without a receiver projection");
    }
    const Receiver first = resolver();
    const bool exclusive = visit_handlers(
        first, message_name, 0, [&](const Handler& h) { run_handler(h, first, argument); });
    // Resolved a second time because the exclusive handler may have changed the receiver;
    // broadcast selection must see the state it left behind.
    const Receiver second = resolver();
    const bool broadcast = visit_handlers(
        second, message_name, 1, [&](const Handler& h) { run_handler(h, second, argument); });
    // Both passes have already run at this point. Folding the calls into this expression would
    // skip the broadcast whenever an exclusive handler matched.
    return exclusive || broadcast;
}

// Registers the message under a fresh handle for the length of the dispatch. Handlers get only the
// handle, and getters look the message up through it.
bool ScriptContext::deliver_resolved(const ReceiverResolver& resolver, Message message) {
    const std::uint32_t handle = next_message_handle_;
    // Zero marks exhaustion and is never handed out. After handle 0xFFFFFFFF the counter becomes
    // 0, and every later delivery or clone fails here instead of reusing a live handle.
    if (handle == 0) {
        script_context_messages_fail("Message handle space exhausted");
    }
    ++next_message_handle_;  // wraps to 0 after the last handle
    // Copied before the message is moved into the table, as dispatch still needs the name.
    const std::string name = message.name;
    messages_->try_emplace(handle, std::move(message));
    // Erases the entry on return and also when a handler throws, so the handle is dead once
    // delivery ends.
    struct Release {
        MessageTable& table;
        std::uint32_t handle;
        ~Release() { table.erase(handle); }
    } release{*messages_, handle};
    return dispatch_resolved(resolver, Value{ObjectHandle{kMessageObjectKind, handle}}, name);
}

// The receiver is captured by value, so both passes see the same snapshot, unlike a resolver that
// recomputes it.
bool ScriptContext::deliver(const Receiver& receiver, Message message) {
    return deliver_resolved([receiver]() { return receiver; }, std::move(message));
}

// Answers a script's getter call from the message behind the handle. Computed entries come first,
// then a field with the exact name, then a field equal under same_script_name; a getter with no
// answer throws.
std::optional<Value> ScriptContext::call_message_getter(const Script& script,
                                                        const Function& function,
                                                        std::uint32_t handle) {
    const auto found = messages_->find(handle);
    if (found == messages_->end()) {
        script_context_messages_fail("Message used after its delivery: " + function.name);
    }
    if (function.params.size() != 1 || function.return_type == kTypeNone) {
        script_context_messages_fail("Message native is not hosted: " + function.name);
    }
    const Message message = found->second;  // a copy: computed fields may deliver
    const std::string parameter = script.type_name(function.params[0]);
    bool same = false;
    // Any type in the message's base chain is accepted, so a getter declared on a base message
    // also works on a derived one.
    for (const std::string& name : base_chain(message.name)) {
        same = same || same_script_name(parameter, "object:" + name);
    }
    if (!same) {
        script_context_messages_fail("Message getter parameter type differs from the message: " +
                                     function.name);
    }
    // Evaluated at call time, and hides a stored field of the same name.
    for (const auto& [name, compute] : message.computed) {
        if (same_script_name(name, function.name)) {
            return compute();
        }
    }
    if (const auto exact = message.fields.find(function.name); exact != message.fields.end()) {
        return exact->second;
    }
    for (const auto& [name, value] : message.fields) {
        if (same_script_name(name, function.name)) {
            return value;
        }
    }
    script_context_messages_fail("Message getter is not answered: " + function.name + "(" +
                                 message.name + ")");
}

// Copies a live message under its own handle, so a deferred call can still read it after the
// original delivery has erased its entry. The clone lives as long as the returned owner.
Host::ScheduledObject ScriptContext::clone_scheduled_object(const Value& object) {
    const auto* handle = std::get_if<ObjectHandle>(&object);
    if (handle == nullptr || handle->kind != kMessageObjectKind) {
        script_context_messages_fail("Deferred clone requires a live message");
    }
    const auto found = messages_->find(handle->index);
    if (found == messages_->end()) {
        script_context_messages_fail("Deferred clone of expired message");
    }
    if (!is_verified_clone_type(ascii_lowered(found->second.name))) {
        script_context_messages_fail("Deferred clone type is not verified: " + found->second.name);
    }
    // Clones draw from the same counter as deliveries, so their handles cannot collide with a live
    // message.
    const std::uint32_t clone = next_message_handle_;
    if (clone == 0) {
        script_context_messages_fail("Message handle space exhausted");
    }
    ++next_message_handle_;
    // Created before the entry is inserted: if the insertion throws, the owner's destructor erases
    // a missing key, which does nothing, and no entry is left without an owner.
    auto owner = std::make_shared<CloneOwner>(messages_, clone);
    messages_->try_emplace(clone, found->second);
    return ScheduledObject{Value{ObjectHandle{kMessageObjectKind, clone}}, std::move(owner)};
}

}  // namespace tovik
