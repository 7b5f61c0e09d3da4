// Scaling of raw stick positions to a range with a dead zone.
#include "dinput8/DInput8Device.h"

#include <gtest/gtest.h>

namespace {

using dinput8::LONG;
using dinput8::detail::ScaleAxis;

struct AxisCase {
    int raw;
    LONG lMin, lMax;
    dinput8::DWORD deadZone;
    LONG expected;
};

class AxisScaling : public ::testing::TestWithParam<AxisCase> {};

TEST_P(AxisScaling, MapsRawPositionToRange) {
    const AxisCase& c = GetParam();
    EXPECT_EQ(ScaleAxis(c.raw, c.lMin, c.lMax, c.deadZone), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AxisScaling,
    ::testing::Values(
        // Full travel reads the range's ends exactly, with or without a dead zone.
        AxisCase{32767, -1000, 1000, 0, 1000}, AxisCase{-32768, -1000, 1000, 0, -1000},
        AxisCase{32767, -1000, 1000, 2000, 1000}, AxisCase{-32768, -1000, 1000, 2000, -1000},
        AxisCase{0, -1000, 1000, 0, 0}, AxisCase{16384, -1000, 1000, 0, 500},
        // Inside the dead zone: the centre; beyond it the rest of the travel spreads out.
        AxisCase{6553, -1000, 1000, 2000, 0}, AxisCase{-6553, -1000, 1000, 2000, 0},
        AxisCase{19660, -1000, 1000, 2000, 500}, AxisCase{-19661, -1000, 1000, 2000, -500},
        AxisCase{32767, -1000, 1000, 10000, 0},
        // The default range 0..65535.
        AxisCase{0, 0, 65535, 0, 32767}, AxisCase{32767, 0, 65535, 0, 65535},
        AxisCase{-32768, 0, 65535, 0, 0},
        // Lopsided and extreme ranges.
        AxisCase{32767, 10, 20, 0, 20}, AxisCase{-32768, 10, 20, 0, 10}, AxisCase{0, 10, 20, 0, 15},
        AxisCase{32767, INT32_MIN, INT32_MAX, 0, INT32_MAX},
        AxisCase{-32768, INT32_MIN, INT32_MAX, 0, INT32_MIN},
        // Out-of-range raw values are held to the travel.
        AxisCase{40000, -1000, 1000, 0, 1000}, AxisCase{-40000, -1000, 1000, 0, -1000}));

} // namespace
