/// @file
/// What one textured quad is, and the four vertices it becomes.
#pragma once

#include <array>
#include <cstdint>

/// The engine's only vertex: flexible vertex format 0x144, 28 bytes.
struct TScreenVertex {
    float X, Y, Z, RHW;
    uint32_t Color; ///< ARGB
    float U, V;
};
static_assert(sizeof(TScreenVertex) == 28);

constexpr uint32_t FVF_SCREENVERTEX = 0x144;

struct TQuadPoint {
    float X = 0, Y = 0;
};

struct TTexCoord {
    float U = 0, V = 0;
};

/// An axis-aligned rectangle of a texture, in texture coordinates.
struct TTexRect {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
};

/// How a quad's corners meet the pixel grid. Pixel centres lie at whole coordinates, and a pixel
/// on a quad's left or top edge is drawn, one on its right or bottom edge is not.
enum TQuadPlacement {
    /// The corners are pixels: the right and bottom edges move out by half a pixel, so the quad
    /// reaches over the pixels of its right and bottom corners.
    qpPixels,
    /// The corners bound a cell drawn texel for pixel: the quad moves half a pixel up and left
    /// before its right and bottom edges move out, so a cell of W x H covers W x H pixels.
    qpCell,
};

/// One textured quad as the image lists and the bitmap font describe it. Corners, texture
/// coordinates and colours are in the order top-left, top-right, bottom-right, bottom-left.
struct TQuad {
    /// Screen pixels, before the quad's own rotation and scaling and the screen transform.
    TQuadPoint Corners[4];
    /// As the texture has them; the mirrors exchange them between the corners.
    TTexCoord TexCoords[4];
    uint32_t Colors[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}; ///< ARGB
    /// Exchanges the left and right texture coordinates.
    bool MirrorX = false;
    /// Exchanges the top and bottom texture coordinates.
    bool MirrorY = false;
    /// The screen's blend mode for the quad; -1 keeps the screen's.
    int32_t BlendMode = -1;
    TQuadPlacement Placement = qpPixels;

    /// The corners of an axis-aligned quad from (Left, Top) to (Right, Bottom).
    void SetRect(float Left, float Top, float Right, float Bottom);
    void SetTexRect(const TTexRect& Rect);
    void SetColor(uint32_t Color);
};

/// The quad's four vertices: the corners placed on the pixel grid by the quad's placement,
/// the texture coordinates exchanged by its mirrors, its colours, depth 0 and RHW 1.
std::array<TScreenVertex, 4> QuadVertices(const TQuad& Quad);
