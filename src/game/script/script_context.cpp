/*
 * Joins separately loaded script modules into one program and routes calls between them, the
 * services kept here and the host. load_module gives a module a machine, records its types and
 * variables, and binds its named variables; run_init shows the working order of load,
 * initializers, entry call. Modules are linked by names, since type numbers hold only within one
 * script. A call goes to a defining module first, then to natives served here, and last to the
 * outer host. A module that could not be loaded stays in modules_ without a machine, and code that
 * needs a machine passes over it.
 */
#include "script_context.h"

#include <stdexcept>

#include "script_engine_tables.h"
#include "script_names.h"

namespace tovik {

namespace {

[[noreturn]] void script_context_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Seen as signed this is -1, so the sign test in resolve_external treats it as no type too.
constexpr std::uint32_t kUntyped = 0xFFFFFFFFu;

// A missing machine marks a module whose source gave no script. Such an entry is kept so that the
// name is not asked for again, and its machine must not be dereferenced.
bool has_machine(const std::unique_ptr<ScriptContext::Module>& module) {
    return module->machine != nullptr;
}

// Whether the word or handle stands for no object or text: words below 1000
// (negative ones included) and the null object handles.
bool is_null_argument(const Value& value) {
    if (const auto* word = std::get_if<std::uint32_t>(&value)) {
        return static_cast<std::int32_t>(*word) < 1000;
    }
    return is_null_object(value);
}

// Whether two declarations list the same members: names (exact) and the
// given field, in the same order.
template <typename Member, typename Field>
bool same_members(const std::vector<Member>& a, const std::vector<Member>& b,
                  Field Member::*field) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].*field != b[i].*field) {
            return false;
        }
    }
    return true;
}

}  // namespace

Value& ScriptContext::EngineCells::resolve(const Address& address) {
    if (address.space != this || address.frame != 0 || address.index < 0 ||
        static_cast<std::uint64_t>(address.index) >= cells_.size()) {
        script_context_fail("Invalid engine variable address");
    }
    return cells_[static_cast<std::size_t>(address.index)].value;
}

Address ScriptContext::EngineCells::member_address(const Address&, const ScriptType& type,
                                                   std::int64_t) {
    refuse_member_access(type);
}

ScriptContext::ScriptContext(Host& outer, Source source, std::uint64_t instruction_limit,
                             std::uint64_t call_depth_limit)
    : outer_(outer),
      source_(std::move(source)),
      instruction_limit_(instruction_limit),
      call_depth_limit_(call_depth_limit),
      scheduler_(ScriptScheduler::kPendingLimit, ScriptScheduler::kCallbackBudget) {
    // Defined before any module can load, so a script that defines the same name is refused. With
    // no declared type, it satisfies an external declaration of any type in resolve_external.
    define_engine_variable("game::scriptInterpreter",
                           Value{ObjectHandle{kInterpreterObjectKind, 0}}, std::nullopt);
}

ScriptContext::~ScriptContext() = default;

std::string ScriptContext::module_key(const std::string& name) {
    // Only a backslash separates folders, and the name ends at its first dot after that:
    // Scripts\Guard.old.txt becomes guard. A name that ends in a backslash gives an empty key,
    // which load_module refuses.
    const std::size_t slash = name.rfind('\\');
    std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::size_t dot = last.find('.');
    if (dot != std::string::npos) {
        last.resize(dot);
    }
    return ascii_lowered(last);
}

Address ScriptContext::module_variable_address(const Module& module,
                                               const ScriptVariable& variable) const {
    return Address{0, variable.address, module.machine.get()};
}

