// The browser's face matching: no font configuration there, only the font files packed into the
// page (under /fonts, see cmake/Web.cmake). A table names them; the stand-ins for the classic
// faces and the fallbacks by pitch and family are those of the desktop's matching.
#include "gdi/FaceMatch.h"

#include "gdi/Gdi.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace gdi {
namespace {

struct BundledFace {
    const char* family;
    bool bold;
    bool italic;
    const char* file;
};
constexpr BundledFace kFaces[] = {
    {"Liberation Sans", false, false, "LiberationSans-Regular.ttf"},
    {"Liberation Sans", true, false, "LiberationSans-Bold.ttf"},
    {"Liberation Sans", false, true, "LiberationSans-Italic.ttf"},
    {"Liberation Sans", true, true, "LiberationSans-BoldItalic.ttf"},
    {"Liberation Serif", false, false, "LiberationSerif-Regular.ttf"},
    {"Liberation Serif", true, false, "LiberationSerif-Bold.ttf"},
    {"Liberation Serif", false, true, "LiberationSerif-Italic.ttf"},
    {"Liberation Serif", true, true, "LiberationSerif-BoldItalic.ttf"},
    {"Liberation Mono", false, false, "LiberationMono-Regular.ttf"},
    {"Liberation Mono", true, false, "LiberationMono-Bold.ttf"},
    {"Liberation Mono", false, true, "LiberationMono-Italic.ttf"},
    {"Liberation Mono", true, true, "LiberationMono-BoldItalic.ttf"},
};
constexpr const char* kFontFolder = "/fonts/";

// The generic names a font configuration knows, which has none here.
struct Generic {
    const char* name;
    const char* family;
};
constexpr Generic kGenerics[] = {
    {"monospace", "Liberation Mono"},
    {"sans-serif", "Liberation Sans"},
    {"serif", "Liberation Serif"},
};

bool Exists(const std::string& path) {
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return true;
    }
    return false;
}

// The packed face of `family` nearest in weight and slant: slant first, then weight, as a
// font configuration weighs them.
std::optional<MatchedFace> Match(const std::string& family, int weight, bool italic) {
    const bool bold = weight > (FW_NORMAL + FW_BOLD) / 2; // the nearer of the two weights
    const BundledFace* best = nullptr;
    int bestScore = 0;
    for (const BundledFace& face : kFaces) {
        if (strcasecmp(face.family, family.c_str()) != 0) continue;
        const int score = (face.italic != italic ? 2 : 0) + (face.bold != bold ? 1 : 0);
        if (!Exists(std::string(kFontFolder) + face.file)) continue;
        if (!best || score < bestScore) {
            best = &face;
            bestScore = score;
        }
    }
    if (!best) return std::nullopt;
    return MatchedFace{std::string(kFontFolder) + best->file, 0, best->family};
}

} // namespace

std::optional<MatchedFace> MatchFace(const char* faceName, int weight, bool italic,
                                     unsigned pitchAndFamily) {
    std::string name = FamilyToMatch(faceName);
    for (const Generic& generic : kGenerics) {
        if (strcasecmp(name.c_str(), generic.name) == 0) {
            name = generic.family;
            break;
        }
    }
    if (!name.empty()) {
        if (auto face = Match(name, weight, italic)) return face;
    }
    const unsigned pitch = pitchAndFamily & 0x03;
    const unsigned family = pitchAndFamily & 0xF0;
    const char* fallback = "Liberation Sans";
    if (pitch == FIXED_PITCH || family == FF_MODERN)
        fallback = "Liberation Mono";
    else if (family == FF_ROMAN)
        fallback = "Liberation Serif";
    if (auto face = Match(fallback, weight, italic)) return face;
    // Any packed face at all, the sans first.
    for (const char* any : {"Liberation Sans", "Liberation Mono", "Liberation Serif"})
        if (auto face = Match(any, weight, italic)) return face;
    return std::nullopt;
}

} // namespace gdi
