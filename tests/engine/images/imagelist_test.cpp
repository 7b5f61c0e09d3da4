/*
 * Checks the image list against a live screen in reference render mode, from item lookup, path and
 * tile-size handling through texture building to the coordinates and pixels of a draw. The fixture
 * builds a form with a screen and a list but does not initialise the screen, so a test can fill in
 * items first and then let screen->Initialize() build their textures. Source pictures are
 * generated from SheetPixel and written as bitmaps to a temporary directory. Draw results are
 * judged by the renderer's vertex and texture coordinate arrays or by reading the back buffer, and
 * build failures by the recorded message boxes.
 */
#include "images/ZarvoImageList.h"

#include "d3d8/D3D8Extras.h"

#include "support/Image.h"
#include "support/Support.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>

using namespace vcl;
using namespace d3d8;

namespace {

// Writes a 24-bit Windows bitmap whose pixel (x, y) is f(x, y) as 0xRRGGBB.
template <class F> void WriteBmp(const std::string& path, int w, int h, F f) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_BGR24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are stepped by pitch and not by w * 3, because SDL may pad the end of a row.
            auto* p = static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 3;
            const uint32_t c = f(x, y);
            // BGR24 keeps blue at the lowest address, so 0xC03030 is stored as the bytes 30, 30,
            // C0.
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
        }
    SDL_SaveBMP(s, path.c_str());
    SDL_FreeSurface(s);
}

std::string TempDir() {
    const auto dir = std::filesystem::temp_directory_path() / "zarvo-imagelist-test";
    std::filesystem::create_directories(dir);
    return dir.string();
}

// A sheet of 4 x 2 cells of 16 x 16: each cell a different colour with a white arrow pointing
// right in its top half, on a lime border, so mirrors and rotations show.
uint32_t SheetPixel(int x, int y) {
    // Cells are numbered row by row: x = 20, y = 17 gives 1 * 4 + 1 = 5. The colour table has
    // eight entries, so x must stay below 64 and y below 32.
    const int cell = (y / 16) * 4 + x / 16;
    const int cx = x % 16, cy = y % 16;
    // Only the top row and left column of a cell are lime. It is the same colour as clLime, so a
    // keyed item loses exactly these pixels.
    if (cx == 0 || cy == 0) return 0x00FF00;
    // The white run grows by three pixels per row, from column 3 alone in row 3 to columns 3 to 12
    // in row 6. The shape has no symmetry, so a wrong mirror cannot pass unnoticed.
    if (cy >= 3 && cy <= 6 && cx >= 3 && cx <= 3 + (cy - 3) * 3) return 0xFFFFFF;
    static const uint32_t colours[8] = {0xC03030, 0x30C030, 0x3030C0, 0xC0C030,
                                        0xC030C0, 0x30C0C0, 0x806040, 0x404040};
    return colours[cell];
}

// The form owns the screen and the list, so TearDown deletes just the form. The screen is created
// before the list because the list picks up its screen link on insertion.
class ImageListTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Reset();
        form = new TForm(nullptr);
        screen = Create<TZarvoScreen>(form);
        screen->RenderMode = rmReference;
        screen->Width = 160;
        screen->Height = 120;
        list = Create<TZarvoImageList>(form);
    }
    void TearDown() override {
        delete form;
        Application->Reset();
        SetCurrentDir(savedDir);
    }
    TImageListItem* ItemFromFile(const std::string& name, int w, int h, bool transparent) {
        const std::string path = TempDir() + "/" + name + ".bmp";
        WriteBmp(path, w, h, SheetPixel);
        TImageListItem* item = list->ImageList->Add();
        item->Name = name;
        item->Picture->LoadFromFile(path);
        // The picture size has to be set before the tile setters, which work out the cell counts
        // from it at the time they are called.
        item->PictureWidth = w;
        item->PictureHeight = h;
        item->SetTileWidth(16);
        item->SetTileHeight(16);
        item->Transparent = transparent;
        item->TransparentColor = clLime;
        return item;
    }
    zt::Image Frame() {
        zt::Image img;
        // A non-fatal EXPECT is used because gtest's ASSERT macros need a function that returns
        // void.
        EXPECT_EQ(ReadBackBuffer(screen->Device(), img.argb, img.width, img.height), 0);
        return img;
    }

    // Initialised when the fixture is constructed, so it holds the directory from before SetUp
    // runs.
    std::string savedDir = GetCurrentDir();
    zt::PlatformRecorder recorder;
    TForm* form = nullptr;
    TZarvoScreen* screen = nullptr;
    TZarvoImageList* list = nullptr;
};

