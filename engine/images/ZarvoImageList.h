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

/// The top-left pixel of a cell in its picture.
struct TCellOrigin {
    int64_t Left; ///< Pixels from the picture's left edge.
    int64_t Top;  ///< Pixels from the picture's top edge.
};
/// The origin of cell `Cell` (0 or more) of a picture cut into `Columns` columns of cells
/// `Width` x `Height`, numbered row by row.
constexpr TCellOrigin CellOrigin(int64_t Cell, int32_t Columns, int32_t Width, int32_t Height) {
    return {Cell % Columns * Width, Cell / Columns * Height};
}

/// One named picture of an image list, cut into equal tile cells, and its texture.
///
/// Cells are TileWidth x TileHeight, numbered row by row from 0; the texture is built at each
/// device-init pass. Give the item its picture with SetPicture first and its tile size after: the
/// cell counts follow from the picture's size.
class TImageListItem : public vcl::TCollectionItem {
    VCL_CLASS(TImageListItem)
public:
    /// An empty item, tile size 1 x 1; made by TImageListCollection::Add.
    explicit TImageListItem(vcl::TCollection* Collection);
    /// Frees its picture and releases its texture.
    ~TImageListItem() override;

    int32_t CellRows = 0;    ///< Rows of cells: PictureHeight div TileHeight.
    int32_t CellColumns = 0; ///< Columns of cells: PictureWidth div TileWidth.
    std::string Name;        ///< What TImageListCollection::Find looks for.
    /// Link: the list's renderer, while a texture is built; sprites draw through it.
    TZarvoRenderer* Renderer = nullptr;
    d3d8::ComPtr<d3d8::IDirect3DDevice8> Device;   ///< The screen's device, while it is there.
    d3d8::ComPtr<d3d8::IDirect3DTexture8> Texture; ///< The built texture, or none.
    vcl::TPicture* Picture = nullptr;              ///< Owned: the picture the texture is made of.
    int32_t PictureHeight = 0; ///< The picture's height in pixels; set by SetPicture.
    int32_t PictureWidth = 0;  ///< The picture's width in pixels; set by SetPicture.
    int32_t TileHeight = 0;    ///< A cell's height; set through SetTileHeight.
    int32_t TileWidth = 0;     ///< A cell's width; set through SetTileWidth.
    int32_t TextureHeight = 0; ///< The texture's height: a power of two.
    int32_t TextureWidth = 0;  ///< The texture's width: a power of two.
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
    void SetTransparentColor(vcl::TColor Value) { TransparentColor = Value; } ///< Sets it.
    /// The texture's width: its real size once built, before that a power-of-two estimate.
    int32_t GetTextureWidth();
    int32_t GetTextureHeight(); ///< As GetTextureWidth, for the height.
    std::string GetDisplayName() const override { return Name; } ///< The item's Name.

    /// Makes the texture from the picture (or the file named by Filepath).
    ///
    /// Called by the list's device-init pass.
    void BuildTexture();
    /// Drops the device links; the texture too with ReleaseTexture.
    void ReleaseDevice(bool ReleaseTexture);

    /// Draws a cell (-1: the whole picture) as a quad of the tile size at (X, Y) in screen pixels.
    ///
    /// The quad is turned by Angle degrees and scaled about the pivot (fractions of the cell),
    /// with corner colours C0..C3 (top-left, top-right, bottom-right, bottom-left). BlendMode -1
    /// keeps the screen's mode. The texture must exist (Renderer set).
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

    /// The image list whose collection holds the item, or none.
    TZarvoImageList* ImageList() const;
};

/// The items of an image list.
class TImageListCollection : public vcl::TCollection {
    VCL_CLASS(TImageListCollection)
public:
    /// An empty collection of Owner's items.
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

/// The image list: named pictures that become the textures sprites and fonts draw from.
///
/// Add items before the screen's Initialize: their textures are built in the device-init pass,
/// and again after every device restore.
class TZarvoImageList : public TScreenComponent {
    VCL_CLASS(TZarvoImageList)
public:
    /// An empty list. Make it with vcl::Create on the screen's form.
    explicit TZarvoImageList(vcl::TComponent* AOwner);
    /// Frees its items, their textures and its renderer.
    ~TZarvoImageList() override;

    TImageListCollection* ImageList = nullptr; ///< Owned: the items (`ImageList->Add()`).
    /// Replaces the items by copies of Value's stored properties.
    void SetImageList(TImageListCollection* Value);

    TZarvoRenderer* Renderer = nullptr; ///< Owned: draws the items' cells.
    /// Taken off the texture's width when pixel positions become texture coordinates.
    float TexWidthBias = 0.5f;
    float TexHeightBias = 0.5f;  ///< Taken off the texture's height likewise.
    float CellRightBias = 0.5f;  ///< How far out the cells' right edges reach, in texels.
    float CellBottomBias = 0.5f; ///< How far out the cells' bottom edges reach, in texels.
    /// The texture rectangle of a Width x Height cell whose pixels start at Origin.
    ///
    /// In a texture of TextureWidth x TextureHeight: pixel positions over the texture's size less
    /// TexWidthBias / TexHeightBias, the right and bottom edges CellRightBias / CellBottomBias
    /// further out. So neighbouring cells overlap slightly, and a cell drawn at its own size
    /// samples each of its texels once.
    TTexRect CellTexRect(TCellOrigin Origin, int32_t Width, int32_t Height, int32_t TextureWidth,
                         int32_t TextureHeight) const;

    /// The device-init pass: binds the renderer and builds every item's texture.
    void InitDevice();
    /// The device-uninit pass: drops the device links (textures stay unless asked).
    void ReleaseDevice(bool ReleaseTextures);

    /// The first walk of the init pass: textures first, so that fonts drawing from the list's
    /// cells find them.
    TWalk DeviceInitWalk() const override { return wkFirst; }
    void ScreenDeviceInit() override { InitDevice(); }           ///< Runs InitDevice.
    TWalk DeviceUninitWalk() const override { return wkSecond; } ///< The second uninit walk.
    void ScreenDeviceUninit() override { ReleaseDevice(false); } ///< Keeps the textures.
};
