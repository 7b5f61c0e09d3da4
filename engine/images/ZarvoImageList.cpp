/*
 * Turns each item's picture into a texture and draws cells of it as textured quads. InitDevice
 * binds the list's one renderer to the screen, then BuildTexture gives each item its device,
 * renderer and texture; until an item has that renderer link, DrawQuad returns at once.
 * ReleaseDevice cuts the links again but can leave the textures in place, so the next InitDevice
 * only has to link them up. Picture size, tile size and texture size together decide the cell
 * counts and texture coordinates, so the picture size has to be known before the other values mean
 * anything.
 */
#include "images/ZarvoImageList.h"

#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

#include <filesystem>

using namespace vcl;
using namespace d3d8;

// ---- TImageListItem ------------------------------------------------------------------------

const TClassInfo& TImageListItem::StaticClass() {
    // PictureWidth and PictureHeight are not published, so an item filled through these properties
    // has no usable cell counts until BuildTexture measures its picture.
    static const TClassInfo info =
        ClassBuilder<TImageListItem, TCollectionItem>("TImageListItem")
            .Prop("Name", &TImageListItem::Name)
            .Object("Picture", &TImageListItem::Picture)
            .Prop("TileHeight", &TImageListItem::TileHeight, &TImageListItem::SetTileHeight)
            .Prop("TileWidth", &TImageListItem::TileWidth, &TImageListItem::SetTileWidth)
            .Prop("TransparentColor", &TImageListItem::TransparentColor,
                  &TImageListItem::SetTransparentColor)
            .Prop("Transparent", &TImageListItem::Transparent)
            .Prop("Filepath", &TImageListItem::Filepath)
            .Build();
    return info;
}

TImageListItem::TImageListItem(TCollection* Collection) : TCollectionItem(Collection) {
    Picture = new TPicture;
    SetTileWidth(1);
    SetTileHeight(1);
}

TImageListItem::~TImageListItem() {
    Texture = nullptr;
    Device = nullptr;
    Renderer = nullptr;
    delete Picture;
}

TZarvoImageList* TImageListItem::ImageList() const {
    return Collection() ? dynamic_cast<TZarvoImageList*>(Collection()->Owner()) : nullptr;
}

// Whole cells only: a picture 100 wide with tiles of 32 gives 3 columns, and the last 4 pixels
// belong to no cell. PictureWidth must be set first, since the count is not updated when it
// changes later.
void TImageListItem::SetTileWidth(int32_t Value) {
    TileWidth = Value;
    if (Value == 0) TileWidth = PictureWidth;
    // A tile size of 0 on an empty picture (or a negative one) makes no cells.
    CellColumns = TileWidth > 0 ? PictureWidth / TileWidth : 0;
}

void TImageListItem::SetTileHeight(int32_t Value) {
    TileHeight = Value;
    if (Value == 0) TileHeight = PictureHeight;
    CellRows = TileHeight > 0 ? PictureHeight / TileHeight : 0;
}

void TImageListItem::SetPicture(TPicture* Value) {
    Picture->Assign(Value);
    // Without a graphic the old sizes stay. With one, the picture size is stored before the tile
    // setters run, because they divide by it.
    if (Picture->Graphic()) {
        PictureWidth = Picture->Width();
        PictureHeight = Picture->Height();
        SetTileWidth(Picture->Width());
        SetTileHeight(Picture->Height());
        GetTextureWidth();
    }
}

// Estimates both dimensions together by doubling from 2 until the picture fits: 100 x 30 gives 128
// x 32. A width of 2 or more, whether estimated or read from the built texture, is returned
// unchanged.
int32_t TImageListItem::GetTextureWidth() {
    if (TextureWidth >= 2) return TextureWidth;
    TextureWidth = 2;
    TextureHeight = 2;
    while (TextureWidth < PictureWidth) TextureWidth *= 2;
    while (TextureHeight < PictureHeight) TextureHeight *= 2;
    return TextureWidth;
}

int32_t TImageListItem::GetTextureHeight() {
    if (TextureHeight >= 2) return TextureHeight;
    TextureWidth = 2;
    TextureHeight = 2;
    while (TextureWidth < PictureWidth) TextureWidth *= 2;
    while (TextureHeight < PictureHeight) TextureHeight *= 2;
    return TextureHeight;
}

