// The generated pictures: sizes, repeatability, the colour key, monster cells and floor shape.
#include "PictureGen.h"
#include "support/Image.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using picturegen::Picture;

// One row of the expected picture table. The tests take a row's position in Sheets() as the
// picture's number, and the same number fetches the finished picture from Made().
struct Sheet {
    std::string name;
    // A plain function pointer, so a maker takes no arguments and can carry no state of its own.
    Picture (*make)();
    int width, height, cellW, cellH;
};

// All nine pictures with the sizes the game loads them with.
std::vector<Sheet> Sheets() {
    // Only lambdas without captures convert to function pointers, so each monster number is
    // written out instead of being taken from a loop variable.
    static Picture (*const monster[7])() = {
        [] { return picturegen::MonsterPicture(0); }, [] { return picturegen::MonsterPicture(1); },
        [] { return picturegen::MonsterPicture(2); }, [] { return picturegen::MonsterPicture(3); },
        [] { return picturegen::MonsterPicture(4); }, [] { return picturegen::MonsterPicture(5); },
        [] { return picturegen::MonsterPicture(6); }};
    // Picture width, picture height and cell width. The cell height is derived, since every
    // monster sheet has five rows: Ko's 430 gives cells 86 high, and 840 / 70 gives 12 frames in a
    // row.
    const int sizes[7][3] = {{840, 430, 70},   {784, 385, 98}, {1368, 765, 171}, {540, 320, 54},
                             {1722, 555, 123}, {368, 375, 46}, {432, 395, 54}};
    const char* names[7] = {"Ko", "Salt Viper", "Rn", "Vy", "Lh", "Pw", "Xe"};
    std::vector<Sheet> sheets;
    for (int k = 0; k < 7; ++k)
        sheets.push_back(
            {names[k], monster[k], sizes[k][0], sizes[k][1], sizes[k][2], sizes[k][1] / 5});
    // The floor must stay at index 7 and the finger at 8, after the seven monsters: tests below
    // fetch them by these numbers.
    sheets.push_back({"floor", picturegen::FloorPicture, 800, 480, 160, 80});
    sheets.push_back({"finger", picturegen::FingerPicture, 31, 26, 31, 26});
    return sheets;
}

// Each picture is made once for the whole test program.
const Picture& Made(size_t index) {
    // Filled in the order of Sheets() on the first call and never changed afterwards, so
    // references handed out earlier stay valid. Valid indexes are 0 to 8.
    static std::vector<Picture> made;
    if (made.empty())
        for (const Sheet& s : Sheets()) made.push_back(s.make());
    return made[index];
}

// Compares two w x h areas of one picture, given by their top left pixels, and returns at the
// first colour byte that differs. Callers keep both areas inside the picture.
bool CellsDiffer(const Picture& p, int x0, int y0, int x1, int y1, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                if (p.At(x0 + x, y0 + y)[c] != p.At(x1 + x, y1 + y)[c]) return true;
    return false;
}

TEST(PictureGen, TableMatchesTheGame) {
    const auto sheets = Sheets();
    for (int k = 0; k < picturegen::MonsterKindCount; ++k) {
        const auto& kind = picturegen::MonsterKinds[size_t(k)];
        EXPECT_EQ(sheets[size_t(k)].name, kind.Name);
        EXPECT_EQ(sheets[size_t(k)].width, kind.Width);
        EXPECT_EQ(sheets[size_t(k)].height, kind.Height);
        EXPECT_EQ(sheets[size_t(k)].cellW, kind.TileWidth);
    }
    // Lh is 1722 wide with cells of 123, which makes 14 frames.
    EXPECT_EQ(picturegen::MonsterKinds[4].FramesPerRow(), 14);
    // The kinds run from 0 to 6. A number just outside either end must give a picture without
    // pixels.
    EXPECT_TRUE(picturegen::MonsterPicture(7).Pixels.empty());
    EXPECT_TRUE(picturegen::MonsterPicture(-1).Pixels.empty());
}

TEST(PictureGen, SizesAndColourKey) {
    const auto sheets = Sheets();
    for (size_t i = 0; i < sheets.size(); ++i) {
        SCOPED_TRACE(sheets[i].name);
        const Picture& p = Made(i);
        ASSERT_EQ(p.Width, sheets[i].width);
        ASSERT_EQ(p.Height, sheets[i].height);
        // Three bytes a pixel and no padding between rows; the row comparison with the bitmaps
        // further down relies on this.
        ASSERT_EQ(p.Pixels.size(), size_t(p.Width) * size_t(p.Height) * 3);
        // Opaque pixels never turn transparent, not even at 5 bits per channel.
        int nearLime = 0;
        for (int y = 0; y < p.Height; ++y) {
            for (int x = 0; x < p.Width; ++x) {
                const uint8_t* c = p.At(x, y);
                if (p.IsKey(x, y)) continue;
                // Dropping the low three bits leaves what a 5-bit channel keeps. An opaque (5,
                // 250, 3) would become (0, 31, 0), the same as pure lime, and so be counted.
                if (c[0] >> 3 == 0 && c[1] >> 3 == 31 && c[2] >> 3 == 0) ++nearLime;
            }
        }
        EXPECT_EQ(nearLime, 0);
    }
}

