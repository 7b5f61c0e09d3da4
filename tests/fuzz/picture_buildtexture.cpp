// Picture files through an image list's texture build: the input becomes a .bmp or .png file that
// an item names in Filepath; the list's device-init pass loads it and makes the texture on a
// reference-device screen, and cells of it are drawn. A file the build refuses goes through
// TPicture::LoadFromFile too.
//
// Input: four control bytes, then the file.
//   byte 0: bit 0 .png (else .bmp), bit 1 Transparent, bit 2 blanks around the stored path,
//           bits 3-4 tile sizes (bytes 1 and 2, 0, negative, 1), bits 5-7 the colour key
//   bytes 1, 2: tile width and height; byte 3: the cell drawn, the mirrors and the blend mode.
//
// A broken file gives EInvalidGraphic (or a stream error) from the build, a picture too large for
// the device the message box and no texture; nothing else may escape or crash.
#include "FuzzSupport.h"

#include "display/ZarvoScreen.h"
#include "images/ZarvoImageList.h"
#include "vcl/Forms.h"
#include "vcl/Pictures.h"

#include "d3d8/D3D8Extras.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace vcl;

namespace {

const TColor kKeys[8] = {clBlack, clWhite, clFuchsia, clLime, clRed, clBlue, clGray, clYellow};

struct Scene {
    TForm* form = nullptr;
    TZarvoScreen* screen = nullptr;
    TZarvoImageList* list = nullptr;
};

// A folder of this process for the picture file, removed at exit.
struct TempFolder {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("zarvo-fuzz-buildtexture-" + std::to_string(getpid())))
                           .string();
    TempFolder() { std::filesystem::create_directories(path); }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::string& Folder() {
    static const TempFolder folder;
    return folder.path;
}

Scene& TheScene() {
    static Scene scene = [] {
        fuzz::QuietPlatform();
        d3d8::SetMaxTextureSizeForTests(512);
        Application->Reset();
        Scene s;
        s.form = new TForm(nullptr);
        s.screen = Create<TZarvoScreen>(s.form);
        s.screen->RenderMode = rmReference;
        s.screen->FullScreen = false;
        s.screen->Width = 64;
        s.screen->Height = 64;
        s.list = Create<TZarvoImageList>(s.form);
        s.screen->Initialize();
        fuzz::Check(s.screen->Active(), "reference screen starts");
        return s;
    }();
    return scene;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Scene& s = TheScene();
    fuzz::Input in(data, size);
    const uint8_t flags = in.Byte();
    const uint8_t tileW = in.Byte(), tileH = in.Byte(), drawByte = in.Byte();
    const std::string path = Folder() + ((flags & 1) ? "/picture.png" : "/picture.bmp");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(in.Rest()), std::streamsize(in.RestSize()));
    }

    TImageListItem* item = s.list->ImageList->Add();
    item->Name = "fuzz";
    item->Filepath = (flags & 4) ? " \t" + path + "\r\n" : path;
    item->Transparent = (flags & 2) != 0;
    item->TransparentColor = kKeys[(flags >> 5) & 7];
    switch ((flags >> 3) & 3) {
    case 0:
        item->SetTileWidth(tileW);
        item->SetTileHeight(tileH);
        break;
    case 1:
        item->SetTileWidth(0);
        item->SetTileHeight(0);
        break;
    case 2:
        item->SetTileWidth(-int32_t(tileW) - 1);
        item->SetTileHeight(-int32_t(tileH) - 1);
        break;
    case 3:
        item->SetTileWidth(1);
        item->SetTileHeight(1);
        break;
    }

    bool loaded = true;
    try {
        s.list->InitDevice();
    } catch (const EInvalidGraphic&) {
        loaded = false;
    } catch (const EStreamError&) {
        loaded = false;
    }
    fuzz::Check(item->Filepath == path, "the stored path is trimmed");
    fuzz::Check(item->Picture->Graphic() == nullptr, "the decoded file is not kept");
    if (!loaded) fuzz::Check(!item->Texture, "no texture from a broken file");

    if (item->Texture) {
        d3d8::D3DSURFACE_DESC desc{};
        item->Texture->GetLevelDesc(0, &desc);
        fuzz::Check(desc.Format ==
                        (item->Transparent ? d3d8::D3DFMT_A1R5G5B5 : d3d8::D3DFMT_R3G3B2),
                    "texture format follows Transparent");
        fuzz::Check(item->PictureWidth >= 1 && item->PictureHeight >= 1 &&
                        item->TextureWidth >= item->PictureWidth &&
                        item->TextureHeight >= item->PictureHeight,
                    "texture holds the picture");
        fuzz::Check(item->TileWidth >= 1 && item->TileHeight >= 1, "tiles of at least one pixel");
        fuzz::Check(item->CellColumns == item->PictureWidth / item->TileWidth &&
                        item->CellRows == item->PictureHeight / item->TileHeight,
                    "cells are the whole tiles of the picture");

        // Draw: the whole picture (-1), a cell, or one past the last (drawn as the last).
        const int32_t cells = item->CellColumns * item->CellRows;
        const int32_t cell = int32_t(drawByte & 31) % (cells + 2) - 1;
        s.screen->Clear(0, 0, 0, 255);
        s.screen->BeginScene();
        item->Draw(int32_t(drawByte) - 128, 8, float(drawByte & 7) * 45.0f, 0.5f, 0.5f, 1.0f, 1.0f,
                   0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, (drawByte & 32) != 0,
                   (drawByte & 64) != 0, cell, drawByte >> 6);
        s.screen->EndScene();
    }
    s.list->ImageList->Clear();

    // The picture class on its own refuses what the build refused, and keeps its old content.
    // (A file the build loaded went through it already.)
    if (!loaded) {
        TPicture picture;
        try {
            picture.LoadFromFile(path);
            fuzz::Fail("the picture class loads a file the build refused");
        } catch (const EInvalidGraphic&) {
            fuzz::Check(picture.Graphic() == nullptr, "a failed load keeps the old content");
        }
    }
    return 0;
}