// Asks the source at most once for a key that gets recorded. The order matters: names are checked
// while the module is still outside modules_, the machine is made, the module joins the list, and
// only then are its types, variables and named words recorded, as they point to the stored module.
bool ScriptContext::load_module(const std::string& name) {
    const std::string key = module_key(name);
    if (key.empty()) {
        script_context_fail("Empty script module name");
    }
    for (const auto& module : modules_) {
        if (module->name == key) {
            return true;  // a failed load is not retried either
        }
    }
    if (!source_) {
        script_context_fail("Script context has no module source");
    }
    std::optional<Script> script = source_(key);
    auto module = std::make_unique<Module>();
    module->name = key;
    if (!script) {
        modules_.push_back(std::move(module));
        load_log_.push_back("couldn't load script " + key + "...");
        return false;
    }
    module->script = std::move(*script);
    // This module is not yet in modules_, so find_variable sees only earlier modules and engine
    // variables. A clash throws before the list changes.
    for (const ScriptVariable& variable : module->script.variables) {
        if (!variable.external && find_variable(variable.name)) {
            script_context_fail("Script variable defined twice: " + variable.name);
        }
    }
    module->machine = std::make_unique<Vm>(module->script, *this, scheduler_, instruction_limit_,
                                           call_depth_limit_);
    modules_.push_back(std::move(module));
    // Modules are held by pointer, so this reference and the ones kept in variables_ stay valid
    // when modules_ grows.
    const Module& loaded = *modules_.back();
    const Script& s = loaded.script;

    for (const ScriptType& type : s.types) {
        // Layouts are shared by lowered type name across modules. A host struct gets an entry here
        // but its counts and defined flag are left alone, so it alone does not make a layout
        // usable.
        TypeLayout& layout = type_layouts_[ascii_lowered(type.name)];
        if (type.host_struct) {
            continue;
        }
        layout.own_member_count = type.members.size();
        layout.base_member_count = 0;
        if (type.base) {
            const auto base = type_layouts_.find(ascii_lowered(*type.base));
            // The base counts only if an earlier type, here or in a module loaded before, has
            // defined it; otherwise the inherited count stays 0. A base with 3 own and 2 inherited
            // members gives 5, so a type with 4 members of its own has 9 slots.
            if (base != type_layouts_.end() && base->second.defined) {
                layout.base_member_count =
                    base->second.own_member_count + base->second.base_member_count;
            }
        }
        layout.defined = true;
    }

    // Bindings are kept in load order, and resolve_external takes the first match. They must be
    // added before the named words below, whose external variables are resolved through this list.
    for (std::size_t i = 0; i < s.variables.size(); ++i) {
        if (!s.variables[i].external) {
            variables_.push_back(VariableBinding{&loaded, i, std::nullopt});
        }
    }

    for (const ScriptNamedWord& named : s.named_words) {
        if (named.word >= s.variables.size()) {
            script_context_fail("Subscript variable index outside module: " + named.name);
        }
        const ScriptVariable& variable = s.variables[named.word];
        const std::optional<Address> address = variable.external
                                                   ? resolve_external(s, variable)
                                                   : module_variable_address(loaded, variable);
        if (!address) {
            script_context_fail("Subscript variable is not linked: " + named.name);
        }
        const auto slot = static_cast<std::uint32_t>(subscript_slots_.size());
        subscript_slots_.push_back(SubscriptSlot{named.word, named.name});
        // For an external variable the address lies in the module or engine cell that defines it,
        // so the handle is written through to that shared place.
        address->space->resolve(*address) = Value{ObjectHandle{kSubscriptObjectKind, slot}};
    }

    load_log_.push_back("loaded " + key + "...");
    return true;
}

void ScriptContext::run_initializers() {
    for (const auto& module : modules_) {
        // Machines already ready are skipped, so calling this again after further loads touches
        // just the modules still to be initialized.
        if (has_machine(module) && module->machine->state() != Vm::State::ready) {
            module->machine->initialize();
        }
    }
}

std::optional<std::string> ScriptContext::find_function(const std::string& name,
                                                        std::size_t params) const {
    for (const auto& module : modules_) {
        if (!has_machine(module)) {
            continue;
        }
        for (const Function& function : module->script.functions) {
            // The first match in load order wins, and the result is the spelling used by its
            // definition, not the one asked for. Overloads are told apart by parameter count
            // alone.
            if (!function.external && function.params.size() == params &&
                same_script_name(function.name, name)) {
                return function.name;
            }
        }
    }
    return std::nullopt;
}

std::optional<Value> ScriptContext::require_entry(const std::string& name,
                                                  std::vector<Value> arguments) {
    Module* found_module = nullptr;
    std::uint32_t found_index = 0;
    // The walk goes on after a hit, since a second function with that name and argument count,
    // even in the same module, must throw rather than let load order decide.
    for (const auto& module : modules_) {
        if (!has_machine(module)) {
            continue;
        }
        const std::vector<Function>& functions = module->script.functions;
        for (std::uint32_t i = 0; i < functions.size(); ++i) {
            if (!functions[i].external && functions[i].params.size() == arguments.size() &&
                same_script_name(functions[i].name, name)) {
                if (found_module != nullptr) {
                    script_context_fail("Ambiguous script entry: " + name);
                }
                found_module = module.get();
                found_index = i;
            }
        }
    }
    if (found_module == nullptr) {
        script_context_fail("No script module defines " + name);
    }
    return found_module->machine->call_index(found_index, std::move(arguments));
}

