#include "gdi/FaceMatch.h"

#include "gdi/Gdi.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <strings.h>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a macro and Clang through __has_feature, which needs its own
// nested test because other preprocessors cannot parse the call.
#define ZARVO_GDI_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZARVO_GDI_LSAN 1
#endif
#endif
#ifdef ZARVO_GDI_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace gdi {
namespace {

bool InitFontconfig() {
    // Runs once; a failure is remembered too, so every later match returns empty.
    static const bool ok = [] {
#ifdef ZARVO_GDI_LSAN
        // Fontconfig's configuration parser loses a small block once; it is not ours to free.
        __lsan::ScopedDisabler disabler;
#endif
        return FcInit() == FcTrue;
    }();
    return ok;
}

bool HasFamily(FcPattern* pattern, const std::string& family) {
    FcChar8* value = nullptr;
    // A face can list several family names, such as translated ones, so each is compared until the
    // index runs out.
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
        if (strcasecmp(reinterpret_cast<const char*>(value), family.c_str()) == 0) return true;
    }
    return false;
}

// The best match for `family`; with `exact`, only a face of that very family is accepted.
std::optional<MatchedFace> Match(const std::string& family, int weight, bool italic, bool exact) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return std::nullopt;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Fontconfig has its own weight scale: 400 becomes 80 and 700 becomes 200.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must come before FcFontMatch, which expects a completed pattern.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!found) return std::nullopt;

    std::optional<MatchedFace> face;
    FcChar8* file = nullptr;
    FcChar8* foundFamily = nullptr;
    FcBool scalable = FcFalse;
    int index = 0;
    // FC_SCALABLE in the request is only a preference, so the result is checked again.
    const bool usable = FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch &&
                        FcPatternGetBool(found, FC_SCALABLE, 0, &scalable) == FcResultMatch &&
                        scalable == FcTrue;
    if (usable && (!exact || HasFamily(found, family))) {
        if (FcPatternGetInteger(found, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        // The strings belong to the found pattern and are copied here, before it is destroyed.
        face = MatchedFace{reinterpret_cast<const char*>(file), index, family};
        if (FcPatternGetString(found, FC_FAMILY, 0, &foundFamily) == FcResultMatch)
            face->family = reinterpret_cast<const char*>(foundFamily);
    }
    FcPatternDestroy(found);
    return face;
}

} // namespace

std::optional<MatchedFace> MatchFace(const char* faceName, int weight, bool italic,
                                     unsigned pitchAndFamily) {
    if (!InitFontconfig()) return std::nullopt;

    const std::string name = FamilyToMatch(faceName);
    if (!name.empty()) {
        if (auto face = Match(name, weight, italic, true)) return face;
    }

    // Unknown names fall back by pitch and family, to a generic family of the machine's
    // configuration when even the stand-ins are missing.
    const unsigned pitch = pitchAndFamily & 0x03;
    const unsigned family = pitchAndFamily & 0xF0;
    const char* fallback = "Liberation Sans";
    const char* generic = "sans-serif";
    // Fixed pitch outranks the family: 0x11, FIXED_PITCH with FF_ROMAN, gives the mono face.
    if (pitch == FIXED_PITCH || family == FF_MODERN) {
        fallback = "Liberation Mono";
        generic = "monospace";
    } else if (family == FF_ROMAN) {
        fallback = "Liberation Serif";
        generic = "serif";
    }
    if (auto face = Match(fallback, weight, italic, true)) return face;
    // Not exact, since a generic name is an alias and the face found bears another name.
    return Match(generic, weight, italic, false);
}

} // namespace gdi
