// Pictures nobody here made, and broken ones made here, through the texture build and through
// the picture loading the game uses: each is refused with the documented behaviour or loaded,
// never a crash.
#include "images/ZarvoImageList.h"

#include "support/Support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace vcl;
namespace fs = std::filesystem;

namespace {

void WriteAll(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// What happened to one file.
struct Outcome {
    bool loaded = false;   // the picture class took it
    bool texture = false;  // BuildTexture made a texture
    bool message = false;  // BuildTexture reported "Error creating texture ..."
    std::string loadError; // the picture class's error
};

class BadInputs : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Reset();
        form = new TForm(nullptr);
        screen = Create<TZarvoScreen>(form);
        screen->RenderMode = rmReference;
        screen->Width = 64;
        screen->Height = 64;
        screen->Initialize();
        list = Create<TZarvoImageList>(form);
        list->InitDevice();
    }
    void TearDown() override {
        delete form;
        Application->Reset();
        SetCurrentDir(savedDir);
    }
    Outcome Try(const fs::path& file) {
        Outcome o;
        TPicture picture;
        try {
            picture.LoadFromFile(file.string());
            o.loaded = picture.Graphic() != nullptr;
        } catch (const Exception& e) {
            o.loadError = e.what();
        }
        recorder.boxes.clear();
        TImageListItem* item = list->ImageList->Add();
        item->Name = file.filename().string();
        item->Filepath = file.string();
        item->Transparent = true;
        item->TransparentColor = clLime;
        try {
            item->BuildTexture();
        } catch (const Exception& e) {
            o.loadError = e.what();
        }
        o.texture = static_cast<bool>(item->Texture);
        o.message = !recorder.boxes.empty();
        if (o.message) {
            EXPECT_EQ(recorder.boxes[0].text, "Error creating texture " + item->Name);
        }
        // The item is still drawable or quietly not: a draw never crashes.
        item->Draw(0, 0, 0, 0, 0, 1, 1, ~0u, ~0u, ~0u, ~0u, false, false, 5, 0);
        delete item;
        return o;
    }
    std::string savedDir = GetCurrentDir();
    zt::PlatformRecorder recorder;
    TForm* form = nullptr;
    TZarvoScreen* screen = nullptr;
    TZarvoImageList* list = nullptr;
};

TEST_F(BadInputs, OutsideFilesAreLoadedOrRefusedCleanly) {
    const fs::path root = fs::path(ZARVO_SOURCE_DIR) / "tests" / "data";
    int refused = 0, loaded = 0;
    for (const char* dir : {"png/crashers", "bmp/b", "bmp/q"}) {
        for (const auto& entry : fs::directory_iterator(root / dir)) {
            const std::string ext = LowerCase(entry.path().extension().string());
            if (ext != ".png" && ext != ".bmp") continue;
            SCOPED_TRACE(entry.path().string());
            const Outcome o = Try(entry.path());
            // A picture the loader refuses never gets a texture; one it takes either gets one or
            // reports the texture failure.
            if (!o.loaded) {
                EXPECT_FALSE(o.texture);
                EXPECT_NE(o.loadError.find(entry.path().filename().string()), std::string::npos)
                    << o.loadError;
                ++refused;
            } else {
                EXPECT_TRUE(o.texture || o.message);
                ++loaded;
            }
        }
    }
    EXPECT_GT(refused, 10);
    std::printf("outside files: %d refused, %d loaded\n", refused, loaded);
}

TEST_F(BadInputs, BrokenFilesMadeHere) {
    const fs::path dir = fs::temp_directory_path() / "zarvo-bad-inputs";
    fs::create_directories(dir);
    // A valid 4 x 2 bitmap to cut and corrupt.
    const std::vector<uint8_t> bmp = {
        'B', 'M', 70, 0,   0,   0,   0, 0, 0,  0, 54,  0, 0,   0, 40,  0, 0,   0,   4,   0,
        0,   0,   2,  0,   0,   0,   1, 0, 24, 0, 0,   0, 0,   0, 16,  0, 0,   0,   0,   0,
        0,   0,   0,  0,   0,   0,   0, 0, 0,  0, 0,   0, 0,   0, 0,   0, 255, 0,   255, 0,
        255, 0,   0,  255, 255, 255, 0, 0, 0,  0, 255, 0, 255, 0, 255, 0, 0,   255, 255, 255};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool loads;
    };
    std::vector<Case> cases = {
        {"good.bmp", bmp, true},
        {"empty.bmp", {}, false},
        {"header-only.bmp", std::vector<uint8_t>(bmp.begin(), bmp.begin() + 14), false},
        {"cut.bmp", std::vector<uint8_t>(bmp.begin(), bmp.begin() + 60), false},
        {"not-a-picture.png", {'h', 'e', 'l', 'l', 'o'}, false},
        {"bmp-named.png", bmp, false},
    };
    auto zeroWidth = bmp;
    zeroWidth[18] = 0;
    cases.push_back({"zero-width.bmp", zeroWidth, false});
    auto huge = bmp;
    huge[18] = 0xFF;
    huge[19] = 0xFF;
    huge[20] = 0xFF;
    huge[21] = 0x0F;
    cases.push_back({"huge.bmp", huge, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(dir / c.name, c.bytes);
        const Outcome o = Try(dir / c.name);
        EXPECT_EQ(o.loaded, c.loads) << o.loadError;
        EXPECT_EQ(o.texture, c.loads);
        EXPECT_FALSE(o.message);
    }
    // A missing file: silently nothing.
    const Outcome missing = Try(dir / "missing.bmp");
    EXPECT_FALSE(missing.texture);
    EXPECT_FALSE(missing.message);
    // Picture smaller than its tile: no cells, and drawing a cell draws nothing.
    WriteAll(dir / "small.bmp", bmp);
    TImageListItem* item = list->ImageList->Add();
    item->Filepath = (dir / "small.bmp").string();
    item->SetTileWidth(16);
    item->SetTileHeight(16);
    item->BuildTexture();
    ASSERT_TRUE(item->Texture);
    EXPECT_EQ(item->CellColumns, 0);
    item->Draw(0, 0, 0, 0, 0, 1, 1, ~0u, ~0u, ~0u, ~0u, false, false, 0, 0);
    item->Draw(0, 0, 0, 0, 0, 1, 1, ~0u, ~0u, ~0u, ~0u, false, false, -1, 0);
}

} // namespace