bool ScriptContext::run_init() {
    // The steps depend on each other: both modules have to be loaded before their initializers
    // run, and those before init::Init. If init will not load, utils is not tried.
    if (!load_module("init") || !load_module("utils")) {
        return false;
    }
    run_initializers();
    const std::optional<std::string> init = find_function("init::Init", 0);
    if (!init) {
        load_log_.push_back("init::Init not found");
        return false;
    }
    const std::optional<Value> result = require_entry(*init, {});
    // Only a word equal to 0 counts as refusal. No result, another word or a value of another kind
    // goes on to the reference check.
    if (result) {
        const auto* word = std::get_if<std::uint32_t>(&*result);
        if (word != nullptr && *word == 0) {
            return false;
        }
    }
    return check_all_references();
}

bool ScriptContext::check_all_references() {
    bool result = true;
    std::set<std::string> reported;
    // A name missing in several modules is logged once per check, but each miss still makes the
    // result false.
    auto report = [&](const std::string& line) {
        if (reported.insert(line).second) {
            load_log_.push_back(line);
        }
        result = false;
    };
    // Counting by index and reading the size each round means that modules added during the walk
    // are checked as well, and no iterator is invalidated when modules_ grows.
    for (std::size_t m = 0; m < modules_.size(); ++m) {
        // Copied: a host's is_hosted may load further modules.
        Module& module = *modules_[m];
        if (module.machine == nullptr) {
            continue;
        }
        for (const ScriptVariable& variable : module.script.variables) {
            if (variable.external && variable.type != kUntyped &&
                !resolve_external(module.script, variable)) {
                report("var " + variable.name + " not defined");
            }
        }
        for (const Function& function : module.script.functions) {
            if (!function.external || function.return_type == kUntyped) {
                continue;
            }
            const bool served = resolve_import(module.script, function).has_value() ||
                                manager_native(module.script, function) != ManagerNative::none ||
                                serves_table_native(module.script, function) ||
                                outer_.is_hosted(module.script, function);
            if (!served) {
                report("func " + function.name + " not defined");
            }
        }
    }
    return result;
}

void ScriptContext::define_engine_variable(const std::string& name, Value initial,
                                           std::optional<std::string> declared_type) {
    if (find_variable(name)) {
        script_context_fail("Engine variable already defined: " + name);
    }
    // The binding stores the cell's position, so the cell goes in first and cells must not be
    // removed or reordered later.
    engine_cells_.cells().push_back(EngineCells::Cell{name, std::move(initial)});
    variables_.push_back(
        VariableBinding{nullptr, engine_cells_.cells().size() - 1, std::move(declared_type)});
}

Value& ScriptContext::engine_cell(const std::string& name) {
    for (EngineCells::Cell& cell : engine_cells_.cells()) {
        if (cell.name == name) {
            return cell.value;
        }
    }
    script_context_fail("Unknown engine variable: " + name);
}

std::optional<Address> ScriptContext::find_variable(const std::string& name) {
    std::optional<Address> found;
    for (const auto& module : modules_) {
        if (!has_machine(module)) {
            continue;
        }
        for (const ScriptVariable& variable : module->script.variables) {
            if (!variable.external && same_script_name(variable.name, name)) {
                if (found) {
                    script_context_fail("Script variable defined twice: " + name);
                }
                found = module_variable_address(*module, variable);
            }
        }
    }
    const std::deque<EngineCells::Cell>& cells = engine_cells_.cells();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (same_script_name(cells[i].name, name)) {
            // Engine cells are searched after the modules, so a name found in both ends here
            // rather than in the module's favour.
            if (found) {
                script_context_fail("Script variable shadows an engine variable: " + name);
            }
            found = Address{0, static_cast<std::int64_t>(i), &engine_cells_};
        }
    }
    return found;
}