std::string TImageListItem::ResolvePath(const std::string& Filepath) {
    if (Filepath.empty()) return Filepath;
    // A leading slash, a colon (drive letter) or a double backslash (network path) marks a full
    // path, which is returned untouched.
    if (Filepath.front() == '/' || Filepath.find(':') != std::string::npos ||
        Filepath.find("\\\\") != std::string::npos)
        return Filepath;
    // A single leading backslash still counts as relative: "\gfx\a.bmp" becomes "gfx/a.bmp" under
    // the program's folder.
    std::string rel = Filepath;
    for (char& c : rel)
        if (c == '\\') c = '/';
    while (!rel.empty() && rel.front() == '/') rel.erase(rel.begin());
    const std::string folder = ExtractFilePath(Application->ExeName());
    // Changes the current directory of the whole process, not just of this lookup, and raises if
    // the folder cannot be entered.
    if (!SetCurrentDir(folder)) throw EInOutError("I/O error: cannot change to " + folder);
    return std::filesystem::path(folder + rel).lexically_normal().string();
}

void TImageListItem::BuildTexture() {
    // Blanks and control characters around the stored path are dropped for good.
    Filepath = Trim(Filepath);
    // When the file is not there, the picture already held by the item is used instead.
    if (!Filepath.empty()) {
        const std::string path = ResolvePath(Filepath);
        if (FileExists(path)) Picture->LoadFromFile(path);
    }
    TGraphic* graphic = Picture->Graphic();
    // With nothing to build from, the links are left as they are, so an item released before stays
    // undrawn.
    if (!graphic || graphic->Empty()) return;
    TZarvoImageList* list = ImageList();
    Device = (list && list->ZarvoScreen) ? list->ZarvoScreen->Device() : nullptr;
    Renderer = list ? list->Renderer : nullptr;

    TMemoryStream stream;
    graphic->SaveToStream(stream);
    if (TileHeight < 1) TileHeight = graphic->Height();
    if (TileWidth < 1) TileWidth = graphic->Width();
    bool built = true;
    // A texture kept by ReleaseDevice(false) is used again. It lies in the managed pool, which
    // Direct3D restores after a reset, so only the links above need renewing.
    if (!Texture) {
        // The key is matched with its alpha, so the top byte is forced opaque: fuchsia gives
        // 0xFFFF00FF. A key of 0 switches colour keying off.
        const D3DCOLOR key =
            Transparent ? (ColorAlphaToARGB(TransparentColor, 0) | 0xFF000000u) : 0;
        // One mip level and no filtering: the picture is not stretched to the texture's size but
        // lies at its own size in the top-left corner, which the texture coordinates in DrawQuad
        // count on.
        const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
            Device.Get(), stream.Memory(), static_cast<UINT>(stream.Size()), 0, 0, 1, 0,
            Transparent ? D3DFMT_A1R5G5B5 : D3DFMT_R3G3B2, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
            D3DX_FILTER_NONE, key, nullptr, nullptr, Texture.ReleaseAndGetAddressOf());
        if (FAILED(hr) || !Texture) {
            Texture = nullptr;
            win::MessageBoxA(nullptr, "Error creating texture " + Name, "Error",
                             win::MB_OK | win::MB_ICONERROR);
            // Terminate only asks the message loop to end, so this method runs on; the flag keeps
            // the null texture from being read below.
            Application->Terminate();
            built = false;
        }
    }
    if (built) {
        D3DSURFACE_DESC desc{};
        Texture->GetLevelDesc(0, &desc);
        // The real size replaces the estimate. The minimum of 2 keeps GetTextureWidth and
        // GetTextureHeight from estimating again.
        TextureWidth = std::max<int32_t>(2, static_cast<int32_t>(desc.Width));
        TextureHeight = std::max<int32_t>(2, static_cast<int32_t>(desc.Height));
        PictureHeight = graphic->Height() != 0 ? graphic->Height() : 1;
        PictureWidth = graphic->Width() != 0 ? graphic->Width() : 1;
        // Counted again because the picture may only now have been read from its file; tile sizes
        // set before that were divided into a width and height of 0.
        CellRows = TileHeight > 0 ? PictureHeight / TileHeight : 0;
        CellColumns = TileWidth > 0 ? PictureWidth / TileWidth : 0;
    }
    // The decoded file is not kept: the next build reads it again.
    if (!Filepath.empty()) Picture->Assign(nullptr);
}

