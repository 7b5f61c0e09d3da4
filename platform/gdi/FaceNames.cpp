// The face name a match looks for, shared by the desktop's and the browser's face matching.
#include "gdi/FaceMatch.h"

#include <cstring>
#include <strings.h>

namespace gdi {

namespace {

// Faces the engine asks for by name, served by faces with the same metrics. Kept here rather
// than left to the machine's font configuration, so that every machine measures alike.
struct Alias {
    const char* name;
    const char* family;
};
constexpr Alias kAliases[] = {
    {"Courier New", "Liberation Mono"},
    {"Arial", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
};

constexpr size_t kFaceNameLimit = 31; // a logical font keeps 32 characters with the zero

} // namespace

std::string FamilyToMatch(const char* faceName) {
    std::string name = faceName ? std::string(faceName, strnlen(faceName, kFaceNameLimit)) : "";
    for (const Alias& alias : kAliases)
        if (strcasecmp(name.c_str(), alias.name) == 0) return alias.family;
    return name;
}

} // namespace gdi
