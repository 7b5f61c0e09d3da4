// The floor sheet: 30 diamond tiles of 160 x 80 in a 5 x 6 grid. The game lays tiles at
// half-cell steps in random order, so every tile shares one grass ground that repeats with
// the diamond lattice (it runs on seamlessly from any tile into any neighbour) and keeps its
// own feature (flowers, stones, sand, a pond ...) clear of its edges.
#include "Paint.h"

#include <algorithm>
#include <cmath>

namespace picturegen {

using namespace paint;

namespace {

// Paints the floor sheet one cell at a time. FloorPicture makes a single Ground, then starts each
// Tile as a tinted copy of it, lets one feature painter change that copy and stores it in its
// cell. The painters draw through Region, Object and the small stamps, which hold a feature back
// from the tile's border so the shared grass shows there. Randomness comes from fixed seeds, and a
// tile's painters draw from one generator in sequence, so an extra draw changes what that tile
// gets after it.
constexpr int TW = FloorTileWidth, TH = FloorTileHeight;

// Pixel centres inside the diamond |x - 80| / 80 + |y - 40| / 40 <= 1, grown by `grow` / 2
// pixels across and a quarter of that up and down. With no growth no centre lies on the border,
// so tiles at (80, 40) steps would cover every pixel exactly once.
bool InDiamond(int x, int y, int grow = 0) {
    // Doubling the coordinates keeps pixel centres whole. Both a and b are odd, so a + 2b is odd
    // and can't equal the even width. In row 40, x = 0 gives 159 + 2 = 161 and is outside, while x
    // = 1 gives 159 and is inside.
    const int a = std::abs(2 * x + 1 - TW), b = std::abs(2 * y + 1 - TH);
    return a + 2 * b <= TW + grow;
}

// The game rounds screen positions half away from zero, so at half-pixel world offsets a tile
// left of or above the screen's origin lands one pixel further out than its neighbours on the
// other side: up to one pixel apart on each axis. Each tile therefore reaches 3 pixels across
// (1.5 up and down) past its diamond, over its neighbours' edges, in the ground they all share;
// their own features keep twice that far inside, clear of what a neighbour may lay over them.
constexpr int kOverlap = 6;
// Passed to InDiamond as negative growth: features stay where a + 2b is at most 148, six pixels in
// from the left and right corners.
constexpr int kClear = 2 * kOverlap;

// 1 at the centre of the diamond, 0 on its border.
double Inset(double x, double y) {
    // Halfway from the centre to a corner this is 0.5, and outside the diamond it is negative. The
    // painters use it both to fade regions and to place stamps near the middle or near the edge.
    return 1 - (std::fabs(x + 0.5 - TW / 2.0) / (TW / 2.0) +
                std::fabs(y + 0.5 - TH / 2.0) / (TH / 2.0));
}

// Reduces a grid point to one representative of its class modulo the diamond lattice, which
// in grid units of g pixels is spanned by (80 / g, 40 / g) and (80 / g, -40 / g).
void Canon(int& i, int& j, int g) {
    // First wraps the point into a 2P by 2Q box, which holds two lattice cells, then moves the
    // right half onto the left by one lattice step. With g = 1, (90, 10) becomes (10, 50). Adding
    // the period before the second remainder handles negative input, as % keeps the sign in C++:
    // (-1, 0) becomes (79, 40).
    const int P = 80 / g, Q = 40 / g;
    i = ((i % (2 * P)) + 2 * P) % (2 * P);
    j = ((j % (2 * Q)) + 2 * Q) % (2 * Q);
    if (i >= P) {
        i -= P;
        j = (j + Q) % (2 * Q);
    }
}

// Value noise with features every g pixels (g divides 40) that repeats with the lattice.
double LatticeNoise(double x, double y, int g, uint32_t seed) {
    // Blends the hashed values of the four surrounding grid points, with the fractions eased so
    // that no grid lines show.
    const double fx = std::floor(x / g), fy = std::floor(y / g);
    double tx = x / g - fx, ty = y / g - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    // Corners go through Canon before they are hashed. Two positions one lattice step apart thus
    // get the same four values, and their fractions agree too because g divides the step. This is
    // what makes the noise repeat.
    auto at = [&](int i, int j) {
        Canon(i, j, g);
        return HashUnit(uint32_t(i), uint32_t(j), seed);
    };
    const int i = int(fx), j = int(fy);
    const double a = at(i, j), b = at(i + 1, j), c = at(i, j + 1), d = at(i + 1, j + 1);
    const double top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

// The shared grass, one period of it: 80 x 80 pixels addressed through Canon.
class Ground {
public:
    Ground() : pix_(80 * 80) {
        const Rgb dark{50, 102, 42}, mid{80, 142, 56}, light{116, 170, 70}, dry{146, 170, 80};
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 80; ++x) {
                const double cx = x + 0.5, cy = y + 0.5;
                // The grid sizes 20, 8 and 4, and 40 for the dry patches below, all divide 40 as
                // LatticeNoise requires. Another size would break the match between neighbouring
                // tiles.
                const double t = 0.22 * LatticeNoise(cx, cy, 20, 11) +
                                 0.4 * LatticeNoise(cx, cy, 8, 12) +
                                 0.38 * LatticeNoise(cx, cy, 4, 13) + 0.04;
                Rgb c = t < 0.5 ? Mix(dark, mid, Smooth(0.2, 0.5, t))
                                : Mix(mid, light, Smooth(0.5, 0.8, t));
                c = Mix(c, dry, 0.35 * Smooth(0.55, 0.8, LatticeNoise(cx, cy, 40, 14)));
                int i = x, j = y;
                Canon(i, j, 1);
                const double speck = HashUnit(uint32_t(i), uint32_t(j), 15) - 0.5;
                pix_[size_t(j) * 80 + i] = c * (1 + speck * 0.12);
            }
        }
        // Blades: short upright strokes, lit at the tip, dark at the root.
        Rng rng(2024);
        // Starting points cover 160 x 80 pixels, exactly two periods, so the blades fall evenly
        // over the ground. Strokes that run off the top wrap round through At. Blades multiply the
        // colour already there, so crossing ones add up.
        for (int k = 0; k < 900; ++k) {
            const int x = rng.Below(160), y = rng.Below(80), len = 2 + rng.Below(3);
            const double tone = rng.Range(-1, 1);
            for (int s = 0; s < len; ++s) {
                // The tip moves one pixel to the right on the blades with the brightest tones,
                // which bends some of them.
                Rgb& c = At(x + (s == len - 1 && tone > 0.6 ? 1 : 0), y - s);
                const double k2 = s == 0 ? 0.8 : (s == len - 1 ? 1.22 : 1.08);
                c = c * (k2 + tone * 0.06);
            }
        }
    }
    // Accepts any coordinates, negative ones included, since Canon brings them into the stored
    // square. The reference stays good because pix_ keeps its size after construction.
    Rgb& At(int x, int y) {
        Canon(x, y, 1);
        return pix_[size_t(y) * 80 + x];
    }

private:
    std::vector<Rgb> pix_;
};

// One tile being painted, in local pixel coordinates.
class Tile {
public:
    // Fills the whole rectangle and not just the diamond, because Store also takes pixels from the
    // strip outside it. The tint has no weight up to an inset of 0.1, so the edges keep the shared
    // grass. At the centre, noise of 0.4 above its middle mixes in 28 percent of the dry colour;
    // noise below the middle mixes in the lush one.
    Tile(Ground& ground, uint32_t seed) : pix_(TW * TH), rng_(seed), seed_(seed) {
        // Each tile's middle is a little lusher or drier than the shared ground.
        const Rgb lush{58, 128, 50}, dry{150, 166, 82};
        for (int y = 0; y < TH; ++y) {
            for (int x = 0; x < TW; ++x) {
                const double n = Noise(x / 22.0, y / 11.0, seed) - 0.5;
                const double k = Smooth(0.1, 0.45, Inset(x, y)) * n * 0.7;
                pix_[size_t(y) * TW + x] = Mix(ground.At(x, y), k < 0 ? lush : dry, std::fabs(k));
            }
        }
    }
    // Does no bounds check. A stamp that reads the ground here must have been placed with enough
    // margin.
    Rgb& At(int x, int y) { return pix_[size_t(y) * TW + x]; }
    // Tests each pixel of the square around the point, 49 of them for a margin of 3, against the
    // tile's rectangle and the shrunken diamond.
    bool Inside(int x, int y, int margin = 0) const {
        for (int dy = -margin; dy <= margin; ++dy)
            for (int dx = -margin; dx <= margin; ++dx)
                if (x + dx < 0 || y + dy < 0 || x + dx >= TW || y + dy >= TH ||
                    !InDiamond(x + dx, y + dy, -kClear))
                    return false;
        return true;
    }
    // Clips by itself, so stamps can be drawn without checking each pixel. An amount of 1 or more
    // replaces the colour.
    void Blend(int x, int y, Rgb c, double a) {
        if (a <= 0 || !Inside(x, y)) return;
        At(x, y) = Mix(At(x, y), c, std::min(1.0, a));
    }
    void Dot(int x, int y, Rgb c) { Blend(x, y, c, 1); }
    Rng& R() { return rng_; }
    uint32_t Seed() const { return seed_; }

