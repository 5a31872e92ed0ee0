#pragma once

#include <ostream>
#include <utility>

// Table cases (structs with a `name`) print as their names. In the unnamed namespace of each test
// file, where the case structs live, so that GoogleTest's printer finds it.
namespace {

template<typename Case, typename = decltype(std::declval<const Case &>().name)>
std::ostream &operator<<(std::ostream &os, const Case &c)
{
    return os << c.name;
}

} // namespace