TEST_F(ImageListTest, NewItemsFindAndLinks) {
    EXPECT_EQ(list->ZarvoScreen, screen); // linked on insertion
    EXPECT_EQ(list->ImageList->Find("x"), nullptr);
    TImageListItem* a = list->ImageList->Add();
    EXPECT_EQ(a->TileWidth, 1);
    EXPECT_EQ(a->TileHeight, 1);
    EXPECT_EQ(a->CellColumns, 0);
    EXPECT_FALSE(a->Transparent);
    EXPECT_EQ(a->GetDisplayName(), "");
    a->Name = "Tile";
    TImageListItem* b = list->ImageList->Add();
    b->Name = "tile";
    TImageListItem* c = list->ImageList->Add();
    c->Name = "tile";
    // Names compare by case, and of the two items called "tile" the earlier one is found.
    EXPECT_EQ(list->ImageList->Find("tile"), b);
    EXPECT_EQ(list->ImageList->Find("Tile"), a);
    EXPECT_EQ(list->ImageList->Find(" tile"), nullptr);
    EXPECT_THROW(list->ImageList->Items(3), EComponentError);

    // A second screen does not replace the first; removing the screen clears the link.
    auto* second = Create<TZarvoScreen>(form);
    EXPECT_EQ(list->ZarvoScreen, screen);
    delete screen;
    // The fixture pointer moves to the surviving screen so that it does not dangle. The list does
    // not adopt that screen by itself.
    screen = second;
    EXPECT_EQ(list->ZarvoScreen, nullptr);
}

TEST_F(ImageListTest, TileSettersAndTextureEstimates) {
    TImageListItem* i = list->ImageList->Add();
    i->SetTileWidth(160); // before the picture size: no columns
    EXPECT_EQ(i->CellColumns, 0);
    i->PictureWidth = 800;
    i->PictureHeight = 480;
    // Columns are the picture width divided by the tile width, rounded down: 800 / 300 gives 2. A
    // tile of 0 takes the whole picture width, while a negative one is stored as it is and gives
    // no columns.
    struct {
        int tile;
        int width, columns;
    } widths[] = {{160, 160, 5}, {300, 300, 2}, {0, 800, 1}, {-5, -5, 0}};
    for (auto w : widths) {
        i->SetTileWidth(w.tile);
        EXPECT_EQ(i->TileWidth, w.width) << w.tile;
        EXPECT_EQ(i->CellColumns, w.columns) << w.tile;
    }
    i->SetTileHeight(80);
    EXPECT_EQ(i->CellRows, 6);
    // Texture sizes round up to a power of two, 800 to 1024 and 480 to 512. The one call fills in
    // both dimensions, so the height can be read from its field next.
    EXPECT_EQ(i->GetTextureWidth(), 1024);
    EXPECT_EQ(i->TextureHeight, 512);
    i->PictureWidth = 31; // stored after the first call
    EXPECT_EQ(i->GetTextureWidth(), 1024);

    struct {
        int w, h, tw, th;
    } sizes[] = {{31, 26, 32, 32}, {0, 0, 2, 2}, {800, 480, 1024, 512}};
    // A fresh item is needed for each size because the first estimate is kept. An empty picture
    // still gets 2 x 2.
    for (auto s : sizes) {
        TImageListItem* j = list->ImageList->Add();
        j->PictureWidth = s.w;
        j->PictureHeight = s.h;
        EXPECT_EQ(j->GetTextureHeight(), s.th);
        EXPECT_EQ(j->TextureWidth, s.tw);
    }
    // A tile of 0 on an empty picture makes no cells instead of dividing by zero.
    TImageListItem* empty = list->ImageList->Add();
    empty->SetTileWidth(0);
    empty->SetTileHeight(0);
    EXPECT_EQ(empty->CellColumns, 0);
    EXPECT_EQ(empty->CellRows, 0);
}

