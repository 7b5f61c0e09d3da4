// The form stream's 10-byte numbers where long double is not that format (the browser's
// WebAssembly): the portable conversion must give the bytes x86 writes and read them back.
#include "vcl/Extended.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace vcl;

namespace {

struct Bytes {
    uint8_t b[10];
    bool operator==(const Bytes& o) const { return std::memcmp(b, o.b, 10) == 0; }
};

Bytes Portable(long double v) {
    Bytes out{};
    PackExtendedPortable(v, out.b);
    return out;
}

const long double kValues[] = {
    0.0L,
    -0.0L,
    1.0L,
    -1.0L,
    0.5L,
    1.5L,
    2.0L,
    0.1L,
    -123.456L,
    1e20L,
    3.0e-300L,
    std::numeric_limits<long double>::max(),
    std::numeric_limits<long double>::min(),
    std::numeric_limits<long double>::denorm_min(),
    std::numeric_limits<long double>::infinity(),
    -std::numeric_limits<long double>::infinity(),
};

#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
TEST(Extended, PortableConversionGivesTheBytesOfX86) {
    for (long double v : kValues) {
        Bytes native{};
        std::memcpy(native.b, &v, 10);
        EXPECT_TRUE(Portable(v) == native) << double(v);
        EXPECT_TRUE(UnpackExtendedPortable(native.b) == v || std::isnan(v)) << double(v);
        EXPECT_EQ(std::signbit(UnpackExtendedPortable(native.b)), std::signbit(v));
    }
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(UnpackExtendedPortable(Portable(nan).b)));
}
#endif

// Only a long double wider than 64 significant bits (as in the browser build) holds values the
// conversion must round; where it is the 10-byte format itself there is nothing to round.
#if LDBL_MANT_DIG > 64
TEST(Extended, PortableConversionRoundsToNearestEven) {
    // 1 + 2^-64 lies halfway between 1 and the next value: it goes to 1 (even). 1 + 3 * 2^-64
    // goes up to 1 + 2^-62.
    EXPECT_TRUE(Portable(1.0L + std::ldexp(1.0L, -64)) == Portable(1.0L));
    EXPECT_TRUE(Portable(1.0L + 3 * std::ldexp(1.0L, -64)) ==
                Portable(1.0L + std::ldexp(1.0L, -62)));
}
#endif

TEST(Extended, TextReadsBackAsTheSameValue) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"1.0", true},      {"-2.5", true},  {"1e3", true}, {"0.1", true},
                 {"1e99999", false}, {"1.0x", false}, {"", false}};
    for (const auto& c : cases) {
        long double v = 0;
        EXPECT_EQ(ParseFloat(c.text, c.text + std::strlen(c.text), v), c.ok) << c.text;
        if (!c.ok) continue;
        const std::string text = FloatText(v);
        long double back = 0;
        ASSERT_TRUE(ParseFloat(text.data(), text.data() + text.size(), back)) << text;
        EXPECT_EQ(back, v) << c.text << " -> " << text;
    }
    EXPECT_EQ(FloatText(1.5L), "1.5");
}

} // namespace
