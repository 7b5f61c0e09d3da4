// The pictures of the coins example: a sheet of meadow tiles, the hero's walk, a spinning coin
// and a hopping blob, drawn flat from circles and ellipses, seen from above.
#include "Paint.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace picturegen {

using namespace paint;

namespace {

// Fills a sheet of cells with the colour key.
Picture KeyedSheet(int width, int height) {
    // The sprite painters start from this sheet and write just the pixels their shapes cover, so
    // whatever they skip keeps the colour key.
    Picture p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) PutKey(p, x, y);
    return p;
}

// How far inside an ellipse a point is: below 1 inside, 1 on the edge.
double EllipseRadius(double x, double y, double cx, double cy, double rx, double ry) {
    // Dividing by the radii turns the ellipse into a unit circle. With rx 10, a point 5 to the
    // right of the centre gives 0.5. The result is a share of the radius and not a pixel distance,
    // so a test such as d > 0.9 marks the outer tenth whatever the size. Neither radius may be
    // zero.
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return std::sqrt(dx * dx + dy * dy);
}

// One meadow tile at (left, top): grass whose shade wanders across tile borders (the noise is in
// world pixels of a tile's own seed), with what the kind adds on top.
void MeadowTile(Picture& p, int left, int top, int kind) {
    const Rgb grass{78, 150, 62}, dark{52, 118, 48}, dirt{164, 124, 78}, dirtDark{128, 92, 58};
    const Rgb sand{214, 196, 140};
    for (int y = 0; y < CoinsTileSize; ++y)
        for (int x = 0; x < CoinsTileSize; ++x) {
            // The smooth part has the same seed and tile-local coordinates for all eight kinds, so
            // they share their broad shading. The per-pixel part is seeded with 5 + kind and
            // differs between them.
            const double n = Noise(x / 7.0, y / 7.0, 11) * 0.7 +
                             HashUnit(uint32_t(x), uint32_t(y), uint32_t(5 + kind)) * 0.3;
            Rgb c = Mix(dark, grass, n);
            if (kind == 1) c = Mix(c, dark, 0.35);
            if (kind == 4) {
                // A path across the tile, its edges ragged.
                const double edge = 10 + 2.5 * Noise(x / 4.0, 3, 17);
                // The edge depends on x alone, so the path is as ragged above its middle line as
                // below it. With an edge of 10 it covers rows 6 to 25.
                if (std::abs(y - 15.5) < edge) c = Mix(dirtDark, dirt, n);
            }
            if (kind == 7) c = Mix(sand * 0.9, sand, n);
            Put(p, left + x, top + y, c);
        }
    // Seeded from the kind alone, so a tile's details don't depend on the order in which tiles are
    // painted.
    Rng rng(uint64_t(100 + kind));
    if (kind == 2) { // flowers: a yellow heart in five petals
        for (int f = 0; f < 4; ++f) {
            const double fx = rng.Range(5, 27), fy = rng.Range(5, 27);
            const Rgb petal = f % 2 ? Rgb{236, 236, 246} : Rgb{232, 96, 150};
            for (int y = -4; y <= 4; ++y)
                for (int x = -4; x <= 4; ++x) {
                    const int px = int(fx) + x, py = int(fy) + y;
                    // A petal can reach past the tile, and without this test it would be painted
                    // into the neighbouring cell of the sheet.
                    if (px < 0 || py < 0 || px >= CoinsTileSize || py >= CoinsTileSize) continue;
                    const double d = std::sqrt(double(x * x + y * y));
                    if (d < 1.5)
                        Put(p, left + px, top + py, {246, 204, 60});
                    else if (d < 3.6)
                        Put(p, left + px, top + py, petal);
                }
        }
    } else if (kind == 3 || kind == 6) { // pebbles, or a bush
        // Pebbles and bush share one painter: five small stones at random places, or a single
        // shape of radius 12 fixed at the centre.
        const int count = kind == 3 ? 5 : 1;
        for (int s = 0; s < count; ++s) {
            const double cx = kind == 3 ? rng.Range(5, 27) : 16,
                         cy = kind == 3 ? rng.Range(5, 27) : 16;
            const double r = kind == 3 ? rng.Range(1.6, 3.2) : 12;
            for (int y = 0; y < CoinsTileSize; ++y)
                for (int x = 0; x < CoinsTileSize; ++x) {
                    const double d = EllipseRadius(x + 0.5, y + 0.5, cx, cy, r, r * 0.8);
                    if (d >= 1) continue;
                    // Brightness is 1 at the centre and falls towards the lower right: where the
                    // two offsets add up to r it is 0.5. The clamp keeps the far corners from
                    // going black or too bright.
                    const double light = Clamp(1 - ((x - cx) + (y - cy)) / (2 * r), 0.3, 1.3);
                    const Rgb base = kind == 3 ? Rgb{150, 150, 140} : Rgb{40, 100, 44};
                    const double bumps = kind == 6 ? 0.8 + 0.3 * Noise(x / 2.5, y / 2.5, 23) : 1;
                    Put(p, left + x, top + y, base * (light * bumps));
                }
        }
    } else if (kind == 5) { // tall grass: blades
        for (int b = 0; b < 14; ++b) {
            const double bx = rng.Range(2, 30), by = rng.Range(10, 31), h = rng.Range(5, 9);
            // A blade grows upwards from its root and shifts one pixel to the right every four
            // rows. The bounds test keeps it out of the cells to the right and above.
            for (int k = 0; k < int(h); ++k) {
                const int px = int(bx + k * 0.25), py = int(by) - k;
                if (px < CoinsTileSize && py >= 0) Put(p, left + px, top + py, {110, 180, 70});
            }
        }
    }
}

} // namespace