std::optional<Address> ScriptContext::resolve_external(const Script& script,
                                                       const ScriptVariable& declaration) {
    const bool typed = static_cast<std::int32_t>(declaration.type) >= 0;
    const std::string wanted_type = typed ? script.type_name(declaration.type) : std::string();
    const std::string game_name = "game::" + declaration.name;
    auto named = [&](const std::string& name) {
        // A declaration of speed is met by speed or by game::speed. The first binding that fits
        // wins, in the order the bindings were added, without a check for others.
        return same_script_name(name, declaration.name) || same_script_name(name, game_name);
    };
    for (const VariableBinding& binding : variables_) {
        if (binding.module != nullptr) {
            const ScriptVariable& variable = binding.module->script.variables[binding.index];
            // A typed declaration needs the same type name, so an untyped module variable cannot
            // satisfy it. An engine variable without a declared type can, as the other branch
            // shows.
            if (typed &&
                (variable.type == kUntyped ||
                 !same_script_name(binding.module->script.type_name(variable.type), wanted_type))) {
                continue;
            }
            if (named(variable.name)) {
                return module_variable_address(*binding.module, variable);
            }
        } else {
            if (typed && binding.declared_type &&
                !same_script_name(*binding.declared_type, wanted_type)) {
                continue;
            }
            if (named(engine_cells_.cells()[binding.index].name)) {
                return Address{0, static_cast<std::int64_t>(binding.index), &engine_cells_};
            }
        }
    }
    return std::nullopt;
}

std::optional<std::pair<ScriptContext::Module*, std::uint32_t>> ScriptContext::resolve_import(
    const Script& script, const Function& declaration) {
    std::optional<std::pair<Module*, std::uint32_t>> found;
    for (const auto& module : modules_) {
        if (!has_machine(module)) {
            continue;
        }
        const Script& defining = module->script;
        for (std::uint32_t i = 0; i < defining.functions.size(); ++i) {
            const Function& function = defining.functions[i];
            // dispatch[1] must be equal, but dispatch_flags only has to agree on being zero: 1 and
            // 4 match, 0 and 1 do not. The return type is not compared here; call does that.
            if (function.external || !same_script_name(function.name, declaration.name) ||
                function.params.size() != declaration.params.size() ||
                function.dispatch[1] != declaration.dispatch[1] ||
                (function.dispatch_flags == 0) != (declaration.dispatch_flags == 0)) {
                continue;
            }
            bool same_params = true;
            // Type numbers are local to a script, so parameters are compared by name, each looked
            // up in its own script.
            for (std::size_t p = 0; p < function.params.size() && same_params; ++p) {
                same_params = same_script_name(defining.type_name(function.params[p]),
                                               script.type_name(declaration.params[p]));
            }
            if (!same_params) {
                continue;
            }
            if (found) {
                script_context_fail("Ambiguous script import: " + declaration.name);
            }
            found.emplace(module.get(), i);
        }
    }
    return found;
}

std::uint32_t ScriptContext::external_enum(const ScriptEnum& enumeration, std::uint32_t position) {
    // A registered table comes first, then a declaration in a loaded module, then the host. Once
    // one of the first two knows the enum, a position past its end throws and does not fall
    // through.
    if (const std::vector<std::uint32_t>* table = script_enum_tables(enumeration)) {
        if (position >= table->size()) {
            script_context_fail("Enum member outside registered table: " + enumeration.name);
        }
        return (*table)[position];
    }
    const ScriptEnum* found = nullptr;
    for (const auto& module : modules_) {
        for (const ScriptEnum& candidate : module->script.enums) {
            if (candidate.external || !same_script_name(candidate.name, enumeration.name)) {
                continue;
            }
            // Several modules may declare the same enum if the members and values agree in order;
            // found then moves to the latest copy, which holds the same values.
            if (found != nullptr &&
                !same_members(found->members, candidate.members, &ScriptEnumMember::value)) {
                script_context_fail("Ambiguous script enum: " + enumeration.name);
            }
            found = &candidate;
        }
    }
    if (found != nullptr) {
        if (position >= found->members.size()) {
            script_context_fail("Enum member outside script declaration: " + enumeration.name);
        }
        return found->members[position].value;
    }
    return outer_.external_enum(enumeration, position);
}

