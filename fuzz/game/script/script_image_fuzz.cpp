// Whole script images through the parser; the words of the input also go
// through the decoder on their own. An image that parses is then run: its
// initializers and every internal function (arguments all the word 0),
// under small limits, on a host that answers every slot. Every failure must
// be a std::exception; nothing may crash or hang.
//
// With TOVIK_FUZZ_SEEDS naming a folder, the target first writes there the
// images the script tests build (a loop calling a helper, a script with every
// table filled), so the fuzzer starts from images that parse and run.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "script_image_writer.h"
#include "script_vm.h"

namespace {

class AnsweringHost final : public tovik::Host {
public:
    std::optional<tovik::Value> call(const tovik::Script&, const tovik::Function& function,
                                     const std::vector<tovik::Value>&) override {
        if (function.return_type == tovik::kTypeNone) {
            return std::nullopt;
        }
        return tovik::Value{std::uint32_t{1}};
    }
    std::uint32_t external_enum(const tovik::ScriptEnum&, std::uint32_t position) override {
        return position;
    }
    tovik::Value lookup_runtime_object(std::uint32_t id) override {
        return tovik::Value{tovik::RuntimeObjectHandle{0, id & 0x7FFFFFFF, 1}};
    }
    std::uint32_t runtime_object_id(const tovik::Value&) override { return 3; }
    std::uint32_t object_text(const tovik::RuntimeObjectHandle& object) override {
        return object.id;
    }
    tovik::Value make_group(const std::vector<tovik::Value>& members) override {
        return tovik::Value{tovik::ObjectHandle{tovik::kGroupObjectKind,
                                                static_cast<std::uint32_t>(members.size())}};
    }
    std::uint32_t group_size(const tovik::Value&) override { return 2; }
    tovik::Value group_member(const tovik::Value&, std::uint32_t position) override {
        return tovik::Value{position};
    }
    std::int32_t deferred_argument_type(const tovik::Script&, std::uint32_t type) override {
        return static_cast<std::int32_t>(type % 5);
    }
    ScheduledObject clone_scheduled_object(const tovik::Value& object) override {
        return ScheduledObject{object, std::make_shared<int>(0)};
    }
    bool script_cast(const tovik::ScriptType&, const tovik::Value&) override { return true; }
};

void run(const tovik::Script& script) {
    AnsweringHost host;
    tovik::Vm vm(script, host, 20000, 16);
    try {
        vm.initialize();
    } catch (const std::exception&) {
    }
    for (std::uint32_t i = 0; i < script.functions.size() && i < 64; ++i) {
        if (script.functions[i].external) {
            continue;
        }
        try {
            vm.call_index(i, std::vector<tovik::Value>(script.functions[i].params.size(),
                                                       tovik::Value{std::uint32_t{0}}));
        } catch (const std::exception&) {
        }
    }
    try {
        vm.scheduler().advance(0x7FFFFFFF);
    } catch (const std::exception&) {
    }
}

std::vector<std::uint8_t> tables_image() {
    using tovik::ScriptOp;
    tovik::test::ScriptBuilder b;
    b.string("hello");
    b.string(std::nullopt);
    b.string("");
    b.type(tovik::ScriptType{
        "Door", false, std::nullopt, {{"open", tovik::kTypeInt}, {"speed", tovik::kTypeFloat}}});
    b.type(tovik::ScriptType{"ToHitSettings", true, std::string("Door"), {}});
    b.enumeration(tovik::ScriptEnum{"Color", false, {{"red", 3}, {"green", 9}}});
    b.enumeration(tovik::ScriptEnum{"BOOL", true, {}});
    b.variable("counter", tovik::kTypeInt, 4, {tovik::instruction_word(ScriptOp::nop)});
    b.variable("linked", tovik::kTypeFloat, 0, {}, true);
    b.function("main", {tovik::kTypeInt, 100}, tovik::kTypeInt);
    b.enter(0).push_int(7).call(1).ret(2);
    b.native("game::Print", {tovik::kTypeText});
    return b.image();
}

void write_seeds(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const std::pair<const char*, std::vector<std::uint8_t>> seeds[] = {
        {"loop.img", tovik::test::counting_loop_image()}, {"tables.img", tables_image()}};
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("TOVIK_FUZZ_SEEDS")) {
        write_seeds(folder);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint32_t> words(size / 4);
    if (!words.empty()) {
        std::memcpy(words.data(), data, words.size() * 4);
    }
    try {
        tovik::decode_instructions(words);
    } catch (const std::exception&) {
    }
    try {
        const tovik::Script script = tovik::parse_script_image({data, size});
        run(script);
    } catch (const std::exception&) {
    }
    return 0;
}