void TImageListItem::ReleaseDevice(bool ReleaseTexture) {
    if (ReleaseTexture) Texture = nullptr;
    Renderer = nullptr;
    Device = nullptr;
}

void TImageListItem::Draw(int32_t X, int32_t Y, float Angle, float PivotX, float PivotY,
                          float ScaleX, float ScaleY, uint32_t C0, uint32_t C1, uint32_t C2,
                          uint32_t C3, bool MirrorY, bool MirrorX, int32_t Cell,
                          int32_t BlendMode) {
    // Corners run clockwise from the top left, the order DrawQuad expects.
    DrawQuad(X, Y, X + TileWidth, Y, X + TileWidth, Y + TileHeight, X, Y + TileHeight, Angle,
             PivotX, PivotY, ScaleX, ScaleY, C0, C1, C2, C3, MirrorY, MirrorX, Cell, BlendMode);
}

// Fills a quad with corners, colours and texture rectangle, loads it into the shared renderer,
// then turns, scales and draws it. Without a renderer link nothing happens, not even the blend
// mode change.
void TImageListItem::DrawQuad(int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, int32_t X2,
                              int32_t Y2, int32_t X3, int32_t Y3, float Angle, float PivotX,
                              float PivotY, float ScaleX, float ScaleY, uint32_t C0, uint32_t C1,
                              uint32_t C2, uint32_t C3, bool MirrorY, bool MirrorX, int32_t Cell,
                              int32_t BlendMode) {
    TZarvoRenderer* r = Renderer;
    if (!r) return;
    // A scale of 0 counts as 1, so it cannot be used to hide a sprite.
    if (ScaleY == 0) ScaleY = 1;
    if (ScaleX == 0) ScaleX = 1;
    const auto f = [](int32_t v) { return static_cast<float>(v); };
    TQuad quad;
    quad.Corners[0] = {f(X0), f(Y0)};
    quad.Corners[1] = {f(X1), f(Y1)};
    quad.Corners[2] = {f(X2), f(Y2)};
    quad.Corners[3] = {f(X3), f(Y3)};
    quad.Colors[0] = C0;
    quad.Colors[1] = C1;
    quad.Colors[2] = C2;
    quad.Colors[3] = C3;
    quad.MirrorX = MirrorX;
    quad.MirrorY = MirrorY;
    quad.BlendMode = BlendMode;
    // The pivot is a fraction of what is drawn: the cell, or the whole picture.
    int32_t width = PictureWidth, height = PictureHeight;
    if (Cell != -1) {
        const TZarvoImageList* list = ImageList();
        const int32_t count = CellRows * CellColumns;
        // An item without cells (a tile larger than its picture) draws nothing.
        if (count <= 0 || !list) {
            // The blend mode is still set, so what is drawn next finds the same mode as after a
            // visible cell.
            if (r->Screen) r->Screen->SetBlendMode(BlendMode);
            return;
        }
        // Numbers past the end show the last cell: with 12 cells, 15 draws cell 11.
        if (Cell >= count) Cell = count - 1;
        quad.Placement = qpCell;
        // With 4 columns of 32 x 32 tiles, cell 5 is column 1 of row 1, so its origin is (32, 32).
        quad.SetTexRect(list->CellTexRect(CellOrigin(Cell, CellColumns, TileWidth, TileHeight),
                                          TileWidth, TileHeight, TextureWidth, TextureHeight));
        width = TileWidth;
        height = TileHeight;
    } else {
        // Stops at the picture's edge and leaves out the padding: 100 pixels in a texture 128 wide
        // end at 0.78125.
        quad.SetTexRect(
            {0, 0, f(PictureWidth) / f(TextureWidth), f(PictureHeight) / f(TextureHeight)});
    }
    // Load comes first, as ScaleRotate and Draw are handed no quad of their own.
    r->Load(quad);
    if (Device) Device->SetTexture(0, Texture.Get());
    // The pivot is measured from the first corner by cell or picture size, whatever the other
    // corners are: X0 100, width 32 and PivotX 0.5 turn about x = 116.
    r->ScaleRotate(f(X0) + f(width) * PivotX, f(Y0) + f(height) * PivotY, Angle, ScaleX, ScaleY);
    r->Draw();
}

// ---- TImageListCollection ------------------------------------------------------------------