TEST_F(ImageListTest, PathsAndTheCurrentDirectory) {
    const std::string exeDir = ExtractFilePath(Application->ExeName());
    // Relative names, including one with a single leading backslash, are joined to the program's
    // directory with forward slashes. Drive, share and slash-rooted paths come back unchanged.
    const struct {
        const char* stored;
        std::string resolved;
    } cases[] = {
        {"floor.bmp", exeDir + "floor.bmp"},
        {"img\\a.bmp", exeDir + "img/a.bmp"},
        {"\\img\\a.bmp", exeDir + "img/a.bmp"},
        {"C:\\img\\a.bmp", "C:\\img\\a.bmp"},
        {"\\\\server\\share\\a.bmp", "\\\\server\\share\\a.bmp"},
        {"/opt/pictures/a.png", "/opt/pictures/a.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TImageListItem::ResolvePath(c.stored), c.resolved) << c.stored;
    EXPECT_EQ(GetCurrentDir() + "/", exeDir);
}

TEST_F(ImageListTest, BuildFromFilepathDropsThePictureAndKeepsTheSizes) {
    const std::string path = TempDir() + "/sheet.bmp";
    WriteBmp(path, 64, 32, SheetPixel);
    TImageListItem* item = list->ImageList->Add();
    item->Name = "sheet";
    // The padding is there to be trimmed: after the build the stored Filepath equals the bare
    // path.
    item->Filepath = "  " + path + " \t";
    item->SetTileWidth(0);
    item->SetTileHeight(-1);
    TImageListItem* missing = list->ImageList->Add();
    missing->Filepath = "no-such-file.bmp";
    screen->Initialize();
    EXPECT_EQ(item->Filepath, path);
    ASSERT_TRUE(item->Texture);
    // The loaded picture is released once the texture exists, so later cell arithmetic relies on
    // the sizes copied into the item.
    EXPECT_EQ(item->Picture->Graphic(), nullptr);
    EXPECT_EQ(item->PictureWidth, 64);
    EXPECT_EQ(item->PictureHeight, 32);
    EXPECT_EQ(item->TileWidth, 64); // tile sizes below 1 become the picture's
    EXPECT_EQ(item->TileHeight, 32);
    EXPECT_EQ(item->CellColumns, 1);
    EXPECT_EQ(item->TextureWidth, 64);
    EXPECT_EQ(item->Renderer, list->Renderer);
    // A missing file is ignored silently: no texture, no links, no message.
    EXPECT_FALSE(missing->Texture);
    EXPECT_EQ(missing->Renderer, nullptr);
    EXPECT_TRUE(recorder.boxes.empty());
}

TEST_F(ImageListTest, ColourKeyAndLateChanges) {
    TImageListItem* item = ItemFromFile("keyed", 64, 32, true);
    screen->Initialize();
    ASSERT_TRUE(item->Texture);
    D3DSURFACE_DESC desc{};
    item->Texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A1R5G5B5);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(item->Texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), 0);
    const auto* row0 = static_cast<const uint16_t*>(locked.pBits);
    // Pitch counts bytes, so the step to row 5 is made on a byte pointer before the cast to 16-bit
    // texels.
    const auto* row5 = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                         5 * locked.Pitch);
    EXPECT_EQ(row0[0], 0);           // lime border: transparent black
    // Column 21 is column 5 of the second cell, inside the arrow, which spans columns 3 to 9 in
    // this row.
    EXPECT_EQ(row5[16 + 5], 0xFFFF); // white arrow: opaque white
    item->Texture->UnlockRect(0);

    // Changing the key afterwards does not touch the texture, also across an init pass.
    IDirect3DTexture8* before = item->Texture.Get();
    item->Transparent = false;
    item->TransparentColor = clRed;
    // Releasing drops the renderer link but keeps the texture. The next init pass restores the
    // link and, as the unchanged pointer shows, does not build again.
    list->ReleaseDevice(false);
    EXPECT_EQ(item->Renderer, nullptr);
    list->InitDevice();
    EXPECT_EQ(item->Texture.Get(), before);
    EXPECT_EQ(item->Renderer, list->Renderer);

    // An item added while the device exists waits for the next init pass.
    TImageListItem* late = ItemFromFile("late", 32, 16, false);
    EXPECT_FALSE(late->Texture);
    list->InitDevice();
    ASSERT_TRUE(late->Texture);
    late->Texture->GetLevelDesc(0, &desc);
    // Without a colour key the item gets a format with no alpha bits.
    EXPECT_EQ(desc.Format, D3DFMT_R3G3B2);
}