    // A random point whose stamp of the given reach stays inside the diamond.
    bool Spot(int reach, int& x, int& y, double minInset = 0) {
        // Draws points until one fits, at most 50 times. On failure x and y hold the last rejected
        // point, so callers must test the result before using them. The number of tries also
        // decides how far the generator has moved on.
        for (int tries = 0; tries < 50; ++tries) {
            x = rng_.Below(TW);
            y = rng_.Below(TH);
            if (Inside(x, y, reach) && Inset(x, y) >= minInset) return true;
        }
        return false;
    }

    // Paints a region: shape(gx, gy) > 0 inside, in ground units (screen x, twice screen y,
    // so circles lie flat on the floor); colour(x, y, value) per pixel. The region fades to
    // grass well before the tile's edge.
    template <class Shape, class Color> void Region(Shape shape, Color color, double soft = 0.06) {
        // Just outside the shape the grass is darkened: by 6.4 percent at a value of -0.01, fading
        // to nothing at -0.05.
        for (int y = 0; y < TH; ++y) {
            for (int x = 0; x < TW; ++x) {
                if (!InDiamond(x, y)) continue;
                const double gx = x + 0.5 - TW / 2.0, gy = 2 * (y + 0.5 - TH / 2.0);
                const double v = shape(gx, gy);
                // Zero up to an inset of 0.1 and full from 0.22. This is what holds a region back
                // from the border, as the diamond test above allows pixels right up to it.
                const double keep = Smooth(0.1, 0.22, Inset(x, y));
                const double a = Smooth(0, soft, v) * keep;
                // The colour function runs just where paint will show, so it is not called for
                // points outside the shape.
                if (a > 0) At(x, y) = Mix(At(x, y), color(x, y, v), a);
                // A thin dark rim where grass meets the region.
                if (v < 0 && v > -0.05) At(x, y) = At(x, y) * (1 - keep * (0.08 - 1.6 * -v));
            }
        }
    }

