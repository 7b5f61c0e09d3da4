/*
 * Reads and writes test pictures as PNG files, compares them pixel by pixel and turns the outcome
 * into GoogleTest results. MatchesGolden either rewrites the golden file or loads it and passes
 * both pictures to ImagesMatch. That one takes its verdict from CompareImages and, only on a
 * mismatch, saves the pictures under ArtifactPath and builds the message. Checksum stands apart
 * and needs no file.
 */
#include "support/Image.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace zt {

bool LoadPng(const std::string& path, Image& out) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    // Reading takes two steps: this one fills in the width and height from the file's header,
    // which the buffer needs, and png_image_finish_read then converts the pixels to the format set
    // in between.
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    img.format = PNG_FORMAT_BGRA; // little-endian 0xAARRGGBB
    Image result(int(img.width), int(img.height));
    if (!png_image_finish_read(&img, nullptr, result.argb.data(), 0, nullptr)) {
        png_image_free(&img);
        return false;
    }
    // Assigned only now, so a failed load leaves the caller's picture untouched.
    out = std::move(result);
    return true;
}

bool SavePng(const std::string& path, const Image& image) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = png_uint_32(image.width);
    img.height = png_uint_32(image.height);
    img.format = PNG_FORMAT_BGRA;
    // The row stride of 0 tells libpng that the rows lie one after another without padding, as
    // they do in `argb`.
    return png_image_write_to_file(&img, path.c_str(), 0, image.argb.data(), 0, nullptr) != 0;
}

// Takes the largest difference over the four channels, alpha included: 0xFF102030 against
// 0xFF132020 differ by 0, 3, 0 and 16, which gives 16. The channels become int before the
// subtraction, since an unsigned one would wrap below zero.
static int ChannelDiff(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
    return worst;
}

Comparison CompareImages(const Image& actual, const Image& expected, int channelTolerance) {
    Comparison c;
    c.sameSize = actual.width == expected.width && actual.height == expected.height;
    // The counts stay 0 here, so callers must look at sameSize first, as Within does.
    if (!c.sameSize) return c;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x) {
            const int d = ChannelDiff(actual.At(x, y), expected.At(x, y));
            // Counts differences within the tolerance too, so maxChannel can be above 0 while
            // `differing` is 0.
            c.maxChannel = std::max(c.maxChannel, d);
            if (d > channelTolerance) {
                // True only for the first such pixel; going row by row, that is the leftmost one
                // in the topmost row affected.
                if (c.differing++ == 0) {
                    c.firstX = x;
                    c.firstY = y;
                }
            }
        }
    return c;
}

std::string ArtifactPath(const std::string& fileName) {
    std::filesystem::path dir = std::filesystem::current_path() / "test-output";
    std::error_code ec;
    // With the error code passed, a folder that cannot be created raises no exception here;
    // writing the file fails later instead.
    std::filesystem::create_directories(dir, ec);
    return (dir / fileName).string();
}

static std::string Hex(uint32_t v) {
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

::testing::AssertionResult ImagesMatch(const Image& actual, const Image& expected,
                                       const std::string& name, const Tolerance& tol) {
    const Comparison c = CompareImages(actual, expected, tol.channel);
    const int pixels = expected.width * expected.height;
    // The allowed number of pixels is rounded down: a share of 0.01 of 150 pixels allows 1.
    if (c.Within(tol, pixels)) return ::testing::AssertionSuccess();
    SavePng(ArtifactPath(name + "-actual.png"), actual);
    SavePng(ArtifactPath(name + "-expected.png"), expected);
    std::ostringstream msg;
    if (!c.sameSize) {
        msg << name << ": size " << actual.width << "x" << actual.height << ", expected "
            << expected.width << "x" << expected.height;
    } else {
        // Equal pixels keep this opaque black.
        Image diff(actual.width, actual.height, 0xFF000000u);
        for (int y = 0; y < actual.height; ++y)
            for (int x = 0; x < actual.width; ++x) {
                // Red starts at 96 so that small differences still show on black: a difference of
                // 10 gives 106, and from 159 up it stays at 255.
                const int d = ChannelDiff(actual.At(x, y), expected.At(x, y));
                if (d > tol.channel)
                    diff.At(x, y) = 0xFF000000u | (uint32_t(std::min(255, 96 + d)) << 16);
                else if (d > 0)
                    diff.At(x, y) = 0xFF606060u;
            }
        SavePng(ArtifactPath(name + "-diff.png"), diff);
        // With equal sizes and a share that is not negative, coming here means at least one pixel
        // was counted, so firstX and firstY are set.
        msg << name << ": " << c.differing << " of " << pixels << " pixels differ by more than "
            << tol.channel << " (allowed " << int(tol.share * pixels)
            << "), largest channel difference " << c.maxChannel << "; first at (" << c.firstX
            << ", " << c.firstY << "): " << Hex(actual.At(c.firstX, c.firstY)) << " instead of "
            << Hex(expected.At(c.firstX, c.firstY));
    }
    msg << "; pictures in " << ArtifactPath(name + "-*.png");
    return ::testing::AssertionFailure() << msg.str();
}

::testing::AssertionResult MatchesGolden(const Image& actual, const std::string& goldenPath,
                                         const Tolerance& tol) {
    // Null when the variable is unset, so it is tested before a string is made from it; no value
    // but "1" rewrites the golden file.
    const char* update = std::getenv("ZARVO_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(goldenPath).parent_path(), ec);
        if (!SavePng(goldenPath, actual))
            return ::testing::AssertionFailure() << "cannot write " << goldenPath;
        return ::testing::AssertionSuccess();
    }
    Image expected;
    if (!LoadPng(goldenPath, expected))
        return ::testing::AssertionFailure()
               << "no golden picture " << goldenPath
               << " (write it with ZARVO_UPDATE_GOLDEN=1 after checking the output)";
    // The pictures are named after the golden file without folder or extension, "menu" for
    // "ui/menu.png", so golden files need different names to keep their pictures apart.
    return ImagesMatch(actual, expected, std::filesystem::path(goldenPath).stem().string(), tol);
}

uint64_t Checksum(const Image& image) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint32_t v) {
        // Takes the low byte first by shifting, so the checksum does not depend on the machine's
        // byte order.
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 255;
            h *= 1099511628211ull;
        }
    };
    // The size goes in first, so that a 2x3 and a 3x2 picture with the same pixels feed different
    // bytes to the hash.
    mix(uint32_t(image.width));
    mix(uint32_t(image.height));
    for (uint32_t p : image.argb) mix(p);
    return h;
}

} // namespace zt
