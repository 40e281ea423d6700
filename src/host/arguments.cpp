/*
 * Reads one named string out of a command's JSON arguments and turns a missing member or a wrong
 * type into a failure text naming the key and the command. The optional and the secret reader both
 * go through string_argument, so their failures read alike. Only the secret reader changes the
 * arguments, and only once the text has been read; after a failure they are as they were.
 */
#include "host/arguments.h"

#include "common/decode_fault.h"
#include "common/wipe.h"

#include <nlohmann/json.hpp>

namespace lumera::host {
namespace {

// A value that is not a string, as the shared fault texts name it.
std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
    using Type = nlohmann::json::value_t;
    using common::JsonKind;
    // Booleans and numbers pass their JSON text along, so 5 is given as "5"; null, arrays and
    // objects pass an empty text.
    switch (value.type()) {
        case Type::null: return common::invalid_type(JsonKind::Null, "", expected);
        case Type::boolean: return common::invalid_type(JsonKind::Boolean, value.dump(), expected);
        case Type::number_integer:
        case Type::number_unsigned: return common::invalid_type(JsonKind::Integer, value.dump(), expected);
        case Type::number_float: return common::invalid_type(JsonKind::Float, value.dump(), expected);
        case Type::string:
            return common::invalid_type(JsonKind::String, value.get_ref<const std::string&>(), expected);
        case Type::array: return common::invalid_type(JsonKind::Array, "", expected);
        case Type::object:
        case Type::binary:
        case Type::discarded: break;
    }
    return common::invalid_type(JsonKind::Object, "", expected);
}

}  // namespace

std::expected<std::string, std::string> string_argument(const nlohmann::json& args, std::string_view key,
                                                        std::string_view command) {
    const std::string prefix =
        "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
    const auto member = args.is_object() ? args.find(key) : args.end();
    // The object test comes first, so arguments that are null or an array end here as a missing
    // key, and member is dereferenced below only when it was found.
    if (!args.is_object() || member == args.end()) {
        return std::unexpected(prefix + "command " + std::string(command) + " missing required key " +
                               std::string(key));
    }
    if (!member->is_string()) return std::unexpected(prefix + invalid_type(*member, "a string"));
    return member->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> optional_string_argument(const nlohmann::json& args,
                                                                                std::string_view key,
                                                                                std::string_view command) {
    // A key present with the value null is not absent: it goes on to string_argument and fails as
    // a wrong type.
    if (!args.is_object() || !args.contains(key)) return std::nullopt;
    return string_argument(args, key, command);
}

std::expected<gateway::SecretText, std::string> take_secret_argument(nlohmann::json& args,
                                                                     std::string_view key,
                                                                     std::string_view command) {
    auto text = string_argument(args, key, command);
    if (!text) return std::unexpected(text.error());
    gateway::SecretText secret(*text);
    // The holder has its own copy by now, so the decoded string can be overwritten.
    common::wipe(*text);
    // string_argument succeeded, so args is an object that has this key and find cannot give
    // end().
    const auto member = args.find(key);
    // Wiping precedes erase, which would release the string with its text still in memory.
    common::wipe_strings(*member);
    args.erase(member);
    return secret;
}

}  // namespace lumera::host