Picture CoinsTilesPicture() {
    Picture p(CoinsTileSize * 4, CoinsTileSize * 2);
    // Kinds fill the sheet row by row, four to a row: kind 5 lands in column 1 of row 1.
    for (int kind = 0; kind < 8; ++kind)
        MeadowTile(p, kind % 4 * CoinsTileSize, kind / 4 * CoinsTileSize, kind);
    return p;
}

Picture CoinsHeroPicture() {
    const int size = CoinsSpriteSize;
    Picture p = KeyedSheet(size * 4, size);
    const Rgb body{70, 130, 230}, belly{170, 205, 250}, foot{40, 60, 130};
    for (int frame = 0; frame < 4; ++frame) {
        const int left = frame * size;
        // Feet step in turn; the body bobs with them.
        const double step = Sin(frame * Pi / 2) * 3.5, bob = frame % 2 ? 1 : 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                // The step runs 0, 3.5, 0, -3.5 over the four frames. The feet start at 11 and 20,
                // close up to 14.5 and 16.5 in frame 1 and spread to 7.5 and 23.5 in frame 3.
                const double feet = std::min(EllipseRadius(px, py, 11 + step, 27.5, 4.5, 3),
                                             EllipseRadius(px, py, 20 - step, 27.5, 4.5, 3));
                const double d = EllipseRadius(px, py, 16, 15 + bob, 11.5, 11);
                // The body is tested before the feet, so it hides them where they overlap. Inside
                // it, belly, eye and pupil replace the colour in that order, and the outline
                // darkens whatever is there last.
                if (d < 1) {
                    const double light = 1.15 - 0.35 * ((px - 12) + (py - 10)) / 22;
                    Rgb c = body * light;
                    if (EllipseRadius(px, py, 18, 19 + bob, 6, 5) < 1) c = belly;
                    // One eye, looking right (the sprite is mirrored to look left).
                    const double eye = EllipseRadius(px, py, 21, 11 + bob, 3.2, 3.6);
                    if (eye < 1) c = {250, 250, 250};
                    if (EllipseRadius(px, py, 22.2, 11.5 + bob, 1.5, 2) < 1) c = {20, 20, 30};
                    if (d > 0.9) c = c * 0.55;
                    Put(p, left + x, y, c);
                } else if (feet < 1) {
                    Put(p, left + x, y, foot);
                }
            }
    }
    return p;
}

