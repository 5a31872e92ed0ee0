#pragma once

namespace impl {

// A fraction as stored in colour matrices: numerator first, then denominator.
template<typename T>
struct RationalValue
{
    T numerator;
    T denominator;
};

} // namespace impl