TEST_F(ImageListTest, TextureFailureShowsTheMessageAndAsksToTerminate) {
    TImageListItem* item = ItemFromFile("tile", 64, 32, true);
    // A limit of 16 makes the 64 x 32 texture fail. It is put back to 0 before the first
    // assertion, so an early exit cannot carry it into later tests.
    SetMaxTextureSizeForTests(16);
    screen->Initialize();
    SetMaxTextureSizeForTests(0);
    EXPECT_FALSE(item->Texture);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, "Error creating texture tile");
    EXPECT_EQ(recorder.boxes[0].caption, "Error");
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(item->Renderer, list->Renderer); // the links of the build stay
}

TEST_F(ImageListTest, CellAndWholePictureTextureCoordinates) {
    screen->Initialize();
    TImageListItem* item = list->ImageList->Add();
    // The item was added after Initialize, so no init pass has linked it. The link and sizes are
    // set by hand, and the coordinates can be checked without a texture.
    item->Renderer = list->Renderer;
    item->TextureWidth = 256;
    item->TextureHeight = 256;
    item->PictureWidth = 256;
    item->PictureHeight = 64;
    item->SetTileWidth(64);
    item->SetTileHeight(64);
    const auto draw = [&](int cell) {
        item->Draw(0, 0, 0, 0, 0, 1, 1, ~0u, ~0u, ~0u, ~0u, false, false, cell, -1);
        // This points into the renderer's own array, so the values must be read before the next
        // draw overwrites them.
        return list->Renderer->TexCoords;
    };
    const float* t = draw(0);
    EXPECT_FLOAT_EQ(t[0], 0.0f);
    // A cell's right edge is (right + 0.5) / (texture width - 0.5). Cell 1 therefore runs from 64
    // / 255.5 to 128.5 / 255.5.
    EXPECT_FLOAT_EQ(t[2], 64.5f / 255.5f);
    EXPECT_NEAR(t[2], 0.252446f, 1e-6);
    t = draw(1);
    EXPECT_NEAR(t[0], 0.250489f, 1e-6);
    EXPECT_NEAR(t[2], 0.502935f, 1e-6);
    t = draw(9); // beyond the count: the last cell
    // Four columns by one row make four cells, so 9 falls back to cell 3, which starts at 3 * 64 =
    // 192.
    EXPECT_FLOAT_EQ(t[0], 192.0f / 255.5f);

    item->PictureWidth = 31;
    item->PictureHeight = 26;
    item->TextureWidth = 32;
    item->TextureHeight = 32;
    t = draw(-1);
    // Cell -1 means the whole picture, with no half-texel shift: 31 / 32 and 26 / 32.
    EXPECT_FLOAT_EQ(t[2], 0.96875f);
    EXPECT_FLOAT_EQ(t[5], 0.8125f);

    // An item without cells draws nothing.
    item->SetTileWidth(100);
    // A tile of 100 on a width of 31 leaves no columns. The marker is a value no real coordinate
    // has, so its survival shows that Draw stopped before filling the array.
    list->Renderer->TexCoords[0] = -7;
    draw(0);
    EXPECT_EQ(list->Renderer->TexCoords[0], -7);
}

