/*
 * Turns a quad's corners, texture rectangle and colours into four screen vertices, clockwise from
 * the top left, an order the setters and the tables in QuadVertices must share.
 */
#include "display/ZarvoQuad.h"

#include <cstddef>

void TQuad::SetRect(float Left, float Top, float Right, float Bottom) {
    Corners[0] = {Left, Top};
    Corners[1] = {Right, Top};
    Corners[2] = {Right, Bottom};
    Corners[3] = {Left, Bottom};
}

void TQuad::SetTexRect(const TTexRect& Rect) {
    TexCoords[0] = {Rect.Left, Rect.Top};
    TexCoords[1] = {Rect.Right, Rect.Top};
    TexCoords[2] = {Rect.Right, Rect.Bottom};
    TexCoords[3] = {Rect.Left, Rect.Bottom};
}

void TQuad::SetColor(uint32_t Color) {
    for (uint32_t& c : Colors) c = Color;
}

std::array<TScreenVertex, 4> QuadVertices(const TQuad& Quad) {
    // Which corner's texture coordinates each vertex takes, by (MirrorY, MirrorX).
    static constexpr int order[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1}};
    static constexpr bool rightEdge[4] = {false, true, true, false};
    static constexpr bool bottomEdge[4] = {false, false, true, true};
    // Mirroring swaps texture coordinates and leaves positions alone: with MirrorX only, the top
    // left vertex takes the top right corner's coordinates.
    const int* from = order[(Quad.MirrorY ? 2 : 0) + (Quad.MirrorX ? 1 : 0)];
    const bool cell = Quad.Placement == qpCell;
    std::array<TScreenVertex, 4> vertices{};
    for (int i = 0; i < 4; ++i) {
        TScreenVertex& v = vertices[static_cast<std::size_t>(i)];
        v.X = Quad.Corners[i].X;
        v.Y = Quad.Corners[i].Y;
        if (cell) {
            v.X -= 0.5f;
            v.Y -= 0.5f;
        }
        // Right and bottom edges gain half a pixel in either placement. Corners from 10 to 20
        // become 9.5 to 20 for qpCell, and 10 to 20.5 otherwise.
        if (rightEdge[i]) v.X += 0.5f;
        if (bottomEdge[i]) v.Y += 0.5f;
        v.Z = 0;
        v.RHW = 1.0f;
        v.Color = Quad.Colors[i];
        v.U = Quad.TexCoords[from[i]].U;
        v.V = Quad.TexCoords[from[i]].V;
    }
    return vertices;
}