TEST(PictureGen, SameEveryRun) {
    const auto sheets = Sheets();
    for (size_t i = 0; i < sheets.size(); ++i) {
        SCOPED_TRACE(sheets[i].name);
        // Makes the picture afresh and compares it with the cached one, so a generator that
        // carried state from one call to the next would show up here.
        EXPECT_TRUE(sheets[i].make() == Made(i));
    }
}

TEST(PictureGen, MonsterCellsHoldAFigureThatWalks) {
    const auto sheets = Sheets();
    for (size_t k = 0; k < 7; ++k) {
        SCOPED_TRACE(sheets[k].name);
        const Picture& p = Made(k);
        const int w = sheets[k].cellW, h = sheets[k].cellH, frames = p.Width / w;
        for (int row = 0; row < 5; ++row) {
            for (int f = 0; f < frames; ++f) {
                SCOPED_TRACE("row " + std::to_string(row) + " frame " + std::to_string(f));
                int opaque = 0;
                bool borderClear = true;
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        const bool key = p.IsKey(f * w + x, row * h + y);
                        opaque += !key;
                        if (!key && (x == 0 || y == 0 || x == w - 1 || y == h - 1))
                            borderClear = false;
                    }
                }
                // Bounds for a plausible figure, neither an empty cell nor a filled block. For
                // Ko's 70 x 86 cell that means more than 301 and fewer than 4515 opaque pixels.
                EXPECT_GT(opaque, w * h / 20);
                EXPECT_LT(opaque, w * h * 3 / 4);
                EXPECT_TRUE(borderClear) << "the figure touches the cell's edge";
                // Wraps round, so the last frame is compared with the first and the walk has no
                // standstill where it loops.
                const int next = (f + 1) % frames;
                EXPECT_TRUE(CellsDiffer(p, f * w, row * h, next * w, row * h, w, h));
            }
            // Rows face different ways.
            if (row > 0) {
                EXPECT_TRUE(CellsDiffer(p, 0, row * h, 0, (row - 1) * h, w, h));
            }
        }
    }
}

TEST(PictureGen, FloorDiamondsInterlockWithARimTheNeighboursShare) {
    const Picture& p = Made(7);
    // Distance from the centre in the diamond's measure: 160 on the border through the edge
    // midpoints, where diamonds at (80, 40) steps meet exactly. Tiles reach 6 past it (3 pixels
    // across, 1.5 up and down), over a neighbour's rim of 12 that is the same ground in every
    // cell, so that neighbours drawn a pixel apart on each axis still close without a seam.
    auto measure = [](int x, int y) {
        // Works on doubled coordinates so that pixel centres stay whole numbers. In the left
        // column, row 38 gives 159 + 2 * 3 = 165 and is drawn, while row 37 gives 159 + 2 * 5 =
        // 169 and is key.
        return std::abs(2 * x + 1 - 160) + 2 * std::abs(2 * y + 1 - 80);
    };
    for (int cell = 0; cell < 30; ++cell) {
        SCOPED_TRACE("cell " + std::to_string(cell));
        // Cells are numbered along the rows, five to a row: cell 7 starts at (320, 80).
        const int left = (cell % 5) * 160, top = (cell / 5) * 80;
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 160; ++x) {
                // Tested in both directions: a hole inside the diamond fails just as a stray pixel
                // outside it does.
                ASSERT_EQ(!p.IsKey(left + x, top + y), measure(x, y) <= 166) << x << "," << y;
                // Only the rim, above 148 and up to 166, has to equal cell 0. The ground further
                // in may vary from cell to cell.
                if (measure(x, y) <= 160 - 12 || measure(x, y) > 166) continue;
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(p.At(left + x, top + y)[c], p.At(x, y)[c]) << x << "," << y;
            }
        }
    }
}

TEST(PictureGen, FingerPointsFromTheTopLeft) {
    const Picture& p = Made(8);
    int firstRow = -1, opaque = 0;
    for (int y = 0; y < p.Height; ++y)
        for (int x = 0; x < p.Width; ++x)
            if (!p.IsKey(x, y)) {
                ++opaque;
                // The scan goes down row by row, so the first opaque pixel found gives the topmost
                // row. It stays -1 if the picture is all key.
                if (firstRow < 0) firstRow = y;
            }
    EXPECT_GT(opaque, 31 * 26 / 5);
    EXPECT_GE(firstRow, 0);
    EXPECT_LE(firstRow, 2);
    // The tip must have a pixel in the top left corner, five columns by four rows.
    bool tipAtLeft = false;
    for (int y = 0; y <= 3; ++y)
        for (int x = 0; x <= 4; ++x) tipAtLeft = tipAtLeft || !p.IsKey(x, y);
    EXPECT_TRUE(tipAtLeft);
}

