#pragma once

#include <nlohmann/json.hpp>

#include <string>

// Neutral reads of description members: a missing member or one of another JSON type reads as
// empty text, 0, or an empty object or list. None of them throws.
namespace weightfetch::json {

inline const nlohmann::json &member(const nlohmann::json &object, const std::string &key)
{
    static const nlohmann::json kNull;
    if (!object.is_object())
        return kNull;
    const auto found = object.find(key);
    return found == object.end() ? kNull : *found;
}

inline std::string text(const nlohmann::json &value)
{
    return value.is_string() ? value.get<std::string>() : std::string();
}

inline double number(const nlohmann::json &value)
{
    return value.is_number() ? value.get<double>() : 0.0;
}

inline const nlohmann::json &object(const nlohmann::json &value)
{
    static const nlohmann::json kEmpty = nlohmann::json::object();
    return value.is_object() ? value : kEmpty;
}

inline const nlohmann::json &list(const nlohmann::json &value)
{
    static const nlohmann::json kEmpty = nlohmann::json::array();
    return value.is_array() ? value : kEmpty;
}

inline std::string textOf(const nlohmann::json &object, const std::string &key)
{
    return text(member(object, key));
}

inline double numberOf(const nlohmann::json &object, const std::string &key)
{
    return number(member(object, key));
}

inline const nlohmann::json &objectOf(const nlohmann::json &parent, const std::string &key)
{
    return object(member(parent, key));
}

inline const nlohmann::json &listOf(const nlohmann::json &parent, const std::string &key)
{
    return list(member(parent, key));
}

} // namespace weightfetch::json
