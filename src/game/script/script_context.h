#pragma once
// The script modules of one mission and the host their virtual machines run
// against. Modules load by name on demand; globals are shared by name across
// modules and with the engine variables that native code registers; a
// function one module declares external is served by the module that
// defines it; types and enums declared in several modules are merged, and
// base-type chains are followed across modules. What the context does not
// serve itself goes to the outer host.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "script_host.h"
#include "script_image.h"
#include "script_scheduler.h"
#include "script_value.h"
#include "script_vm.h"

namespace tovik {

class ScriptContext final : public Host {
public:
    // Parsed scripts by module key; none when the level has no such module.
    using Source = std::function<std::optional<Script>(const std::string& key)>;

    static constexpr std::uint32_t kInterpreterObjectKind = 2;
    static constexpr std::uint32_t kSubscriptObjectKind = 6;

    struct Module {
        std::string name;  // the module key
        Script script;
        std::unique_ptr<Vm> machine;  // none when the source had no script
    };

    struct VariableBinding {
        const Module* module = nullptr;            // none for an engine variable
        std::uint64_t index = 0;                   // variable position, or engine cell position
        std::optional<std::string> declared_type;  // engine variables only
    };

    // The engine variables' storage; cells are only appended and never move.
    class EngineCells final : public AddressSpace {
    public:
        struct Cell {
            std::string name;
            Value value;
        };
        Value& resolve(const Address& address) override;
        Address member_address(const Address& base, const ScriptType& type,
                               std::int64_t position) override;
        std::deque<Cell>& cells() { return cells_; }
        const std::deque<Cell>& cells() const { return cells_; }

    private:
        std::deque<Cell> cells_;
    };

    struct SubscriptSlot {
        std::uint32_t variable_index = 0;
        std::string name;
    };

    struct TypeLayout {
        std::uint64_t own_member_count = 0;
        std::uint64_t base_member_count = 0;
        bool defined = false;
    };

    // A fixed-capacity array of float words (kind 4 handles).
    struct ScriptArray {
        std::vector<std::uint32_t> storage;  // capacity words; those past the length are 0
        std::uint64_t length = 0;
        bool removed = false;
    };
    // Members in normal form; an absent member is possible.
    using Group = std::vector<std::optional<Value>>;
    struct NodeListEntry {
        RuntimeObjectHandle handle;
        Value group;
    };

    static constexpr std::uint32_t kArrayObjectKind = 4;
    static constexpr std::int32_t kNodeListObjectKind = 245;

    // A game event as scripts receive it: a named record of fields, some of
    // them computed each time a script reads them.
    struct Message {
        std::string name;
        std::map<std::string, Value> fields;
        std::map<std::string, std::function<Value()>> computed;
    };
    struct Receiver {
        Value value;
        std::uint32_t id = 0xFFFFFFFFu;  // none
        std::string type_name;
    };
    struct Handler {
        std::string module;
        std::uint64_t function_index = 0;
        std::string function_name;
        std::uint32_t selector_kind = 3;
        std::uint32_t broadcast = 0;
    };
    using MessageTable = std::map<std::uint32_t, Message>;
    using ReceiverResolver = std::function<Receiver()>;

    static constexpr std::uint32_t kMessageObjectKind = 5;

    struct NativeCallSite {
        std::string module;
        std::string function;
        std::uint64_t position = 0;
    };

    ScriptContext(Host& outer, Source source, std::uint64_t instruction_limit,
                  std::uint64_t call_depth_limit);
    ScriptContext(const ScriptContext&) = delete;
    ScriptContext& operator=(const ScriptContext&) = delete;
    ~ScriptContext() override;

    // Scripts\Level1.SCR and level1 are one module: the part after the last
    // backslash, cut at its first '.', lower-cased.
    static std::string module_key(const std::string& name);

    bool load_module(const std::string& name);
    void run_initializers();
    std::optional<std::string> find_function(const std::string& name, std::size_t params) const;
    std::optional<Value> require_entry(const std::string& name, std::vector<Value> arguments);
    bool run_init();
    bool check_all_references();

    void define_engine_variable(const std::string& name, Value initial,
                                std::optional<std::string> declared_type);
    Value& engine_cell(const std::string& name);
    std::optional<Address> find_variable(const std::string& name);
    std::optional<std::pair<Module*, std::uint32_t>> resolve_import(const Script& script,
                                                                    const Function& declaration);
    const ScriptType* find_type(const std::string& name) const;
    std::vector<std::string> base_chain(const std::string& type_name);
    std::optional<std::uint64_t> entity_slot_count(const std::string& type_name) const;
    bool is_ai_type(const Script& script, std::uint32_t type_index);
    std::optional<NativeCallSite> native_call_site(const Script& script) const;