TEST(PictureGen, WritesNineBitmapsThatReadBack) {
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("zarvo_picturegen_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // Clears leftovers of an earlier run, so the files read back are the ones written now.
    std::filesystem::remove_all(dir);
    // An empty string means success; any other text reports a failure.
    ASSERT_EQ(picturegen::WritePictures(dir.string()), "");
    const auto sheets = Sheets();
    // In the order of Sheets(), because one index picks the file, its expected size and the
    // picture to compare.
    const std::string files[9] = {"monster/Ko.bmp", "monster/Salt Viper.bmp", "monster/Rn.bmp",
                                  "monster/Vy.bmp", "monster/Lh.bmp",         "monster/Pw.bmp",
                                  "monster/Xe.bmp", "tile/floor.bmp",         "ui/finger.bmp"};
    for (size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(files[i]);
        SDL_Surface* s = SDL_LoadBMP((dir / files[i]).string().c_str());
        ASSERT_NE(s, nullptr) << SDL_GetError();
        EXPECT_EQ(s->w, sheets[i].width);
        EXPECT_EQ(s->h, sheets[i].height);
        EXPECT_EQ(s->format->BitsPerPixel, 24);
        // Pixels read back as drawn.
        SDL_Surface* rgb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB24, 0);
        ASSERT_NE(rgb, nullptr);
        const Picture& p = Made(i);
        // Compared row by row because a surface's pitch can be longer than its pixels: the
        // finger's rows hold 93 bytes. The result is kept in a flag so that both surfaces are
        // freed even after a mismatch.
        bool same = true;
        for (int y = 0; y < p.Height && same; ++y)
            same = std::memcmp(static_cast<uint8_t*>(rgb->pixels) + size_t(y) * size_t(rgb->pitch),
                               p.At(0, y), size_t(p.Width) * 3) == 0;
        EXPECT_TRUE(same);
        SDL_FreeSurface(rgb);
        SDL_FreeSurface(s);
    }
    std::filesystem::remove_all(dir);
}

TEST(PictureGen, ReportsAFolderItCannotUse) {
    const auto file = std::filesystem::temp_directory_path() / "zarvo_picturegen_not_a_folder";
    {
        // An ordinary file takes the place of the output folder, so no subfolder can be created
        // beneath it.
        std::FILE* f = std::fopen(file.string().c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    EXPECT_NE(picturegen::WritePictures(file.string()), "");
    std::filesystem::remove(file);
}

} // namespace

// The example programs' pictures are committed (the examples build without the generator); they
// must be what the generator makes today. To write them again:
//   ./build/game/picturegen/zarvo_picturegen --examples examples/assets
//   ./build/game/picturegen/zarvo_picturegen --coins examples/coins/assets
TEST(PictureGen, CommittedExamplePicturesAreTheGeneratorsOwn) {
    struct Set {
        std::string (*write)(const std::string&);
        const char* folder;
        // Only pictures named here are compared, so a newly generated one has to be added to its
        // list.
        std::vector<const char*> names;
    };
    const Set sets[] = {
        {picturegen::WriteExamplePictures,
         "examples/assets",
         {"slime.png", "ghost.png", "floor.png", "pointer.png", "digits.png"}},
        {picturegen::WriteCoinsPictures,
         "examples/coins/assets",
         {"tiles.png", "hero.png", "coin.png", "blob.png"}},
    };
    const auto dir = std::filesystem::temp_directory_path() / "zarvo_picturegen_examples";
    for (const Set& set : sets) {
        // Both sets use the same scratch folder, so it is emptied before each one.
        std::filesystem::remove_all(dir);
        ASSERT_EQ(set.write(dir.string()), "");
        const std::filesystem::path committed =
            std::filesystem::path(ZARVO_SOURCE_DIR) / set.folder;
        for (const char* name : set.names) {
            SCOPED_TRACE(std::string(set.folder) + "/" + name);
            // Decoded pixels are compared, not file bytes, so a different PNG compression of the
            // same picture still passes.
            zt::Image made, stored;
            ASSERT_TRUE(zt::LoadPng((dir / name).string(), made));
            ASSERT_TRUE(zt::LoadPng((committed / name).string(), stored));
            EXPECT_EQ(made.width, stored.width);
            EXPECT_EQ(made.height, stored.height);
            EXPECT_TRUE(made.argb == stored.argb);
        }
    }
    std::filesystem::remove_all(dir);
}