Picture CoinPicture() {
    const int size = CoinsCoinSize;
    Picture p = KeyedSheet(size * CoinsCoinFrames, size);
    const Rgb gold{250, 200, 40}, deep{196, 130, 20}, shine{255, 246, 190};
    for (int frame = 0; frame < CoinsCoinFrames; ++frame) {
        // A turn of the coin: its width follows the cosine of the angle, never quite edge-on.
        const double turn = frame * Pi / CoinsCoinFrames;
        // The frames cover half a turn. That is enough for a loop, because the absolute cosine is
        // back at 1 when the angle reaches Pi. The minimum of 2 also keeps rx, which is divided by
        // below, away from zero.
        const double rx = std::max(2.0, 10 * std::abs(Cos(turn))), ry = 10.5;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const double d = EllipseRadius(px, py, 12, 12, rx, ry);
                if (d >= 1) continue;
                Rgb c = Mix(gold, deep, Clamp((px - 12) / rx * 0.5 + 0.5, 0, 1) * 0.6);
                if (d > 0.78) c = deep; // the rim
                // The mark is left out once the coin is 5 or less in half width. Face on, with rx
                // at 10, it is a strip 3.6 pixels wide.
                if (rx > 5 && EllipseRadius(px, py, 12, 12, rx * 0.45, ry * 0.55) < 1 &&
                    std::abs(px - 12) < rx * 0.18)
                    c = deep; // the mark on the face
                if (EllipseRadius(px, py, 12 - rx * 0.4, 8, rx * 0.22, 2.5) < 1) c = shine;
                Put(p, frame * size + x, y, c);
            }
    }
    return p;
}

Picture CoinsBlobPicture() {
    const int size = CoinsSpriteSize;
    Picture p = KeyedSheet(size * 4, size);
    const Rgb skin{200, 60, 170}, dark{120, 30, 100};
    for (int frame = 0; frame < 4; ++frame) {
        const int left = frame * size;
        // Squashed on landing, stretched in the air.
        const double hop = Sin(frame * Pi / 2);
        // Hop runs 0, 1, 0, -1, which gives heights ry of 10, 12.5, 10, 7.5 around centres at 18,
        // 15, 18, 21. The lower edge therefore stays between 27.5 and 28.5 while the top moves
        // much more.
        const double rx = 12 - 2 * hop, ry = 10 + 2.5 * hop, cy = 20 - 2 - 3 * hop;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const double d = EllipseRadius(px, py, 16, cy, rx, ry);
                if (d >= 1) continue;
                const double light = 1.2 - 0.4 * ((px - 12) + (py - cy + 6)) / 20;
                Rgb c = Mix(dark, skin, Clamp(light - 0.3, 0, 1));
                // Two angry eyes with brows.
                for (double ex : {11.5, 20.5}) {
                    if (EllipseRadius(px, py, ex, cy - 2, 3, 3.2) < 1) c = {255, 240, 120};
                    if (EllipseRadius(px, py, ex + (ex < 16 ? 0.8 : -0.8), cy - 1.5, 1.4, 1.8) < 1)
                        c = {30, 10, 30};
                    // Distance above or below a sloping line. The slope changes sign between the
                    // eyes, so both brows drop towards the middle: two pixels inwards from an
                    // eye's centre the brow is one pixel lower.
                    const double brow = (py - (cy - 5.5)) - (ex < 16 ? 0.5 : -0.5) * (px - ex);
                    if (std::abs(px - ex) < 3.5 && std::abs(brow) < 0.9) c = dark * 0.5;
                }
                if (d > 0.88) c = dark * 0.7;
                Put(p, left + x, y, c);
            }
    }
    return p;
}

std::string WriteCoinsPictures(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A folder that is already there is not an error and leaves ec clear.
    fs::create_directories(folder, ec);
    if (ec) return "cannot create " + folder + ": " + ec.message();
    const fs::path root(folder);
    // The four pictures are painted before the first is saved. If a save fails, its message is
    // returned and the files written before it stay.
    const std::pair<const char*, Picture> pictures[] = {
        {"tiles.png", CoinsTilesPicture()},
        {"hero.png", CoinsHeroPicture()},
        {"coin.png", CoinPicture()},
        {"blob.png", CoinsBlobPicture()},
    };
    for (const auto& [name, picture] : pictures)
        if (std::string error = SavePng(picture, (root / name).string()); !error.empty())
            return error;
    return {};
}

} // namespace picturegen
