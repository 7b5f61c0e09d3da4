// Pictures in tests: PNG load and save, comparison with a tolerance, golden files and the
// actual / expected / difference images written when a comparison fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zt {

// 0xAARRGGBB pixels, top row first.
struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;

    Image() = default;
    Image(int w, int h, uint32_t fill = 0)
        : width(w), height(h), argb(size_t(w) * size_t(h), fill) {}
    uint32_t At(int x, int y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t& At(int x, int y) { return argb[size_t(y) * size_t(width) + size_t(x)]; }
};

bool LoadPng(const std::string& path, Image& out);
bool SavePng(const std::string& path, const Image& image);

// A pixel differs when one of its four channels differs by more than `channel`; images match
// when at most `share` of all pixels differ (0 and 0: exactly equal).
struct Tolerance {
    int channel = 0;
    double share = 0.0;
};

struct Comparison {
    bool sameSize = false;
    int differing = 0;  // pixels beyond the channel tolerance
    int maxChannel = 0; // largest channel difference seen
    int firstX = -1, firstY = -1;
    bool Within(const Tolerance& tol, int pixels) const {
        return sameSize && differing <= int(tol.share * pixels);
    }
};
Comparison CompareImages(const Image& actual, const Image& expected, int channelTolerance);

// Where tests put their output pictures: test-output/ under the working directory (the build
// tree when CTest runs the test). Creates the folder.
std::string ArtifactPath(const std::string& fileName);

// Compares `actual` with `expected`; on a mismatch writes <name>-actual.png, <name>-expected.png
// and <name>-diff.png (red where beyond tolerance, grey where within) next to ArtifactPath.
::testing::AssertionResult ImagesMatch(const Image& actual, const Image& expected,
                                       const std::string& name, const Tolerance& tol = {});

// Compares with the golden PNG at `goldenPath`. With the environment variable
// ZARVO_UPDATE_GOLDEN=1 the golden file is (re)written from `actual` instead; a missing golden
// file is a failure otherwise.
::testing::AssertionResult MatchesGolden(const Image& actual, const std::string& goldenPath,
                                         const Tolerance& tol = {});

// 64-bit FNV-1a over the size and the pixels, for keeping decoded pictures as short checksums.
uint64_t Checksum(const Image& image);

} // namespace zt