const ScriptType* ScriptContext::find_type(const std::string& name) const {
    const ScriptType* found = nullptr;
    const std::string wanted = ascii_lowered(name);
    for (const auto& module : modules_) {
        if (!has_machine(module)) {
            continue;
        }
        for (const ScriptType& type : module->script.types) {
            if (type.host_struct || ascii_lowered(type.name) != wanted) {
                continue;
            }
            // Repeated declarations pass if member names and type numbers agree. Bases are not
            // compared here; base_chain refuses those that differ.
            if (found != nullptr &&
                !same_members(found->members, type.members, &ScriptMember::type)) {
                script_context_fail("Script type defined twice: " + name);
            }
            found = &type;
        }
    }
    return found;
}

void ScriptContext::rebuild_if_stale() {
    // The module count tells whether the tables are current, which works because load_module only
    // appends to modules_. A failed load adds an entry too and so causes one more rebuild.
    if (handler_table_module_count_ == modules_.size()) {
        return;
    }
    merged_bases_.clear();
    disagreeing_bases_.clear();
    handlers_.clear();
    for (const auto& module : modules_) {
        if (!has_machine(module)) {
            continue;
        }
        const Script& script = module->script;
        for (std::size_t i = 0; i < script.functions.size(); ++i) {
            const Function& function = script.functions[i];
            // The second parameter's type is the key of the handler table, so shorter functions
            // cannot be handlers.
            if (function.external || function.params.size() < 2) {
                continue;
            }
            const std::int32_t activation = function.dispatch[0];
            // A negative dispatch[0] skips this test. Otherwise the function is refused if the
            // value equals one of the module's named words, and other values pass.
            if (activation >= 0) {
                for (const ScriptNamedWord& named : script.named_words) {
                    if (named.word == static_cast<std::uint32_t>(activation)) {
                        script_context_fail(
                            "Handler activation contexts (FuncDef +0x24, 003e0510) are not "
                            "hosted: " +
                            function.name);
                    }
                }
            }
            Handler handler;
            handler.module = module->name;
            handler.function_index = i;
            handler.function_name = function.name;
            // The first selector set decides: dispatch[1] of 0 or more gives 0, else a dispatch[2]
            // other than -1 gives 1, else the same test on dispatch[3] gives 2. With -1, -1 and 5
            // the kind is 2; with all three at -1 it is 3.
            handler.selector_kind = function.dispatch[1] >= 0    ? 0
                                    : function.dispatch[2] != -1 ? 1
                                    : function.dispatch[3] != -1 ? 2
                                                                 : 3;
            handler.broadcast = function.dispatch_flags != 0 ? 1 : 0;
            const std::string key = script.type_name(function.params[1]);
            std::vector<Handler>* list = handler_list(key);
            if (list == nullptr) {
                list = &handlers_[key];
            }
            list->push_back(std::move(handler));
        }
        for (const ScriptType& type : module->script.types) {
            const std::string key = ascii_lowered(type.name);
            // try_emplace keeps the first declaration's base. A later one that differs only marks
            // the type, so the rebuild still succeeds and base_chain throws when a chain reaches
            // it.
            const auto [entry, inserted] = merged_bases_.try_emplace(key, type.base);
            if (inserted) {
                continue;
            }
            const std::optional<std::string>& stored = entry->second;
            const bool agree = (!stored && !type.base) ||
                               (stored && type.base && same_script_name(*stored, *type.base));
            if (!agree) {
                disagreeing_bases_.insert(key);
            }
        }
    }
    // Set last: if the rebuild throws, the old count stays and the next call starts over from
    // cleared tables.
    handler_table_module_count_ = modules_.size();
}

std::vector<std::string> ScriptContext::base_chain(const std::string& type_name) {
    rebuild_if_stale();
    std::vector<std::string> chain = {type_name};
    for (;;) {
        // Declared bases may form a loop, such as A on B and B on A; the limit of 1000 names turns
        // that into an error. A type without a known base ends the chain.
        if (chain.size() == 1000) {
            script_context_fail("Script type base chain does not end: " + type_name);
        }
        const std::string last = ascii_lowered(chain.back());
        if (disagreeing_bases_.count(last) != 0) {
            script_context_fail("Script type bases disagree: " + chain.back());
        }
        const auto found = merged_bases_.find(last);
        if (found == merged_bases_.end() || !found->second) {
            return chain;
        }
        chain.push_back(*found->second);
    }
}

