#pragma once

#include <weightfetch/weightfetch_export.h>

#include <string>

namespace neuralutil::strutils {

// Whether dotted version a is newer than b. Components compare as numbers; a missing one counts 0.
WEIGHTFETCH_EXPORT bool newer(const std::string &a, const std::string &b);

// Every occurrence of from replaced by to, never rescanning an inserted replacement.
WEIGHTFETCH_EXPORT std::string replaceAll(std::string text, const std::string &from,
                                          const std::string &to);

} // namespace neuralutil::strutils
