/// @file
/// One textured quad: four vertices submitted through the screen and drawn as a triangle fan.
#pragma once

#include "d3d8/D3D8.h"
#include "display/ZarvoQuad.h"
#include "display/ZarvoScreen.h"

/// The quad drawer that every image list and bitmap font owns.
///
/// A quad is loaded whole (Load), or piece by piece through the setters; Rotate and ScaleRotate
/// then move its corners, and Draw submits it. Corners, colours and texture coordinates are always
/// given top-left, top-right, bottom-right, bottom-left.
class TZarvoRenderer : public vcl::TObject {
public:
    TZarvoRenderer(); ///< A renderer without a screen or device.
    ~TZarvoRenderer() override;

    /// Takes the screen's device and resets the quad, colours and texture coordinates.
    void DeviceInit();
    void DeviceUninit(); ///< Lets the device go.
    /// Binds the texture to stage 0 at once (nullptr unbinds).
    void SetTexture(d3d8::IDirect3DBaseTexture8* Texture);
    /// Makes the quad the one to draw.
    ///
    /// Its vertices, its texture coordinates and mirrors as the stored ones, and its blend mode
    /// on the screen.
    void Load(const TQuad& Quad);
    /// Positions of the four corners, placed as qpPixels.
    ///
    /// The right and bottom edges move half a pixel outward.
    void SetQuad(float X1, float Y1, float X2, float Y2, float X3, float Y3, float X4, float Y4);
    /// The texture coordinates of the four corners, stored and applied with the mirrors.
    void SetTexCoords(float U1, float V1, float U2, float V2, float U3, float V3, float U4,
                      float V4);
    /// Flips top and bottom, re-applying the stored texture coordinates at once.
    void SetMirrorY(bool Value);
    /// Flips left and right from the next SetTexCoords (or SetMirrorY) on.
    void SetMirrorX(bool Value);
    /// The four corner colours, ARGB.
    void SetColors(uint32_t C1, uint32_t C2, uint32_t C3, uint32_t C4);
    /// Turns the corners about a point by Angle degrees, clockwise on screen.
    void Rotate(float CenterX, float CenterY, float Angle);
    /// Scales the corners about a point, then turns them by Angle degrees.
    void ScaleRotate(float CenterX, float CenterY, float Angle, float ScaleX, float ScaleY);
    /// Submits the quad through the screen and draws it; nothing before DeviceInit bound a device.
    void Draw();

    float TexCoords[8] = {}; ///< The stored texture coordinates, U and V per corner.
    bool MirrorY = false;    ///< Top and bottom are exchanged.
    bool MirrorX = false;    ///< Left and right are exchanged.
    d3d8::ComPtr<d3d8::IDirect3DDevice8> Device; ///< The screen's device, from DeviceInit.
    TZarvoScreen* Screen = nullptr;              ///< Link, set by the owner.
    TScreenVertex Vertices[4] = {};              ///< The quad as it will be drawn.

private:
    void applyTexCoords();
};
