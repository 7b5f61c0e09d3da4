/// @file
/// Image lists: named pictures that become colour-keyed textures cut into equal tile cells, and
/// the drawing of one cell (or the whole picture) as a quad.
#pragma once

#include "d3d8/D3D8.h"
#include "d3d8/D3DX8.h"
#include "display/ZarvoRenderer.h"
#include "display/ZarvoScreen.h"
#include "display/ZarvoScreenComponent.h"
#include "vcl/Graphics.h"
#include "vcl/Pictures.h"
#include "vcl/Streaming.h"

#include <cstdint>
#include <string>

class TZarvoImageList;
class TImageListCollection;

/// The top-left pixel of cell `Cell` (0 or more) of a picture cut into `Columns` columns of cells
/// `Width` x `Height`: cells are numbered row by row.
struct TCellOrigin {
    int64_t Left, Top;
};
constexpr TCellOrigin CellOrigin(int64_t Cell, int32_t Columns, int32_t Width, int32_t Height) {
    return {Cell % Columns * Width, Cell / Columns * Height};
}

/// One named picture of an image list, cut into equal cells of TileWidth x TileHeight numbered row
/// by row from 0, and its texture, built at each device-init pass. Give it its picture with
/// SetPicture first and its tile size after: the cell counts follow from the picture's size.
class TImageListItem : public vcl::TCollectionItem {
    VCL_CLASS(TImageListItem)
public:
    explicit TImageListItem(vcl::TCollection* Collection);
    ~TImageListItem() override;

    int32_t CellRows = 0;               ///< PictureHeight div TileHeight
    int32_t CellColumns = 0;            ///< PictureWidth div TileWidth
    std::string Name;                   ///< what Find looks for
    TZarvoRenderer* Renderer = nullptr; ///< link to the list's renderer while a texture is built
    d3d8::ComPtr<d3d8::IDirect3DDevice8> Device;
    d3d8::ComPtr<d3d8::IDirect3DTexture8> Texture;
    vcl::TPicture* Picture = nullptr; ///< owned
    int32_t PictureHeight = 0;
    int32_t PictureWidth = 0;
    int32_t TileHeight = 0;
    int32_t TileWidth = 0;
    int32_t TextureHeight = 0;
    int32_t TextureWidth = 0;
    /// A picture file read at every texture build instead of Picture (relative to the program's
    /// folder); the decoded picture is not kept.
    std::string Filepath;
    /// The colour that becomes transparent when Transparent is set.
    vcl::TColor TransparentColor = vcl::TColor(0);
    /// Build the texture with TransparentColor as colour key, in A1R5G5B5; without it the
    /// texture is R3G3B2 (8 bits).
    bool Transparent = false;

    /// Copies the picture; its size becomes PictureWidth x PictureHeight and the tile size, so the
    /// whole picture is one cell until the tile size is set.
    void SetPicture(vcl::TPicture* Value);
    /// The cell width; 0 means the picture's width. CellColumns follows.
    void SetTileWidth(int32_t Value);
    /// The cell height; 0 means the picture's height. CellRows follows.
    void SetTileHeight(int32_t Value);
    void SetTransparentColor(vcl::TColor Value) { TransparentColor = Value; }
    /// The texture's size: its real size once built, before that a power-of-two estimate.
    int32_t GetTextureWidth();
    int32_t GetTextureHeight();
    std::string GetDisplayName() const override { return Name; }

    /// Makes the texture from the picture (or the file named by Filepath). Called by the list's
    /// device-init pass.
    void BuildTexture();
    /// Drops the device links; the texture too with ReleaseTexture.
    void ReleaseDevice(bool ReleaseTexture);

    /// Draws a cell (-1: the whole picture) as a quad of the tile size at (X, Y) in screen
    /// pixels, turned by Angle degrees and scaled about the pivot (fractions of the cell), with
    /// corner colours C0..C3 (top-left, top-right, bottom-right, bottom-left). BlendMode -1 keeps
    /// the screen's mode. The texture must exist (Renderer set).
    void Draw(int32_t X, int32_t Y, float Angle, float PivotX, float PivotY, float ScaleX,
              float ScaleY, uint32_t C0, uint32_t C1, uint32_t C2, uint32_t C3, bool MirrorY,
              bool MirrorX, int32_t Cell, int32_t BlendMode);
    /// Draws a cell on four free corners (top-left, top-right, bottom-right, bottom-left).
    void DrawQuad(int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                  int32_t X3, int32_t Y3, float Angle, float PivotX, float PivotY, float ScaleX,
                  float ScaleY, uint32_t C0, uint32_t C1, uint32_t C2, uint32_t C3, bool MirrorY,
                  bool MirrorX, int32_t Cell, int32_t BlendMode);

    /// The full path BuildTexture reads for a stored Filepath (exposed for tests).
    static std::string ResolvePath(const std::string& Filepath);

    TZarvoImageList* ImageList() const;
};

/// The items of an image list.
class TImageListCollection : public vcl::TCollection {
    VCL_CLASS(TImageListCollection)
public:
    explicit TImageListCollection(TZarvoImageList* Owner);
    /// The item at Index; an index outside the collection raises vcl::EComponentError.
    TImageListItem* Items(int Index) const {
        return static_cast<TImageListItem*>(vcl::TCollection::Items(Index));
    }
    /// A new empty item at the end (tile size 1 x 1, no picture).
    TImageListItem* Add() { return static_cast<TImageListItem*>(vcl::TCollection::Add()); }
    /// The first item whose name equals Name exactly, or nullptr.
    TImageListItem* Find(const std::string& Name) const;
};

/// Named pictures for one screen. Add items before the screen's Initialize: their textures are
/// built in the device-init pass, and again after every device restore.
class TZarvoImageList : public TScreenComponent {
    VCL_CLASS(TZarvoImageList)
public:
    explicit TZarvoImageList(vcl::TComponent* AOwner);
    ~TZarvoImageList() override;

    TImageListCollection* ImageList = nullptr; ///< owned
    void SetImageList(TImageListCollection* Value);

    TZarvoRenderer* Renderer = nullptr; ///< owned
    /// Half-texel adjustments of the cells' texture coordinates.
    float TexWidthBias = 0.5f;
    float TexHeightBias = 0.5f;
    float CellRightBias = 0.5f;
    float CellBottomBias = 0.5f;
    /// The texture rectangle of a Width x Height cell whose pixels start at Origin, in a texture
    /// of TextureWidth x TextureHeight: pixel positions over the texture's size less
    /// TexWidthBias / TexHeightBias, the right and bottom edges CellRightBias / CellBottomBias
    /// further out. So neighbouring cells overlap slightly, and a cell drawn at its own size
    /// samples each of its texels once.
    TTexRect CellTexRect(TCellOrigin Origin, int32_t Width, int32_t Height, int32_t TextureWidth,
                         int32_t TextureHeight) const;

    /// The device-init pass: binds the renderer and builds every item's texture.
    void InitDevice();
    /// The device-uninit pass: drops the device links (textures stay unless asked).
    void ReleaseDevice(bool ReleaseTextures);

    // Textures first, so that fonts drawing from the list's cells find them.
    TWalk DeviceInitWalk() const override { return wkFirst; }
    void ScreenDeviceInit() override { InitDevice(); }
    TWalk DeviceUninitWalk() const override { return wkSecond; }
    void ScreenDeviceUninit() override { ReleaseDevice(false); }
};
