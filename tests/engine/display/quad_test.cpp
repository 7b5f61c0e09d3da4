// One quad description becomes four vertices: the corners placed on the pixel grid by the quad's
// placement, the texture coordinates exchanged between the corners by its mirrors.
#include "display/ZarvoQuad.h"

#include <gtest/gtest.h>

namespace {

TEST(Quad, PixelGridAndMirrors) {
    struct Case {
        const char* name;
        TQuadPlacement placement;
        bool mirrorX, mirrorY;
        float corners[8];  // top-left, top-right, bottom-right, bottom-left
        float vertices[8]; // where they end up
        int texFrom[4];    // the corner whose texture coordinates each vertex takes
    };
    const Case cases[] = {
        // Pixels 10..14 x 20..26 all drawn: the right and bottom edges half a pixel out.
        {"pixels",
         qpPixels,
         false,
         false,
         {10, 20, 14, 20, 14, 26, 10, 26},
         {10, 20, 14.5f, 20, 14.5f, 26.5f, 10, 26.5f},
         {0, 1, 2, 3}},
        // A 4 x 6 cell on pixels 10..13 x 20..25.
        {"cell",
         qpCell,
         false,
         false,
         {10, 20, 14, 20, 14, 26, 10, 26},
         {9.5f, 19.5f, 14, 19.5f, 14, 26, 9.5f, 26},
         {0, 1, 2, 3}},
        {"cell mirrored left to right",
         qpCell,
         true,
         false,
         {10, 20, 14, 20, 14, 26, 10, 26},
         {9.5f, 19.5f, 14, 19.5f, 14, 26, 9.5f, 26},
         {1, 0, 3, 2}},
        {"cell mirrored top to bottom",
         qpCell,
         false,
         true,
         {10, 20, 14, 20, 14, 26, 10, 26},
         {9.5f, 19.5f, 14, 19.5f, 14, 26, 9.5f, 26},
         {3, 2, 1, 0}},
        // The rule goes by the corner's place in the order, whatever the shape: a skewed quad
        // turned by 180 degrees in texture space.
        {"skewed, both mirrors",
         qpPixels,
         true,
         true,
         {20, 4, 52, 4, 36, 34, 4, 34},
         {20, 4, 52.5f, 4, 36.5f, 34.5f, 4, 34.5f},
         {2, 3, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQuad quad;
        for (int i = 0; i < 4; ++i) {
            quad.Corners[i] = {c.corners[2 * i], c.corners[2 * i + 1]};
            quad.TexCoords[i] = {float(i + 1), float(10 * (i + 1))};
            quad.Colors[i] = 0x11111111u * uint32_t(i + 1);
        }
        quad.Placement = c.placement;
        quad.MirrorX = c.mirrorX;
        quad.MirrorY = c.mirrorY;
        const std::array<TScreenVertex, 4> v = QuadVertices(quad);
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(v[i].X, c.vertices[2 * i]);
            EXPECT_EQ(v[i].Y, c.vertices[2 * i + 1]);
            EXPECT_EQ(v[i].Z, 0.0f);
            EXPECT_EQ(v[i].RHW, 1.0f);
            EXPECT_EQ(v[i].Color, quad.Colors[i]); // colours stay with their corners
            EXPECT_EQ(v[i].U, float(c.texFrom[i] + 1));
            EXPECT_EQ(v[i].V, float(10 * (c.texFrom[i] + 1)));
        }
    }
}

} // namespace
