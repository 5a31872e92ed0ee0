#pragma once

#include <string>

namespace weightfetch {

// Removes from folder what runs cut short left behind: downloads "<model file>.XXXXXX.part" (regular
// files) and unpack folders "<model file>.part" and "<model file>.old" of this user, once they have
// not been written for a day, longer than any download may take, so that a run still writing them
// keeps them. Nothing else is touched.
void removeStaleLeftovers(const std::string &folder);

} // namespace weightfetch