    // Draws a shaded figure (rock, bush ...) with its ground point at (x, y), plus a soft
    // shadow to the lower right.
    void Object(const Model& m, int x, int y, double shadowRx, double shadowRy) {
        // A shadowRx of 0 skips the loop and with it the divisions by the radii. The shadow is
        // painted before the figure so the figure covers it. It is darkest, 0.62, at its centre
        // and fades to no change at its rim.
        for (int dy = -int(shadowRy) - 1; shadowRx > 0 && dy <= int(shadowRy) + 1; ++dy) {
            for (int dx = -int(shadowRx) - 1; dx <= int(shadowRx) + 1; ++dx) {
                const double u = (dx - 2) / shadowRx, v = (dy - 1) / shadowRy;
                const double d = u * u + v * v;
                if (d < 1 && Inside(x + dx, y + dy))
                    At(x + dx, y + dy) = At(x + dx, y + dy) * (0.62 + 0.38 * d);
            }
        }
        // The figure is rendered into a picture of its own, so its colour key tells which pixels
        // to leave alone and Inside can clip the rest.
        Picture tmp(TW, TH);
        m.Render(tmp, 0, 0, TW, TH, 1, x, y);
        for (int py = 0; py < TH; ++py)
            for (int px = 0; px < TW; ++px)
                if (!tmp.IsKey(px, py) && Inside(px, py)) At(px, py) = Get(tmp, px, py);
    }

