// Image lists: named pictures that become colour-keyed textures cut into equal tile cells, and
// the drawing of one cell (or the whole picture) as a quad.
#pragma once

#include "d3d8/D3D8.h"
#include "d3d8/D3DX8.h"
#include "display/ZarvoRenderer.h"
#include "display/ZarvoScreen.h"
#include "vcl/Graphics.h"
#include "vcl/Pictures.h"
#include "vcl/Streaming.h"

#include <cstdint>
#include <string>

class TZarvoImageList;
class TImageListCollection;

class TImageListItem : public vcl::TCollectionItem {
    VCL_CLASS(TImageListItem)
public:
    explicit TImageListItem(vcl::TCollection* Collection);
    ~TImageListItem() override;

    int32_t CellRows = 0;
    int32_t CellColumns = 0;
    std::string Name;
    TZarvoRenderer* Renderer = nullptr; // link to the list's renderer while a texture is built
    d3d8::ComPtr<d3d8::IDirect3DDevice8> Device;
    d3d8::ComPtr<d3d8::IDirect3DTexture8> Texture;
    vcl::TPicture* Picture = nullptr; // owned
    int32_t PictureHeight = 0;
    int32_t PictureWidth = 0;
    int32_t TileHeight = 0;
    int32_t TileWidth = 0;
    int32_t TextureHeight = 0;
    int32_t TextureWidth = 0;
    std::string Filepath;
    vcl::TColor TransparentColor = vcl::TColor(0);
    bool Transparent = false;

    void SetPicture(vcl::TPicture* Value);
    void SetTileWidth(int32_t Value);
    void SetTileHeight(int32_t Value);
    void SetTransparentColor(vcl::TColor Value) { TransparentColor = Value; }
    int32_t GetTextureWidth();
    int32_t GetTextureHeight();
    std::string GetDisplayName() const override { return Name; }

    // Makes the texture from the picture (or the file named by Filepath). Called by the list's
    // device-init pass.
    void BuildTexture();
    void ReleaseDevice(bool ReleaseTexture);

    void Draw(int32_t X, int32_t Y, float Angle, float PivotX, float PivotY, float ScaleX,
              float ScaleY, uint32_t C0, uint32_t C1, uint32_t C2, uint32_t C3, bool MirrorY,
              bool MirrorX, int32_t Cell, int32_t BlendMode);
    void DrawQuad(int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                  int32_t X3, int32_t Y3, float Angle, float PivotX, float PivotY, float ScaleX,
                  float ScaleY, uint32_t C0, uint32_t C1, uint32_t C2, uint32_t C3, bool MirrorY,
                  bool MirrorX, int32_t Cell, int32_t BlendMode);

    // The full path BuildTexture reads for a stored Filepath (exposed for tests).
    static std::string ResolvePath(const std::string& Filepath);

    TZarvoImageList* ImageList() const;
};

class TImageListCollection : public vcl::TCollection {
    VCL_CLASS(TImageListCollection)
public:
    explicit TImageListCollection(TZarvoImageList* Owner);
    TImageListItem* Items(int Index) const {
        return static_cast<TImageListItem*>(vcl::TCollection::Items(Index));
    }
    TImageListItem* Add() { return static_cast<TImageListItem*>(vcl::TCollection::Add()); }
    // The first item whose name equals Name exactly, or nullptr.
    TImageListItem* Find(const std::string& Name) const;
};

class TZarvoImageList : public vcl::TComponent {
    VCL_CLASS(TZarvoImageList)
public:
    explicit TZarvoImageList(vcl::TComponent* AOwner);
    ~TZarvoImageList() override;

    TImageListCollection* ImageList = nullptr; // owned
    void SetImageList(TImageListCollection* Value);
    TZarvoScreen* ZarvoScreen = nullptr; // link
    void SetZarvoScreen(TZarvoScreen* Value) { ZarvoScreen = Value; }

    TZarvoRenderer* Renderer = nullptr; // owned
    float TexWidthBias = 0.5f;
    float TexHeightBias = 0.5f;
    float CellRightBias = 0.5f;
    float CellBottomBias = 0.5f;

    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;
    void InitDevice();
    void ReleaseDevice(bool ReleaseTextures);
};