    // Delivers a message to the handlers of every module: the exclusive pass
    // (at most one handler), then the broadcast pass. True when one ran.
    bool deliver(const Receiver& receiver, Message message);
    bool deliver_resolved(const ReceiverResolver& resolver, Message message);
    bool dispatch_resolved(const ReceiverResolver& resolver, const Value& argument,
                           const std::string& message_name);
    std::vector<Handler> select_handlers(const Receiver& receiver, const std::string& message_name,
                                         std::uint32_t pass);
    const MessageTable& messages() const { return *messages_; }

    // Removes the value (and the alias, when given) from every group.
    void remove_from_groups(const Value& value, const std::optional<Value>& alias);

    const std::vector<std::string>& load_log() const { return load_log_; }
    const std::vector<ScriptArray>& arrays() const { return arrays_; }
    const std::vector<Group>& groups() const { return groups_; }
    const std::vector<std::unique_ptr<Module>>& modules() const { return modules_; }
    const std::vector<SubscriptSlot>& subscript_slots() const { return subscript_slots_; }
    ScriptScheduler& scheduler() { return scheduler_; }
    Host& outer() { return outer_; }

    // Host slots the context serves.
    std::optional<Value> call(const Script& script, const Function& function,
                              const std::vector<Value>& arguments) override;
    std::uint32_t external_enum(const ScriptEnum& enumeration, std::uint32_t position) override;
    Value lookup_runtime_object(std::uint32_t id) override;
    std::uint32_t runtime_object_id(const Value& object) override;
    std::uint32_t object_text(const RuntimeObjectHandle& object) override;
    std::optional<Address> resolve_external(const Script& script,
                                            const ScriptVariable& variable) override;
    bool is_hosted(const Script& script, const Function& function) override;
    std::optional<Address> entity_member(const ScriptType& type, std::int32_t position,
                                         const Value& object) override;
    Value make_group(const std::vector<Value>& members) override;
    std::uint32_t group_size(const Value& group) override;
    Value group_member(const Value& group, std::uint32_t position) override;
    std::int32_t deferred_argument_type(const Script& script, std::uint32_t type_index) override;
    bool script_cast(const ScriptType& type, const Value& object) override;
    ScheduledObject clone_scheduled_object(const Value& object) override;

private:
    bool visit_handlers(const Receiver& receiver, const std::string& message_name,
                        std::uint32_t pass, const std::function<void(const Handler&)>& visitor);
    void run_handler(const Handler& handler, const Receiver& receiver, const Value& argument);
    Value selector_value(const Module& module, std::int32_t variable_index);
    std::vector<Handler>* handler_list(const std::string& key);
    std::optional<Value> call_message_getter(const Script& script, const Function& function,
                                             std::uint32_t handle);
    Module* loaded_module(const std::string& name) const;
    enum class TableNative : std::uint8_t;
    struct TableEntry;
    std::optional<TableNative> table_native(const Script& script, const Function& function,
                                            int table) const;
    std::optional<Value> call_group_native(TableNative native, const Function& function,
                                           std::size_t group, const std::vector<Value>& arguments);
    std::optional<Value> call_array_native(TableNative native, const Function& function,
                                           const std::vector<Value>& arguments);
    std::optional<Value> call_node_list_native(TableNative native, const Function& function,
                                               const std::vector<Value>& arguments);
    bool serves_table_native(const Script& script, const Function& function) const;
    // The result of a group, array or node-list native, or none when the
    // function is not one of them.
    std::optional<std::optional<Value>> call_table_native(const Script& script,
                                                          const Function& function,
                                                          const std::vector<Value>& arguments);
    std::optional<Value> normal_form(const Value& value);
    std::size_t live_group(const Value& value) const;
    Value group_get(std::size_t group, const Value& index);
    enum class ManagerNative { none, load_script, check_all_references, execute_init_code };

    Address module_variable_address(const Module& module, const ScriptVariable& variable) const;
    ManagerNative manager_native(const Script& script, const Function& function) const;
    Value call_manager_native(ManagerNative native, const Function& function,
                              const std::vector<Value>& arguments);
    void rebuild_if_stale();

    std::vector<VariableBinding> variables_;
    Host& outer_;
    Source source_;
    std::uint64_t instruction_limit_;
    std::uint64_t call_depth_limit_;
    ScriptScheduler scheduler_;
    EngineCells engine_cells_;
    std::vector<std::unique_ptr<Module>> modules_;
    std::vector<SubscriptSlot> subscript_slots_;
    std::map<std::string, TypeLayout> type_layouts_;
    std::vector<std::string> load_log_;
    std::vector<Group> groups_;
    std::vector<ScriptArray> arrays_;
    std::map<std::int32_t, NodeListEntry> node_lists_;
    // Shared: deferred clones keep it (and their entries) alive.
    std::shared_ptr<MessageTable> messages_ = std::make_shared<MessageTable>();
    std::uint32_t next_message_handle_ = 1;
    std::map<std::string, std::vector<Handler>> handlers_;
    std::map<std::string, std::optional<std::string>> merged_bases_;
    std::set<std::string> disagreeing_bases_;
    std::uint64_t handler_table_module_count_ = 0;
};

}  // namespace tovik