    // Writes the diamond grown by the overlap and keys out the corners of the cell. The extra
    // strip holds shared grass, since the features stop well inside.
    void Store(Picture& sheet, int left, int top) const {
        for (int y = 0; y < TH; ++y)
            for (int x = 0; x < TW; ++x)
                if (InDiamond(x, y, kOverlap))
                    Put(sheet, left + x, top + y, pix_[size_t(y) * TW + x]);
                else
                    PutKey(sheet, left + x, top + y);
    }

private:
    std::vector<Rgb> pix_;
    Rng rng_;
    // Kept beside the generator because the noise and hash calls need a fixed number that drawing
    // random values doesn't change.
    uint32_t seed_;
};

// Gives the value Region expects: 1 at the centre, 0 on the edge, negative outside. The noise
// moves the edge: with a wobble of 0.5, noise 0.2 above its middle adds 0.1 and puts the edge at
// 1.1 times the radius.
double Blobby(double gx, double gy, double cx, double cy, double radius, double wobble,
              uint32_t seed) {
    const double dx = gx - cx, dy = gy - cy;
    const double d = std::sqrt(dx * dx + dy * dy);
    const double n = Noise(gx / 14, gy / 14, seed) - 0.5;
    return 1 - d / radius + n * wobble;
}

// Small stamps -------------------------------------------------------------------------------

void Tuft(Tile& t, int x, int y, Rgb base) {
    // Fans out upwards from a dark root, reaching three pixels up and two to each side. Callers
    // therefore ask Spot for a reach of 3.
    const Rgb dark = base * 0.7, lit = base * 1.25;
    t.Dot(x, y, dark);
    t.Dot(x - 1, y, dark);
    t.Dot(x + 1, y, dark);
    t.Dot(x - 1, y - 1, base);
    t.Dot(x + 1, y - 1, base);
    t.Dot(x - 2, y - 2, lit);
    t.Dot(x, y - 1, base);
    t.Dot(x, y - 2, lit);
    t.Dot(x + 2, y - 2, base);
    t.Dot(x, y - 3, lit);
}

// The last two dots form the shadow, one of them by darkening the ground it reads. That read is
// unchecked, so the caller has to leave room below the stone.
void Pebble(Tile& t, int x, int y, Rgb c) {
    t.Dot(x, y, c);
    t.Dot(x + 1, y, c * 0.85);
    t.Dot(x, y - 1, c * 1.2);
    t.Dot(x + 1, y + 1, Rgb{30, 40, 20});
    t.Dot(x, y + 1, t.At(x, y + 1) * 0.7);
}

// Size 0 is a bud of two pixels, 1 a cross of petals around the centre, and 2 fills in the corners
// to make a 3 x 3 bloom. The stem goes first, so on the larger sizes the lower petal covers its
// top pixel and just the one at y + 2 shows.
void Flower(Tile& t, int x, int y, Rgb petal, Rgb centre, int size) {
    const Rgb stem{44, 96, 36};
    t.Dot(x, y + 1, stem);
    t.Dot(x, y + 2, stem);
    t.Dot(x + 1, y + 2, t.At(x + 1, y + 2) * 0.75);
    if (size == 0) {
        t.Dot(x, y, petal);
        t.Dot(x, y - 1, petal * 1.1);
        return;
    }
    t.Dot(x - 1, y, petal);
    t.Dot(x + 1, y, petal * 0.88);
    t.Dot(x, y - 1, petal * 1.12);
    t.Dot(x, y + 1, petal * 0.85);
    t.Dot(x, y, centre);
    if (size > 1) {
        t.Dot(x - 1, y - 1, petal * 1.05);
        t.Dot(x + 1, y - 1, petal);
        t.Dot(x - 1, y + 1, petal * 0.85);
        t.Dot(x + 1, y + 1, petal * 0.8);
    }
}

// The last dot, about half as bright, is the leaf's shadow on the lower right.
void Leaf(Tile& t, int x, int y, Rgb c) {
    t.Dot(x, y, c);
    t.Dot(x + 1, y, c * 0.9);
    t.Dot(x - 1, y, c * 1.1);
    t.Dot(x, y - 1, c * 1.15);
    t.Dot(x + 1, y + 1, c * 0.55);
}

// Ground features ----------------------------------------------------------------------------

void Grass(Tile& t, int variant) {
    Rng& r = t.R();
    int x, y;
    // Gives 14, 18, 22 or 26 attempts. An attempt that finds no spot is dropped without a
    // replacement.
    const int tufts = 14 + variant * 4;
    for (int k = 0; k < tufts; ++k)
        if (t.Spot(3, x, y)) Tuft(t, x, y, r.Unit() < 0.5 ? Rgb{62, 122, 46} : Rgb{110, 168, 64});
    if (variant == 1 || variant == 3) {
        for (int k = 0; k < 10; ++k)
            if (t.Spot(2, x, y)) Pebble(t, x, y, Rgb{150, 146, 136} * r.Range(0.85, 1.1));
    }
    if (variant == 2) {
        // Clover patches.
        for (int k = 0; k < 5; ++k) {
            if (!t.Spot(8, x, y, 0.3)) continue;
            for (int n = 0; n < 14; ++n) {
                // Offsets run from -5 to 5 across and -3 to 3 down. Together with the neighbouring
                // dots they stay inside the reach of 8 that Spot has checked.
                const int px = x + r.Below(11) - 5, py = y + r.Below(7) - 3;
                t.Dot(px, py, Rgb{46, 116, 52});
                t.Dot(px + 1, py, Rgb{62, 138, 62});
                t.Dot(px, py - 1, Rgb{78, 156, 70});
            }
        }
    }
    if (variant == 3) {
        for (int k = 0; k < 20; ++k)
            if (t.Spot(1, x, y)) t.Dot(x, y, Rgb{236, 236, 220});
    }
}

void Flowers(Tile& t, int variant) {
    // One row per variant: the petal colour, then the centre.
    static const Rgb petals[4][2] = {{{248, 248, 240}, {244, 206, 60}},
                                     {{250, 214, 50}, {214, 140, 30}},
                                     {{222, 46, 40}, {40, 24, 20}},
                                     {{140, 98, 220}, {250, 230, 120}}};
    Grass(t, 0);
    Rng& r = t.R();
    int x, y;
    // Flowers grow in loose clusters.
    for (int c = 0; c < 5; ++c) {
        int cx, cy;
        if (!t.Spot(6, cx, cy, 0.15)) continue;
        const int n = 5 + r.Below(6);
        for (int k = 0; k < n; ++k) {
            x = cx + r.Below(21) - 10;
            y = cy + r.Below(11) - 5;
            // Offsets of up to 10 pixels go beyond the reach of 6 tested for the cluster's centre,
            // so each flower is checked again with the margin its stamp needs.
            if (!t.Inside(x, y, 3)) continue;
            // On the last variant about three flowers in ten take the colours of the first. For
            // the others the left side is false and no random number is drawn.
            const int kind = (variant == 3 && r.Unit() < 0.3) ? 0 : variant;
            const double tint = r.Range(0.9, 1.05);
            const int size = 1 + r.Below(2);
            Flower(t, x, y, petals[kind][0] * tint, petals[kind][1], size);
        }
    }
    for (int k = 0; k < 12; ++k)
        if (t.Spot(3, x, y)) Flower(t, x, y, petals[variant][0], petals[variant][1], 0);
}

// Cobbles: stones of a jittered grid in ground units, mortar between them, lit at the top left.
void Cobbles(Tile& t, int variant) {
    // Sizes are in ground units: stones are about 15 across in the last variant and 11 in the
    // other two, in patches of radius 42, 48 and 54.
    const double cell = variant == 2 ? 15 : 11;
    const uint32_t s = t.Seed();
    const double radius = 42 + variant * 6;
    const Rgb warm{168, 156, 136}, cool{146, 150, 160};
    t.Region([&](double gx, double gy) { return Blobby(gx, gy, 0, 0, radius, 0.5, s); },
             [&](int x, int y, double) {
                 const double gx = x + 0.5 - TW / 2.0, gy = 2 * (y + 0.5 - TH / 2.0);
                 const double u = gx / cell, v = gy / cell;
                 const int ci = int(std::floor(u)), cj = int(std::floor(v));
                 double f1 = 1e9, f2 = 1e9, bx = 0, by = 0;
                 uint32_t id = 0;
                 // Finds the nearest and second nearest stone centres. The neighbouring cells must
                 // be searched as well, because a jittered centre next door can be closer than the
                 // one in the pixel's own cell.
                 for (int j = cj - 1; j <= cj + 1; ++j) {
                     for (int i = ci - 1; i <= ci + 1; ++i) {
                         const double px = i + 0.15 + 0.7 * HashUnit(i, j, s);
                         const double py = j + 0.15 + 0.7 * HashUnit(i, j, s + 1);
                         const double d = std::sqrt((u - px) * (u - px) + (v - py) * (v - py));
                         if (d < f1) {
                             f2 = f1;
                             f1 = d;
                             bx = u - px;
                             by = v - py;
                             id = Hash(i, j, s + 2);
                         } else if (d < f2) {
                             f2 = d;
                         }
                     }
                 }
                 // Zero midway between two stones and growing towards a centre, so a low limit
                 // leaves a line of mortar around the stones. Multiplying by the cell size keeps
                 // that line similar in width for both sizes of stone.
                 const double gap = (f2 - f1) * cell;
                 if (gap < 1.6) return Rgb{78, 72, 64};
                 Rgb c =
                     Mix(warm, cool, (id & 255) / 255.0) * (0.86 + 0.2 * ((id >> 8 & 255) / 255.0));
                 // The tiny addend avoids a division by zero at a stone's exact centre.
                 const double len = std::sqrt(bx * bx + by * by) + 1e-9;
                 const double rim = 1 - Smooth(1.6, 5, gap);
                 // Positive where the pixel lies up and to the left of its stone's centre, up to
                 // 1. The rim factor limits the shading to the border, so the top of a stone stays
                 // flat and its edge changes by at most 30 percent.
                 const double lit = -(bx * 0.6 + by * 0.8) / len;
                 c = c * (1 + rim * lit * 0.3);
                 return c * (0.95 + 0.1 * Noise(x * 0.7, y * 0.7, s + 3));
             },
             0.04);
    Rng& r = t.R();
    int x, y;
    // Keeps just the spots near the tile's edge, so the count of eight is an upper limit.
    for (int k = 0; k < 8; ++k)
        if (t.Spot(3, x, y) && Inset(x, y) < 0.3) Tuft(t, x, y, Rgb{84, 140, 56});
    (void)r;
}

// Large slabs laid along the floor's diagonals, in a square patch.
void Flagstones(Tile& t, int variant) {
    const uint32_t s = t.Seed();
    const double half = 34 + variant * 6;
    // Turns ground units by 45 degrees: (20, 0) becomes (10, 10). A limit on the larger of |u| and
    // |v| then gives a square whose sides follow the floor's diagonals.
    auto uv = [](double gx, double gy, double& u, double& v) {
        u = (gx + gy) / 2;
        v = (gx - gy) / 2;
    };
    t.Region(
        [&](double gx, double gy) {
            double u, v;
            uv(gx, gy, u, v);
            const double d = std::max(std::fabs(u), std::fabs(v));
            return (half - d) / half + (Noise(gx / 9, gy / 9, s) - 0.5) * 0.12;
        },
        [&](int x, int y, double) {
            const double gx = x + 0.5 - TW / 2.0, gy = 2 * (y + 0.5 - TH / 2.0);
            double u, v;
            uv(gx, gy, u, v);
            const double size = 13;
            // Adding 100 keeps the values positive over the whole tile, where u and v stay within
            // 40 of zero. The remainder that picks the shifted rows is therefore 0 or 1.
            const double row = std::floor((v + 100) / size);
            const double shift = (int(row) % 2) * size * 0.5;
            // Slabs are 18.2 long and 13 wide, and odd rows are shifted by 6.5 so the joints don't
            // line up. At u = v = 0 the row is 7, the shift 6.5 and the column 5, which puts the
            // pixel 15.5 along its slab and 9 across it, on the plain face.
            const double col = std::floor((u + 100 + shift) / (size * 1.4));
            const double fu = (u + 100 + shift) - col * size * 1.4;
            const double fv = (v + 100) - row * size;
            if (fu < 1.4 || fv < 1.4) return Rgb{86, 80, 70};
            const uint32_t id = Hash(uint32_t(col), uint32_t(row), s);
            Rgb c = Rgb{176, 168, 150} * (0.84 + 0.22 * ((id & 255) / 255.0));
            if (variant == 1) c = Mix(c, Rgb{190, 150, 120}, 0.35);
            if (fu < 3.2) c = c * 1.12; // lit edges face the top left
            if (fv < 3.2) c = c * 1.08;
            if (fu > size * 1.4 - 2.2 || fv > size - 2.2) c = c * 0.85;
            const double crack = Noise(x * 0.25, y * 0.5, s + 7);
            // A narrow band of noise values follows a contour of the noise, which shows as a thin
            // dark crack.
            if (crack > 0.48 && crack < 0.5) c = c * 0.8;
            return c * (0.95 + 0.1 * Noise(x * 0.8, y * 0.8, s + 3));
        },
        0.03);
    Rng& r = t.R();
    int x, y;
    for (int k = 0; k < 6; ++k)
        if (t.Spot(3, x, y) && Inset(x, y) < 0.35) Tuft(t, x, y, Rgb{84, 140, 56});
    (void)r;
}

void Sand(Tile& t, int variant) {
    const uint32_t s = t.Seed();
    const Rgb sand{222, 196, 140}, shade{196, 166, 112};
    t.Region([&](double gx, double gy) { return Blobby(gx, gy, 4, 0, 50, 0.7, s); },
             [&](int x, int y, double v) {
                 const double gx = x + 0.5 - TW / 2.0, gy = 2 * (y + 0.5 - TH / 2.0);
                 // The noise added inside the sine bends the ripples so they don't run as straight
                 // stripes.
                 const double ripple =
                     Sin((gx * 0.6 + gy * 0.25) * 0.5 + Noise(gx / 10, gy / 10, s) * 4);
                 Rgb c = Mix(shade, sand, 0.55 + 0.45 * ripple);
                 c = Mix(c, shade * 0.95, Smooth(0.2, 0, v) * 0.5);
                 return c * (0.96 + 0.08 * HashUnit(x, y, s));
             });
    Rng& r = t.R();
    int x, y;
    // The inset of at least 0.35 places the pebbles towards the middle of the tile, where the sand
    // lies.
    for (int k = 0; k < 8 + variant * 3; ++k)
        if (t.Spot(2, x, y, 0.35)) Pebble(t, x, y, Rgb{170, 160, 150} * r.Range(0.8, 1.1));
    if (variant == 1 && t.Spot(3, x, y, 0.45)) {
        // A shell.
        const Rgb shell{246, 214, 196};
        for (int dx = -2; dx <= 2; ++dx) t.Dot(x + dx, y, shell * (1 - std::abs(dx) * 0.05));
        for (int dx = -1; dx <= 1; ++dx) t.Dot(x + dx, y - 1, shell * 1.05);
        t.Dot(x, y + 1, shell * 0.8);
        // These two dots replace pixels of the row drawn first and give the shell its ribs, so
        // they have to come after it.
        t.Dot(x - 1, y, shell * 0.85);
        t.Dot(x + 1, y, shell * 0.85);
    }
    if (variant == 2) {
        for (int k = 0; k < 10; ++k)
            if (t.Spot(3, x, y) && Inset(x, y) < 0.3) Tuft(t, x, y, Rgb{138, 150, 70});
    }
}

void Dirt(Tile& t, int variant) {
    const uint32_t s = t.Seed();
    const Rgb dirt{140, 100, 62}, dark{104, 72, 44}, light{170, 128, 84};
    // Variant 0 is a round patch, while 1 and 2 are the same path along one floor diagonal or the
    // other. The path's value is 1 on its bent middle line and reaches 0 at 12 units to either
    // side, before the noise roughens it.
    auto shape = [&](double gx, double gy) {
        if (variant == 0) return Blobby(gx, gy, 0, 0, 48, 0.6, s);
        // A stretch of path along one diagonal of the floor, fading at both ends.
        const double u = variant == 1 ? (gx + gy) / 2 : (gx - gy) / 2;
        const double v = variant == 1 ? (gx - gy) / 2 : (gx + gy) / 2;
        const double bend = Sin(u * 0.08) * 4;
        return (1 - std::fabs(v - bend) / 12) * Smooth(48, 30, std::fabs(u)) +
               (Noise(gx / 8, gy / 8, s) - 0.5) * 0.5;
    };
    t.Region(shape, [&](int x, int y, double v) {
        const double n = Noise(x * 0.3, y * 0.6, s + 1);
        Rgb c = Mix(dark, light, n);
        c = Mix(c, dirt, 0.5);
        if (variant > 0) {
            // Wheel ruts.
            const double gx = x + 0.5 - TW / 2.0, gy = 2 * (y + 0.5 - TH / 2.0);
            const double w = variant == 1 ? (gx - gy) / 2 : (gx + gy) / 2;
            const double u = variant == 1 ? (gx + gy) / 2 : (gx - gy) / 2;
            // Repeats the turn and the bend used in shape, so the ruts follow the path; change
            // both together. Distances between 4 and 6 from the middle line give two ruts, each 2
            // units wide.
            const double off = std::fabs(w - Sin(u * 0.08) * 4);
            if (off > 4 && off < 6) c = c * 0.8;
        }
        c = Mix(c, dark, Smooth(0.25, 0, v) * 0.4);
        return c * (0.94 + 0.12 * HashUnit(x, y, s + 2));
    });
    Rng& r = t.R();
    int x, y;
    for (int k = 0; k < 12; ++k)
        if (t.Spot(2, x, y, 0.3)) Pebble(t, x, y, Rgb{150, 136, 120} * r.Range(0.8, 1.1));
}

void Pond(Tile& t, int variant) {
    const uint32_t s = t.Seed();
    const double radius = 44 + variant * 5;
    const Rgb deep{36, 84, 150}, shallow{74, 150, 178}, shore{196, 176, 128}, mud{128, 110, 80};
    t.Region([&](double gx, double gy) { return Blobby(gx, gy, 0, 2, radius, 0.45, s); },
             [&](int x, int y, double v) {
                 // The bands follow the shape's value inwards from the edge: shore to mud, mud to
                 // shallow, then shallow to deep water. With a radius of 44 and no noise, 0.1 lies
                 // 39.6 units from the centre.
                 if (v < 0.1) return Mix(shore, mud, Smooth(0.02, 0.1, v));
                 if (v < 0.16) return Mix(mud, shallow * 0.9, Smooth(0.1, 0.16, v));
                 Rgb c = Mix(shallow, deep, Smooth(0.16, 0.7, v));
                 const double gx = x + 0.5 - TW / 2.0, gy = 2 * (y + 0.5 - TH / 2.0);
                 const double wave = Sin(gy * 0.22 + Noise(gx / 12, gy / 12, s + 3) * 5);
                 // Just the crests of the wave pass this limit, which leaves thin light lines on
                 // the water.
                 if (wave > 0.93) c = Mix(c, Rgb{200, 230, 240}, 0.55);
                 return c;
             },
             0.02);
    Rng& r = t.R();
    int x, y;
    // Reeds along the back of the pond, a lily pad or two on the water.
    for (int k = 0; k < 10 + variant * 4; ++k) {
        // The reach of 8 covers the tallest reed: a stem of at most 7 pixels, with its head ending
        // at y - 8.
        if (!t.Spot(8, x, y, 0.2)) continue;
        const double gx = x + 0.5 - TW / 2.0, gy = 2 * (y + 0.5 - TH / 2.0);
        // Must take the same arguments as the region above, or the reeds would follow a different
        // shoreline. The test after it keeps points close to the edge, on either side of it.
        const double v = Blobby(gx, gy, 0, 2, radius, 0.45, s);
        if (v < -0.12 || v > 0.08) continue;
        const int h = 4 + r.Below(4);
        for (int i = 0; i < h; ++i) t.Dot(x, y - i, Rgb{60, 118, 48} * (0.8 + 0.05 * i));
        t.Dot(x + 1, y, Rgb{40, 80, 34});
        if (r.Unit() < 0.6) {
            t.Dot(x, y - h, Rgb{120, 76, 40});
            t.Dot(x, y - h - 1, Rgb{138, 88, 48});
        }
    }
    for (int k = 0; k < 1 + variant; ++k) {
        if (!t.Spot(4, x, y, 0.6)) continue;
        // The middle row is seven pixels wide and the rows above and below three. One pixel of the
        // upper row is left out as the notch.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                if (std::abs(dx) + 2 * std::abs(dy) <= 3 && !(dx == 1 && dy == -1))
                    t.Dot(x + dx, y + dy, Rgb{70, 146, 66} * (1.1 - 0.1 * dy));
        if (variant == 2) t.Dot(x, y - 1, Rgb{246, 170, 200});
    }
}

Material Mat(Rgb c, double shine, double grain) {
    // Sets the four fields the floor's figures share and leaves the others at their defaults.
    Material m;
    m.color = c;
    m.shine = shine;
    m.grain = grain;
    m.ambient = 0.45;
    return m;
}

// A point on the ground dx, dy pixels from an object's ground point, in a Model facing up.
Vec3 OnGround(double dx, double dy, double z = 0) {
    // The tilted view halves depth on the screen, so the ground distance is doubled. Down the
    // screen is towards the viewer, which is negative y: 10 pixels down becomes y = -20.
    return {dx, -2 * dy, z};
}

void Rocks(Tile& t, int variant) {
    Grass(t, 1);
    const Material stone = Mat({150, 146, 140}, 0.15, 0.25);
    const Material moss = Mat({80, 136, 56}, 0.05, 0.3);
    Model m(0);
    if (variant == 0) {
        m.Blob({0, 0, 8}, 15, 10, stone, 1);
        m.Blob({-4, -6, 18}, 8, 4, moss, 2);
        m.Blob({14, -8, 4}, 7, 5, stone, 3);
    } else {
        m.Blob({-10, 0, 6}, 11, 8, stone, 1);
        m.Blob({8, 6, 5}, 9, 7, stone, 2);
        m.Blob({4, -10, 3}, 6, 4, stone, 3);
        m.Blob({-12, -5, 13.5}, 6, 3, moss, 4);
    }
    // Figures rise up the screen from their ground point, so it is set below the tile's centre to
    // keep the whole figure near the middle.
    t.Object(m, TW / 2, TH / 2 + 6, 22, 8);
}

// A ring of toadstools.
void Mushrooms(Tile& t) {
    Grass(t, 0);
    const Material stem = Mat({236, 228, 206}, 0.2, 0);
    const Material red = Mat({214, 44, 40}, 0.5, 0);
    const Material brown = Mat({190, 136, 80}, 0.4, 0);
    Material spot = Mat({252, 248, 240}, 0.2, 0);
    spot.ambient = 0.8;
    Rng& r = t.R();
    Model m(0);
    for (int k = 0; k < 9; ++k) {
        // Nine places 40 degrees apart, each moved by up to 0.2 radians so the ring looks natural.
        // On the screen the ring is 36 pixels by 15 in radius.
        const double a = 2 * Pi * k / 9 + r.Range(-0.2, 0.2);
        const double size = r.Range(0.8, 1.25);
        const Vec3 g = OnGround(Cos(a) * 36, Sin(a) * 15);
        // Toadstools 1, 4 and 7 are brown and have no spots.
        const bool isRed = k % 3 != 1;
        // The stem, cap and spots of one toadstool share a group number, and each toadstool has
        // its own.
        m.Tube(g, g + Vec3{0, 0, 4 * size}, 1.3 * size, 1.1 * size, stem, 10 + k);
        m.Blob(g + Vec3{0, 0, 5.5 * size}, 3.6 * size, 2.4 * size, isRed ? red : brown, 10 + k);
        if (isRed) {
            m.Ball(g + Vec3{-1.4 * size, -2 * size, 7 * size}, 0.8 * size, spot, 10 + k);
            m.Ball(g + Vec3{1.3 * size, -3 * size, 6.2 * size}, 0.7 * size, spot, 10 + k);
        }
    }
    // Zero radii mean no shadow, as a single ellipse in the middle would not fit a ring.
    t.Object(m, TW / 2, TH / 2 + 2, 0, 0);
}

void Leaves(Tile& t, int variant) {
    const uint32_t s = t.Seed();
    // The wide fade of 0.25 lets the leaf litter thin out into the grass without a clear edge.
    t.Region([&](double gx, double gy) { return Blobby(gx, gy, 0, 0, 56, 0.6, s); },
             [&](int x, int y, double) {
                 return Mix(Rgb{72, 96, 44}, Rgb{104, 112, 52}, Noise(x * 0.2, y * 0.4, s)) *
                        (0.95 + 0.1 * HashUnit(x, y, s));
             },
             0.25);
    static const Rgb colours[4] = {{214, 120, 40}, {190, 70, 34}, {226, 176, 60}, {150, 96, 50}};
    Rng& r = t.R();
    int x, y;
    // Tries 40 leaves, or 60 in the second variant. Later ones cover earlier ones where they meet.
    for (int k = 0; k < 40 + variant * 20; ++k)
        if (t.Spot(2, x, y)) {
            const Rgb c = colours[r.Below(4)];
            Leaf(t, x, y, c * r.Range(0.85, 1.1));
        }
}

void Bush(Tile& t) {
    Grass(t, 0);
    const Material leaf = Mat({56, 120, 52}, 0.15, 0.35);
    const Material leaf2 = Mat({76, 146, 60}, 0.15, 0.35);
    const Material berry = Mat({200, 40, 60}, 0.8, 0);
    Model m(0);
    // Three overlapping masses, with the lighter leaf material on the highest one.
    m.Blob({-9, 0, 11}, 12, 10, leaf, 1);
    m.Blob({9, 2, 10}, 11, 9, leaf, 2);
    m.Blob({0, -3, 18}, 13, 10, leaf2, 3);
    m.Ball({-6, 8, 14}, 1.6, berry, 4);
    m.Ball({5, 9, 19}, 1.6, berry, 5);
    m.Ball({10, 10, 10}, 1.6, berry, 6);
    t.Object(m, TW / 2, TH / 2 + 8, 24, 8);
}

// An upright cylinder of flat facets, its cut face on top.
void Cylinder(Model& m, Vec3 base, double r, double h, const Material& side, const Material& top,
              int group) {
    // Each side adds an upright quad and one triangle of the cut face. No bottom is built, so the
    // shape has to stand on something when seen from above.
    constexpr int sides = 14;
    for (int i = 0; i < sides; ++i) {
        const double a0 = 2 * Pi * i / sides, a1 = 2 * Pi * (i + 1) / sides;
        const Vec3 p0 = base + Vec3{Cos(a0) * r, Sin(a0) * r, 0};
        const Vec3 p1 = base + Vec3{Cos(a1) * r, Sin(a1) * r, 0};
        m.Quad(p0, p1, p1 + Vec3{0, 0, h}, p0 + Vec3{0, 0, h}, side, group);
        m.Tri(base + Vec3{0, 0, h}, p0 + Vec3{0, 0, h}, p1 + Vec3{0, 0, h}, top, group);
    }
}

void Stump(Tile& t) {
    Grass(t, 2);
    const Material bark = Mat({112, 78, 48}, 0.1, 0.3);
    const Material wood = Mat({214, 178, 118}, 0.1, 0.1);
    Material ring = wood;
    ring.color = {176, 134, 84};
    Model m(0);
    m.Tube({-8, -6, 1.5}, {-15, -11, 0.8}, 3.4, 1.8, bark, 2);
    m.Tube({9, -3, 1.5}, {15, -6, 0.8}, 3, 1.6, bark, 3);
    m.Tube({3, 8, 1.5}, {6, 13, 0.8}, 3, 1.6, bark, 4);
    Cylinder(m, {0, 0, 0}, 10, 10, bark, wood, 1);
    // The ring and the heart are very thin discs laid on the cut. Their tops lie at 10.07 and
    // 10.12 over the trunk's 10, so the surfaces don't share a height and the smaller disc shows
    // on top.
    Cylinder(m, {0, 0, 10.05}, 6, 0.02, wood, ring, 5);
    Cylinder(m, {0, 0, 10.1}, 2.5, 0.02, wood, wood, 6);
    t.Object(m, TW / 2, TH / 2 + 10, 20, 7);
}

void Hay(Tile& t) {
    const uint32_t s = t.Seed();
    t.Region([&](double gx, double gy) { return Blobby(gx, gy, 0, 0, 56, 0.7, s); },
             [&](int x, int y, double) {
                 return Mix(Rgb{150, 150, 70}, Rgb{190, 176, 96}, Noise(x * 0.3, y * 0.5, s)) *
                        (0.92 + 0.16 * HashUnit(x, y, s));
             },
             0.3);
    int x, y;
    // The tufts carry most of the look: up to 40 straw-coloured ones, kept at an inset of 0.2 or
    // more so they stand on the yellowed ground.
    for (int k = 0; k < 40; ++k)
        if (t.Spot(3, x, y, 0.2)) Tuft(t, x, y, Rgb{196, 180, 96});
}

} // namespace