TEST_F(ImageListTest, ScaleZeroIsOneAndBlendModeMinusOneKeepsTheScreens) {
    screen->Initialize();
    TImageListItem* item = list->ImageList->Add();
    item->Renderer = list->Renderer;
    item->PictureWidth = item->PictureHeight = 16;
    item->TextureWidth = item->TextureHeight = 16;
    item->SetTileWidth(16);
    item->SetTileHeight(16);
    screen->SetBlendMode(3);
    item->Draw(10, 20, 0, 0, 0, 0, 0, ~0u, ~0u, ~0u, ~0u, false, false, 0, -1);
    EXPECT_EQ(screen->BlendMode(), 3);
    // Scale 0 drawn as 1: the quad keeps its size (screen transform is neutral).
    EXPECT_FLOAT_EQ(list->Renderer->Vertices[0].X, 9.5f);
    EXPECT_FLOAT_EQ(list->Renderer->Vertices[2].X, 26.0f);
    item->Draw(10, 20, 0, 0, 0, 1, 1, ~0u, ~0u, ~0u, ~0u, false, false, 0, 2);
    EXPECT_EQ(screen->BlendMode(), 2);
}

// A sprite sheet drawn cell by cell with each mirror, a rotation about a cell's centre, a skewed
// quad and the whole keyed picture over a coloured background.
TEST_F(ImageListTest, DrawnCellsMatchTheGolden) {
    TImageListItem* sheet = ItemFromFile("sheet", 64, 32, true);
    screen->Initialize();
    ASSERT_TRUE(sheet->Texture);
    screen->Clear(40, 60, 90, 255);
    screen->BeginScene();
    const uint32_t w = 0xFFFFFFFF;
    for (int cell = 0; cell < 8; ++cell) {
        // The two low bits of the cell number select the mirrors, so cells 0 to 3 cover the four
        // combinations and 4 to 7 repeat them.
        const bool my = cell & 1, mx = (cell >> 1) & 1;
        sheet->Draw(4 + cell * 19, 4, 0, 0, 0, 1, 1, w, w, w, w, my, mx, cell, 0);
    }
    sheet->Draw(20, 40, 90, 0.5f, 0.5f, 1, 1, w, w, w, w, false, false, 1, 0);
    sheet->Draw(50, 40, 30, 0.5f, 0.5f, 2, 1.5f, w, 0xFFFF0000, w, 0xFF0000FF, false, false, 2, 0);
    // The four corners run clockwise from the top left: (90,40), (140,50), (130,80), (80,70).
    sheet->DrawQuad(90, 40, 140, 50, 130, 80, 80, 70, 0, 0, 0, 1, 1, w, w, w, w, false, false, 3,
                    0);
    sheet->Draw(10, 80, 0, 0, 0, 1, 1, 0x80FFFFFF, w, w, w, false, false, -1, 0);
    // Cell 42 is past the eight cells and is drawn as the last one, here with blend mode 1.
    sheet->Draw(90, 85, 0, 0, 0, 1, 1, w, w, w, w, false, false, 42, 1);
    screen->EndScene();
    EXPECT_TRUE(zt::MatchesGolden(Frame(), std::string(ZARVO_GOLDEN_DIR) + "/images/cells.png"));
}

TEST_F(ImageListTest, StoredSettingsWriteTheCollection) {
    // The components need names because the link to the screen is stored as the screen's name.
    form->SetName("F");
    screen->SetName("S");
    list->SetName("L");
    TImageListItem* item = list->ImageList->Add();
    item->Name = "tile";
    item->Filepath = "tile\\floor.bmp";
    item->SetTileWidth(160);
    TMemoryStream out;
    WriteComponent(out, *form);
    const std::string text = ObjectBinaryToText(out.Bytes());
    // The line breaks and indentation are part of the match, so it also pins the nesting and Name
    // as the item's first property.
    EXPECT_NE(text.find("ImageList = <\n      item\n        Name = 'tile'"), std::string::npos)
        << text;
    EXPECT_NE(text.find("ZarvoScreen = S"), std::string::npos) << text;
}

} // namespace
