// Finds the font file that serves a face name, for the fonts of Gdi.h.
#pragma once

#include <optional>
#include <string>

namespace gdi {

struct MatchedFace {
    std::string file;
    int index = 0; // face index inside the file
    std::string family;
};

// The family a match looks for: `faceName` cut to the 31 characters a logical font keeps, or the
// metric-compatible stand-in for a classic face (Courier New, Arial, Times New Roman).
std::string FamilyToMatch(const char* faceName);

// The installed scalable face for `faceName` (at most 31 characters count) with the weight and
// slant nearest to the request. Metric-compatible stand-ins replace the classic Windows faces;
// an unknown or empty name falls back by `pitchAndFamily`. Empty when no face is usable at all.
std::optional<MatchedFace> MatchFace(const char* faceName, int weight, bool italic,
                                     unsigned pitchAndFamily);

} // namespace gdi