Picture FloorPicture() {
    Picture sheet(FloorWidth, FloorHeight);
    // Made once and finished before the first tile copies from it. A separate one per tile would
    // repeat the same work, as its seeds are fixed.
    Ground ground;
    const int columns = FloorWidth / TW;
    for (int index = 0; index < 30; ++index) {
        // Painters also use the seed plus small numbers up to 7, so steps of 77 keep one tile's
        // seeds apart from the next one's.
        Tile t(ground, 1000 + uint32_t(index) * 77);
        // The index is a tile's place in the sheet, and other code depends on it: FloorSample
        // picks cells 0, 6, 9, 13, 19 and 22 by number. Moving a kind changes what that sample
        // shows.
        switch (index) {
        case 0:
        case 1:
        case 2:
        case 3:
            Grass(t, index);
            break;
        case 4:
        case 5:
        case 6:
        case 7:
            Flowers(t, index - 4);
            break;
        case 8:
        case 9:
        case 10:
            Cobbles(t, index - 8);
            break;
        case 11:
        case 12:
            Flagstones(t, index - 11);
            break;
        case 13:
        case 14:
        case 15:
            Sand(t, index - 13);
            break;
        case 16:
        case 17:
        case 18:
            Dirt(t, index - 16);
            break;
        case 19:
        case 20:
        case 21:
            Pond(t, index - 19);
            break;
        case 22:
        case 23:
            Rocks(t, index - 22);
            break;
        case 24:
            Mushrooms(t);
            break;
        case 25:
        case 26:
            Leaves(t, index - 25);
            break;
        case 27:
            Bush(t);
            break;
        case 28:
            Stump(t);
            break;
        // Index 29, the last cell.
        default:
            Hay(t);
            break;
        }
        // Cells fill row by row: with five columns, index 7 goes to column 2 of row 1, at (320,
        // 80).
        t.Store(sheet, (index % columns) * TW, (index / columns) * TH);
    }
    return sheet;
}

} // namespace picturegen