std::optional<std::uint64_t> ScriptContext::entity_slot_count(const std::string& type_name) const {
    // Needs both a definition in a loaded module and a finished layout. The count covers inherited
    // slots too, so slots from entity_member lie below it.
    if (find_type(type_name) == nullptr) {
        return std::nullopt;
    }
    const auto layout = type_layouts_.find(ascii_lowered(type_name));
    if (layout == type_layouts_.end() || !layout->second.defined) {
        return std::nullopt;
    }
    return layout->second.own_member_count + layout->second.base_member_count;
}

bool ScriptContext::is_ai_type(const Script& script, std::uint32_t type_index) {
    // The range test comes before the subtraction, which would wrap for a type number below
    // kFirstObjectType. The first object type is types[0], the next types[1].
    if (script.version <= 7 || type_index < kFirstObjectType ||
        type_index - kFirstObjectType >= script.types.size()) {
        return false;
    }
    for (const std::string& name : base_chain(script.types[type_index - kFirstObjectType].name)) {
        if (same_script_name(name, "ai")) {
            return true;
        }
    }
    return false;
}

std::optional<ScriptContext::NativeCallSite> ScriptContext::native_call_site(
    const Script& script) const {
    for (const auto& module : modules_) {
        // Modules are recognised by the address of their script, so the caller must pass the
        // module's own Script; an equal copy finds nothing.
        if (&module->script != &script) {
            continue;
        }
        if (!has_machine(module) || !module->machine->call_site().valid) {
            return std::nullopt;
        }
        const Vm::CallSite& site = module->machine->call_site();
        return NativeCallSite{module->name, site.function->name, site.index};
    }
    return std::nullopt;
}

ScriptContext::ManagerNative ScriptContext::manager_native(const Script& script,
                                                           const Function& function) const {
    struct Entry {
        const char* name;
        ManagerNative native;
        std::vector<const char*> params;
    };
    static const std::vector<Entry> kManagerNatives = {
        {"LoadScript", ManagerNative::load_script, {"object:ScriptInterpreter", "primitive:3"}},
        {"CheckAllReferences", ManagerNative::check_all_references, {"object:ScriptInterpreter"}},
        {"ExecuteInitCode", ManagerNative::execute_init_code, {"object:ScriptInterpreter"}},
    };
    for (const Entry& entry : kManagerNatives) {
        // Name and parameter types must match exactly; a function that only shares the name is
        // left to the later routes of call.
        if (function.name != entry.name || function.params.size() != entry.params.size()) {
            continue;
        }
        bool same = true;
        for (std::size_t i = 0; same && i < entry.params.size(); ++i) {
            same = script.type_name(function.params[i]) == entry.params[i];
        }
        if (same) {
            return entry.native;
        }
    }
    return ManagerNative::none;
}

Value ScriptContext::call_manager_native(ManagerNative native, const Function& function,
                                         const std::vector<Value>& arguments) {
    // arguments must have the length of the signature that manager_native matched, as the first
    // element, and for LoadScript the second, is read directly.
    const auto* self = std::get_if<ObjectHandle>(&arguments[0]);
    if (self == nullptr || self->kind != kInterpreterObjectKind || self->index != 0) {
        script_context_fail(function.name + " needs the script interpreter");
    }
    std::uint32_t word = 0;
    switch (native) {
        case ManagerNative::load_script: {
            const auto* module = std::get_if<std::string>(&arguments[1]);
            if (module == nullptr) {
                script_context_fail("LoadScript needs a module name");
            }
            word = load_module(*module) ? 1 : 0;
            break;
        }
        case ManagerNative::check_all_references:
            word = check_all_references() ? 1 : 0;
            break;
        // Only execute_init_code comes here, because call filters out none; its result word stays
        // 0.
        default:
            run_initializers();
            break;
    }
    return Value{word};
}