const TClassInfo& TImageListCollection::StaticClass() {
    static const TClassInfo info =
        ClassBuilder<TImageListCollection, TCollection>("TImageListCollection").Build();
    return info;
}

// The factory makes every added item a TImageListItem, which the static casts in Items and Add
// rely on.
TImageListCollection::TImageListCollection(TZarvoImageList* Owner)
    : TCollection(Owner, TImageListItem::StaticClass(),
                  [](TCollection* c) { return new TImageListItem(c); }) {}

TImageListItem* TImageListCollection::Find(const std::string& Name) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Name == Name) return Items(i);
    return nullptr;
}

// ---- TZarvoImageList -----------------------------------------------------------------------

const TClassInfo& TZarvoImageList::StaticClass() {
    static const TClassInfo info =
        ClassBuilder<TZarvoImageList, TComponent>("TZarvoImageList")
            .Object("ImageList", &TZarvoImageList::ImageList)
            // A field of the base: its type is named, as deduction does not look through bases.
            .Prop<TZarvoScreen*>("ZarvoScreen", &TZarvoImageList::ZarvoScreen,
                                 &TZarvoImageList::SetZarvoScreen)
            .Build();
    return info;
}
VCL_REGISTER_CLASS(TZarvoImageList)

TZarvoImageList::TZarvoImageList(TComponent* AOwner) : TScreenComponent(AOwner) {
    ImageList = new TImageListCollection(this);
    Renderer = new TZarvoRenderer;
}

TZarvoImageList::~TZarvoImageList() {
    // Items hold plain pointers to the renderer, so they are freed before it.
    delete ImageList;
    delete Renderer;
}

void TZarvoImageList::SetImageList(TImageListCollection* Value) {
    // Items define no copy of their own: the list takes the given items' stored properties.
    if (!Value || Value == ImageList) return;
    // Clearing is why the list itself was turned away above: its items would be gone before they
    // were copied.
    ImageList->Clear();
    for (int i = 0; i < Value->Count(); ++i) {
        TImageListItem* src = Value->Items(i);
        TImageListItem* dst = ImageList->Add();
        dst->Name = src->Name;
        dst->Picture->Assign(src->Picture);
        // Sizes go before the tile setters, which compute the cell counts from them. Textures and
        // device links are not copied; the new items get theirs at the next InitDevice.
        dst->PictureWidth = src->PictureWidth;
        dst->PictureHeight = src->PictureHeight;
        dst->SetTileWidth(src->TileWidth);
        dst->SetTileHeight(src->TileHeight);
        dst->TransparentColor = src->TransparentColor;
        dst->Transparent = src->Transparent;
        dst->Filepath = src->Filepath;
    }
}

TTexRect TZarvoImageList::CellTexRect(TCellOrigin Origin, int32_t Width, int32_t Height,
                                      int32_t TextureWidth, int32_t TextureHeight) const {
    // With the default biases, a cell 32 wide starting at pixel 32 of a texture 128 wide spans 32
    // / 127.5 = 0.251 to 64.5 / 127.5 = 0.506.
    const float su = 1.0f / (static_cast<float>(TextureWidth) - TexWidthBias);
    const float sv = 1.0f / (static_cast<float>(TextureHeight) - TexHeightBias);
    const auto left = static_cast<int32_t>(Origin.Left);
    const auto top = static_cast<int32_t>(Origin.Top);
    return {static_cast<float>(left) * su, static_cast<float>(top) * sv,
            (static_cast<float>(Width + left) + CellRightBias) * su,
            (static_cast<float>(Height + top) + CellBottomBias) * sv};
}

void TZarvoImageList::InitDevice() {
    if (!ZarvoScreen) return;
    // The renderer needs its screen before DeviceInit. If the screen has no device yet, the
    // renderer stays bound but no texture is built.
    Renderer->Screen = ZarvoScreen;
    Renderer->DeviceInit();
    if (!ZarvoScreen->Device()) return;
    for (int i = 0; i < ImageList->Count(); ++i) ImageList->Items(i)->BuildTexture();
}

void TZarvoImageList::ReleaseDevice(bool ReleaseTextures) {
    if (Renderer) Renderer->DeviceUninit();
    for (int i = 0; i < ImageList->Count(); ++i)
        ImageList->Items(i)->ReleaseDevice(ReleaseTextures);
}
