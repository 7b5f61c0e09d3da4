/*
 * Builds one textured quad as four vertices and draws it through the screen. The vertices come
 * whole from Load or in parts from the setters, with QuadVertices working out corners and texture
 * coordinates either way, and Rotate and ScaleRotate then move the corners on the CPU. Draw lets
 * the screen transform the same array in place, so the quad must be loaded or set again before the
 * next Draw.
 */
#include "display/ZarvoRenderer.h"

#include "vcl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace d3d8;

TZarvoRenderer::TZarvoRenderer() {
    for (TScreenVertex& v : Vertices) {
        v.Z = 0;
        v.RHW = 1.0f;
    }
}

TZarvoRenderer::~TZarvoRenderer() = default;

void TZarvoRenderer::DeviceInit() {
    if (!Screen || !Screen->Device()) return;
    Device = Screen->Device();
    // Both mirrors are cleared before SetTexCoords applies them; SetMirrorX by itself leaves the
    // vertices as they are.
    SetMirrorY(false);
    SetMirrorX(false);
    SetQuad(0, 0, 100, 0, 100, 100, 0, 100);
    SetTexCoords(0, 0, 1, 0, 1, 1, 0, 1);
    SetColors(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
}

void TZarvoRenderer::DeviceUninit() {}

void TZarvoRenderer::SetTexture(IDirect3DBaseTexture8* Texture) {
    if (Device) Device->SetTexture(0, Texture);
}

void TZarvoRenderer::Load(const TQuad& Quad) {
    if (Screen) Screen->SetBlendMode(Quad.BlendMode);
    const std::array<TScreenVertex, 4> v = QuadVertices(Quad);
    std::copy(v.begin(), v.end(), Vertices);
    // The coordinates are stored unmirrored because applyTexCoords mirrors them itself; storing
    // those of v would flip a mirrored quad twice.
    for (int i = 0; i < 4; ++i) {
        TexCoords[2 * i] = Quad.TexCoords[i].U;
        TexCoords[2 * i + 1] = Quad.TexCoords[i].V;
    }
    MirrorX = Quad.MirrorX;
    MirrorY = Quad.MirrorY;
}

void TZarvoRenderer::SetQuad(float X1, float Y1, float X2, float Y2, float X3, float Y3, float X4,
                             float Y4) {
    // The temporary quad has default colours and texture coordinates, so only X and Y are copied
    // from its vertices.
    TQuad quad;
    quad.Corners[0] = {X1, Y1};
    quad.Corners[1] = {X2, Y2};
    quad.Corners[2] = {X3, Y3};
    quad.Corners[3] = {X4, Y4};
    const std::array<TScreenVertex, 4> v = QuadVertices(quad);
    for (int i = 0; i < 4; ++i) {
        Vertices[i].X = v[static_cast<size_t>(i)].X;
        Vertices[i].Y = v[static_cast<size_t>(i)].Y;
    }
}

void TZarvoRenderer::SetTexCoords(float U1, float V1, float U2, float V2, float U3, float V3,
                                  float U4, float V4) {
    const float t[8] = {U1, V1, U2, V2, U3, V3, U4, V4};
    for (int i = 0; i < 8; ++i) TexCoords[i] = t[i];
    applyTexCoords();
}

void TZarvoRenderer::applyTexCoords() {
    TQuad quad;
    for (int i = 0; i < 4; ++i) quad.TexCoords[i] = {TexCoords[2 * i], TexCoords[2 * i + 1]};
    quad.MirrorX = MirrorX;
    quad.MirrorY = MirrorY;
    const std::array<TScreenVertex, 4> v = QuadVertices(quad);
    for (int i = 0; i < 4; ++i) {
        Vertices[i].U = v[static_cast<size_t>(i)].U;
        Vertices[i].V = v[static_cast<size_t>(i)].V;
    }
}

void TZarvoRenderer::SetMirrorY(bool Value) {
    MirrorY = Value;
    applyTexCoords();
}

void TZarvoRenderer::SetMirrorX(bool Value) {
    MirrorX = Value;
}

void TZarvoRenderer::SetColors(uint32_t C1, uint32_t C2, uint32_t C3, uint32_t C4) {
    Vertices[0].Color = C1;
    Vertices[1].Color = C2;
    Vertices[2].Color = C3;
    Vertices[3].Color = C4;
}

namespace {
// Degrees to radians rounded to a Single first, as every rotation of the engine does.
void cosSin(float angle, vcl::Extended& c, vcl::Extended& s) {
    // For 90 degrees rad is about 1.5707964, so the cosine comes out near -4.4e-8 instead of 0.
    const float rad = static_cast<float>(static_cast<vcl::Extended>(angle) *
                                         (std::numbers::pi_v<vcl::Extended> / 180));
    c = std::cos(static_cast<vcl::Extended>(rad));
    s = std::sin(static_cast<vcl::Extended>(rad));
}
} // namespace

void TZarvoRenderer::Rotate(float CenterX, float CenterY, float Angle) {
    vcl::Extended c, s;
    cosSin(Angle, c, s);
    for (TScreenVertex& v : Vertices) {
        // Both differences are taken before X is written, since the new Y needs the old X. With Y
        // pointing down, 90 degrees takes a corner 10 right of the centre to 10 below it.
        const vcl::Extended dx = static_cast<vcl::Extended>(v.X - CenterX),
                            dy = static_cast<vcl::Extended>(v.Y - CenterY);
        v.X = static_cast<float>(static_cast<vcl::Extended>(CenterX) + c * dx - s * dy);
        v.Y = static_cast<float>(static_cast<vcl::Extended>(CenterY) + s * dx + c * dy);
    }
}

void TZarvoRenderer::ScaleRotate(float CenterX, float CenterY, float Angle, float ScaleX,
                                 float ScaleY) {
    vcl::Extended c, s;
    cosSin(Angle, c, s);
    const auto sx = static_cast<vcl::Extended>(ScaleX), sy = static_cast<vcl::Extended>(ScaleY);
    // Scaling acts along the unrotated axes: at 90 degrees with ScaleX 2, a corner 10 right of the
    // centre ends 20 below it.
    const float sxc = static_cast<float>(sx * c), sxs = static_cast<float>(sx * s);
    const float syc = static_cast<float>(sy * c), nsys = static_cast<float>(-sy * s);
    for (TScreenVertex& v : Vertices) {
        const float dx = v.X - CenterX, dy = v.Y - CenterY;
        v.X = CenterX + sxc * dx + nsys * dy;
        v.Y = CenterY + sxs * dx + syc * dy;
    }
}

void TZarvoRenderer::Draw() {
    if (!Device || !Screen) return;
    Screen->SubmitVertices(Vertices, 4);
    // The fan is triangles 0-1-2 and 0-2-3, starting at vertex 0 because SubmitVertices fills the
    // buffer from its start.
    Device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
}
