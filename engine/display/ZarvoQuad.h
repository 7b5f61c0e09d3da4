/// @file
/// What one textured quad is, and the four vertices it becomes.
#pragma once

#include <array>
#include <cstdint>

/// The engine's only vertex: flexible vertex format 0x144, 28 bytes.
struct TScreenVertex {
    float X;        ///< Screen pixels across.
    float Y;        ///< Screen pixels down.
    float Z;        ///< Depth, 0 for every quad.
    float RHW;      ///< 1 for every quad.
    uint32_t Color; ///< ARGB.
    float U;        ///< Texture coordinate across.
    float V;        ///< Texture coordinate down.
};
static_assert(sizeof(TScreenVertex) == 28);

/// The flexible vertex format of TScreenVertex: position with RHW, colour, one texture.
constexpr uint32_t FVF_SCREENVERTEX = 0x144;

/// A corner of a quad in screen pixels.
struct TQuadPoint {
    float X = 0; ///< Across.
    float Y = 0; ///< Down.
};

/// A texture coordinate pair.
struct TTexCoord {
    float U = 0; ///< Across, 0 to 1 over the texture.
    float V = 0; ///< Down, 0 to 1 over the texture.
};

/// An axis-aligned rectangle of a texture, in texture coordinates.
struct TTexRect {
    float Left = 0;   ///< U of the left edge.
    float Top = 0;    ///< V of the top edge.
    float Right = 0;  ///< U of the right edge.
    float Bottom = 0; ///< V of the bottom edge.
};

/// How a quad's corners meet the pixel grid.
///
/// Pixel centres lie at whole coordinates, and a pixel on a quad's left or top edge is drawn, one
/// on its right or bottom edge is not.
enum TQuadPlacement {
    /// The corners are pixels: the right and bottom edges move out by half a pixel, so the quad
    /// reaches over the pixels of its right and bottom corners.
    qpPixels,
    /// The corners bound a cell drawn texel for pixel: the quad moves half a pixel up and left
    /// before its right and bottom edges move out, so a cell of W x H covers W x H pixels.
    qpCell,
};

/// One textured quad as the image lists and the bitmap font describe it.
///
/// Corners, texture coordinates and colours are in the order top-left, top-right, bottom-right,
/// bottom-left.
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
    TQuadPlacement Placement = qpPixels; ///< How the corners meet the pixel grid.

    /// The corners of an axis-aligned quad from (Left, Top) to (Right, Bottom).
    void SetRect(float Left, float Top, float Right, float Bottom);
    void SetTexRect(const TTexRect& Rect); ///< The texture coordinates of a rectangle.
    void SetColor(uint32_t Color);         ///< All four corner colours, ARGB.
};

/// The quad's four vertices.
///
/// The corners placed on the pixel grid by the quad's placement, the texture coordinates
/// exchanged by its mirrors, its colours, depth 0 and RHW 1.
std::array<TScreenVertex, 4> QuadVertices(const TQuad& Quad);
