#include "host/arguments.h"

#include <nlohmann/json.hpp>


namespace lumera::host {

std::string describe_found(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::null:
            return "null";
        case Type::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Type::number_integer:
        case Type::number_unsigned:
            return "integer `" + value.dump() + "`";
        case Type::number_float: {
            // A float always shows a decimal point, so 2.0 reads as a float, not as 2.
            std::string text = value.dump();
            if (text.find_first_of(".en") == std::string::npos) text += ".0";
            return "floating point `" + text + "`";
        }
        case Type::array:
            return "sequence";
        case Type::object:
            return "map";
        case Type::string:
            return "string " + value.dump();
        case Type::binary:
        case Type::discarded:
            break;
    }
    return "unknown value";
}

std::expected<std::string, std::string> string_argument(const nlohmann::json& args, std::string_view key,
                                                        std::string_view command) {
    const std::string prefix =
        "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
    const auto member = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || member == args.end()) {
        return std::unexpected(prefix + "command " + std::string(command) + " missing required key " + std::string(key));
    }
    if (!member->is_string()) {
        return std::unexpected(prefix + "invalid type: " + describe_found(*member) + ", expected a string");
    }
    return member->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> optional_string_argument(const nlohmann::json& args,
                                                                                std::string_view key,
                                                                                std::string_view command) {
    if (!args.is_object() || !args.contains(key)) return std::nullopt;
    return string_argument(args, key, command);
}

}  // namespace lumera::host
