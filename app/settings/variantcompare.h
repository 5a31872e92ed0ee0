#pragma once

#include <QVariant>

namespace settings {

// Variant equality that also treats a number given as text ("50", as command-line overrides
// pass it) like the number, and "true"/"false" like the bool. Otherwise plain QVariant equality.
bool sameValue(const QVariant &a, const QVariant &b);

// Whether the variant holds a floating-point number (double or float).
bool holdsReal(const QVariant &v);

} // namespace settings