std::optional<Value> ScriptContext::call(const Script& script, const Function& function,
                                         const std::vector<Value>& arguments) {
    // Imports run in the module that defines them.
    if (const auto import = resolve_import(script, function)) {
        const Module& defining = *import->first;
        const Function& definition = defining.script.functions[import->second];
        if (!same_script_name(script.type_name(function.return_type),
                              defining.script.type_name(definition.return_type))) {
            script_context_fail("Script import return type differs from its definition: " +
                                function.name);
        }
        return defining.machine->call_index(import->second, arguments);
    }
    // A native called with a null text or object does nothing.
    for (std::size_t i = 0; i < function.params.size() && i < arguments.size(); ++i) {
        // This test comes after imports, so script functions still receive null arguments, and
        // before the native routes, so none of those sees one in a text or object parameter. A
        // function with a return type gets the word 0, even where that type is an object.
        const std::uint32_t type = function.params[i];
        if ((type == kTypeText || type >= kFirstObjectType) && is_null_argument(arguments[i])) {
            if (function.return_type == kTypeNone) {
                return std::nullopt;
            }
            return Value{std::uint32_t{0}};
        }
    }
    if (const ManagerNative native = manager_native(script, function);
        native != ManagerNative::none) {
        Value word = call_manager_native(native, function, arguments);
        if (function.return_type == kTypeNone) {
            return std::nullopt;
        }
        if (script.type_name(function.return_type) != "primitive:1") {
            script_context_fail("Unsupported script manager signature: " + function.name);
        }
        return word;
    }
    // The outer optional tells whether a table native took the call, the inner one whether it
    // returned a value, so an empty inner result is still a finished call.
    if (std::optional<std::optional<Value>> result =
            call_table_native(script, function, arguments)) {
        return std::move(*result);
    }
    if (!arguments.empty()) {
        if (const auto* message = std::get_if<ObjectHandle>(&arguments[0]);
            message != nullptr && message->kind == kMessageObjectKind) {
            return call_message_getter(script, function, message->index);
        }
    }
    return outer_.call(script, function, arguments);
}

Value ScriptContext::lookup_runtime_object(std::uint32_t id) {
    return outer_.lookup_runtime_object(id);
}

std::uint32_t ScriptContext::runtime_object_id(const Value& object) {
    // Word 0 and a handle with generation 0 both give 0xFFFFFFFF without asking the host. Any
    // other word falls through to the error at the end.
    if (const auto* word = std::get_if<std::uint32_t>(&object); word != nullptr && *word == 0) {
        return 0xFFFFFFFFu;
    }
    if (const auto* handle = std::get_if<RuntimeObjectHandle>(&object)) {
        return handle->generation == 0 ? 0xFFFFFFFFu : outer_.runtime_object_id(object);
    }
    if (const auto* handle = std::get_if<ObjectHandle>(&object)) {
        if (handle->kind == kSubscriptObjectKind) {
            if (handle->index >= subscript_slots_.size()) {
                script_context_fail("Invalid subscript object handle");
            }
            // All subscript objects share this one ID, so it does not tell them apart.
            return 0x80000000u;
        }
        return outer_.runtime_object_id(object);
    }
    script_context_fail("Group members must be objects");
}

std::uint32_t ScriptContext::object_text(const RuntimeObjectHandle& object) {
    return outer_.object_text(object);
}

bool ScriptContext::is_hosted(const Script& script, const Function& function) {
    if (resolve_import(script, function) ||
        manager_native(script, function) != ManagerNative::none ||
        serves_table_native(script, function)) {
        return true;
    }
    return outer_.is_hosted(script, function);
}

std::optional<Address> ScriptContext::entity_member(const ScriptType& declaration,
                                                    std::int32_t position, const Value& object) {
    if (position < 0 || static_cast<std::size_t>(position) >= declaration.members.size()) {
        script_context_fail("Entity member outside the declaration: " + declaration.name);
    }
    const ScriptType* defining = find_type(declaration.name);
    if (defining == nullptr) {
        script_context_fail("Entity script type is not defined by a loaded module (003de680): " +
                            declaration.name);
    }
    const std::string& member_name = declaration.members[static_cast<std::size_t>(position)].name;
    std::optional<std::size_t> member;
    // The position counts in the caller's declaration, which may list members in another order
    // than the definition, so the member is found by name. Inherited members are not searched.
    for (std::size_t i = 0; i < defining->members.size(); ++i) {
        if (same_script_name(defining->members[i].name, member_name)) {
            member = i;
            break;
        }
    }
    if (!member) {
        script_context_fail("Entity member is not defined: " + declaration.name +
                            "::" + member_name);
    }
    const auto layout = type_layouts_.find(ascii_lowered(defining->name));
    if (layout == type_layouts_.end() || !layout->second.defined) {
        script_context_fail("Entity class layout is not initialized: " + defining->name);
    }
    // Inherited members take the first slots. The third own member, index 2, of a type with 5
    // inherited members lands in slot 7.
    const std::uint64_t slot = *member + layout->second.base_member_count;
    return outer_.entity_storage(object, static_cast<std::uint32_t>(slot));
}

}  // namespace tovik
