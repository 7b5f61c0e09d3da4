/*
 * Supplies the arithmetic, pixel access and repeatable noise for drawing, and a small software
 * renderer on top of them. A Model turns each shape into screen points and depths as it is added,
 * so the facing is fixed at construction and Render deals with flat shapes. Render draws them into
 * a buffer of 3 x 3 samples per pixel with a depth test, averages that down to pixels, adds dark
 * lines and then writes the cell. The picture stays untouched until that last pass.
 */
#include "Paint.h"

#include <algorithm>
#include <cmath>

namespace picturegen::paint {

double Sin(double x) {
    const double twoPi = 2 * Pi;
    // Takes off the nearest whole number of turns, leaving x within half a turn of zero: 7 / 2pi +
    // 0.5 is 1.61, so one turn goes and 0.717 remains.
    x -= std::floor(x / twoPi + 0.5) * twoPi;
    // Sin(Pi - x) equals Sin(x), so folding the outer quarters inwards keeps the value and brings
    // x into the range where the short series is accurate.
    if (x > Pi / 2) x = Pi - x;
    if (x < -Pi / 2) x = -Pi - x;
    // Taylor series to x^15: below 1e-10 off on [-pi/2, pi/2].
    const double x2 = x * x;
    double term = x, sum = x;
    for (int k = 1; k <= 7; ++k) {
        // Each term comes from the one before: k = 1 divides by 2 * 3 for -x^3/6, k = 2 by 4 * 5
        // for x^5/120.
        term *= -x2 / double((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

double Cos(double x) {
    return Sin(x + Pi / 2);
}

double Clamp(double v, double lo, double hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

double Smooth(double edge0, double edge1, double x) {
    // The edges must differ, as their distance is the divisor. With edge0 above edge1 the ramp
    // falls instead: edges 10 and 0 give t = 0.8 at x = 2.
    const double t = Clamp((x - edge0) / (edge1 - edge0), 0, 1);
    return t * t * (3 - 2 * t);
}

void Put(Picture& picture, int x, int y, Rgb color) {
    auto byte = [](double v) { return int(std::floor(Clamp(v, 0, 255) + 0.5)); };
    int r = byte(color.r), g = byte(color.g), b = byte(color.b);
    // The textures keep 5 bits per channel; stay clear of lime there too.
    if (r < 8 && b < 8 && g >= 248) g = 247;
    uint8_t* p = picture.At(x, y);
    p[0] = uint8_t(r);
    p[1] = uint8_t(g);
    p[2] = uint8_t(b);
}

void PutKey(Picture& picture, int x, int y) {
    uint8_t* p = picture.At(x, y);
    p[0] = 0;
    p[1] = 255;
    p[2] = 0;
}

Rgb Get(const Picture& picture, int x, int y) {
    const uint8_t* p = picture.At(x, y);
    return {double(p[0]), double(p[1]), double(p[2])};
}

// The arguments get different multipliers, so swapping two of them gives another value. Unsigned
// wrap-around is part of the mixing, and the shifts carry high bits down into the low ones.
uint32_t Hash(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h =
        a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

double HashUnit(uint32_t a, uint32_t b, uint32_t c) {
    return Hash(a, b, c) / 4294967296.0;
}

double Noise(double x, double y, uint32_t seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    // Going through int32_t lets negative cells wrap: -1 becomes 0xFFFFFFFF and ix + 1 becomes 0,
    // so the pattern runs on across zero. Coordinates must fit in an int32_t.
    const auto ix = uint32_t(int32_t(fx)), iy = uint32_t(int32_t(fy));
    double tx = x - fx, ty = y - fy;
    // Eases the position so the slope is zero at cell borders; plain linear blending would show
    // creases along the grid.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double a = HashUnit(ix, iy, seed), b = HashUnit(ix + 1, iy, seed);
    const double c = HashUnit(ix, iy + 1, seed), d = HashUnit(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

uint32_t Rng::Next() {
    // The state itself just steps by an odd constant and a copy of it is scrambled, so a zero seed
    // works as well as another and the state takes 2^64 steps to repeat.
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 32);
}

double Rng::Unit() {
    return Next() / 4294967296.0;
}
double Rng::Range(double lo, double hi) {
    return lo + (hi - lo) * Unit();
}
int Rng::Below(int n) {
    // An n of zero or less returns 0 without drawing a number, so the sequence does not advance in
    // that case.
    return n <= 0 ? 0 : int(Next() % uint32_t(n));
}

void Bounds::Add(double x, double y, double r) {
    x0 = std::min(x0, x - r);
    y0 = std::min(y0, y - r);
    x1 = std::max(x1, x + r);
    y1 = std::max(y1, y + r);
}

void Bounds::Add(const Bounds& other) {
    // An empty box still holds its inverted limits of 1e30 and -1e30; adding those as corners
    // would stretch this box over everything.
    if (other.Empty()) return;
    Add(other.x0, other.y0, 0);
    Add(other.x1, other.y1, 0);
}

// Camera: 30 degrees down.
static constexpr double CamCos = 0.86602540378443865;
static constexpr double CamSin = 0.5;

// Forward is (sin, cos) and right is (cos, -sin) on the ground. Facing 90 gives forward (1, 0),
// which is screen right.
Model::Model(double facingDegrees) : facing_(facingDegrees) {
    const double a = facingDegrees * Pi / 180;
    fx_ = Sin(a);
    fy_ = Cos(a);
    rx_ = fy_;
    ry_ = -fx_;
}

Model::Point Model::Project(Vec3 v) const {
    const double wx = v.x * rx_ + v.y * fx_;
    const double wy = v.x * ry_ + v.y * fy_;
    // Screen y grows downwards and depth grows away from the viewer. A point 10 up lands at y =
    // -8.66 with depth -5; one 10 further away lands at y = -5 with depth 8.66. This is a pure
    // rotation, so lengths and depths share one unit.
    return {wx, -(v.z * CamCos + wy * CamSin), wy * CamCos - v.z * CamSin};
}

void Model::Ball(Vec3 c, double r, const Material& m, int group) {
    Blob(c, r, r, m, group);
}

void Model::Blob(Vec3 c, double rx, double ry, const Material& m, int group) {
    Prim p{};
    p.kind = Kind::Ball;
    p.p[0] = Project(c);
    p.r[0] = rx;
    p.r[1] = ry;
    p.m = m;
    p.group = group;
    // The seed follows from the position in the list, 17 for the first shape and 7936 for the
    // second, so mottling differs between shapes. Inserting a shape earlier changes the grain of
    // those after it.
    p.seed = uint32_t(prims_.size() * 7919 + 17);
    prims_.push_back(p);
}

void Model::Tube(Vec3 a, Vec3 b, double ra, double rb, const Material& m, int group) {
    Prim p{};
    p.kind = Kind::Tube;
    p.p[0] = Project(a);
    p.p[1] = Project(b);
    p.r[0] = ra;
    p.r[1] = rb;
    p.m = m;
    p.group = group;
    p.seed = uint32_t(prims_.size() * 7919 + 17);
    prims_.push_back(p);
}

void Model::Tri(Vec3 a, Vec3 b, Vec3 c, const Material& m, int group) {
    Prim p{};
    p.kind = Kind::Tri;
    p.p[0] = Project(a);
    p.p[1] = Project(b);
    p.p[2] = Project(c);
    // The normal of the projected triangle, from its screen points and depths.
    const Point& A = p.p[0];
    const Point& B = p.p[1];
    const Point& C = p.p[2];
    const double ux = B.x - A.x, uy = B.y - A.y, uz = -(B.depth - A.depth);
    const double vx = C.x - A.x, vy = C.y - A.y, vz = -(C.depth - A.depth);
    double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    // Turns the normal towards the viewer, so the winding of the corners does not matter and
    // either side is lit as a front.
    if (nz < 0) nx = -nx, ny = -ny, nz = -nz;
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    // Corners on one line have no normal; such a triangle is dropped before the division and
    // leaves no entry in the list.
    if (len <= 0) return;
    p.n[0] = nx / len;
    p.n[1] = ny / len;
    p.n[2] = nz / len;
    p.m = m;
    p.group = group;
    p.seed = uint32_t(prims_.size() * 7919 + 17);
    prims_.push_back(p);
}

// The corners must go round the outline in order, because the split runs from a to c. The halves
// are separate shapes with their own normals and grain seeds.
void Model::Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, const Material& m, int group) {
    Tri(a, b, c, m, group);
    Tri(a, c, d, m, group);
}

// The box is in unscaled screen units, before the scale and offset of Render. It leaves out the
// outline, which needs one more pixel on each side.
Bounds Model::ScreenBounds() const {
    Bounds b;
    for (const Prim& p : prims_) {
        switch (p.kind) {
        case Kind::Ball:
            b.Add(p.p[0].x - p.r[0], p.p[0].y - p.r[1], 0);
            b.Add(p.p[0].x + p.r[0], p.p[0].y + p.r[1], 0);
            break;
        case Kind::Tube:
            b.Add(p.p[0].x, p.p[0].y, p.r[0]);
            b.Add(p.p[1].x, p.p[1].y, p.r[1]);
            break;
        case Kind::Tri:
            for (const Point& q : p.p) b.Add(q.x, q.y, 0);
            break;
        }
    }
    return b;
}

namespace {

struct Light {
    double lx, ly, lz, hx, hy, hz;
    Light() {
        // From the top left, a little towards the viewer.
        double x = -0.45, y = -0.65, z = 0.62;
        double len = std::sqrt(x * x + y * y + z * z);
        lx = x / len, ly = y / len, lz = z / len;
        // The viewer is at (0, 0, 1), so adding 1 to z and normalising gives the direction halfway
        // between light and viewer, where the highlight peaks.
        x = lx, y = ly, z = lz + 1;
        len = std::sqrt(x * x + y * y + z * z);
        hx = x / len, hy = y / len, hz = z / len;
    }
};

Rgb Shade(const Material& m, double nx, double ny, double nz, double u, double v, uint32_t seed) {
    static const Light light;
    double grain = 1;
    // Noise is centred on zero first, so a grain of 0.2 varies the brightness between 0.8 and 1.2
    // and keeps the average.
    if (m.grain > 0) grain += m.grain * (Noise(u * 2.5, v * 2.5, seed) - 0.5) * 2;
    if (m.glow) return m.color * (0.9 + 0.25 * nz) * grain;
    const double diffuse = std::max(0.0, nx * light.lx + ny * light.ly + nz * light.lz);
    // Runs from ambient on the dark side to 1.12 facing the light: ambient 0.5 with diffuse 0.5
    // gives 0.81. Results above 255 are allowed here, as Put clamps them after averaging.
    const double intensity = m.ambient + (1.12 - m.ambient) * diffuse;
    double highlight = std::max(0.0, nx * light.hx + ny * light.hy + nz * light.hz);
    double power = 1;
    for (int i = 0; i < m.hardness; ++i) power *= highlight;
    highlight = m.shine * power * 255;
    return m.color * (intensity * grain) + Rgb{highlight, highlight, highlight};
}

} // namespace

void Model::Render(Picture& picture, int left, int top, int w, int h, double scale, double offsetX,
                   double offsetY) const {
    constexpr int S = 3; // samples per pixel on each axis
    const int W = w * S, H = h * S;
    const double inf = 1e30;
    std::vector<Rgb> color(size_t(W) * size_t(H));
    std::vector<double> depth(size_t(W) * size_t(H), inf);
    // A group of -1 marks an empty sample, so shapes need group numbers of zero or more to show
    // up.
    std::vector<int> group(size_t(W) * size_t(H), -1);
    // Lengths and depths are both multiplied by k, which keeps the bulge of a ball comparable with
    // the distance between shapes.
    const double k = scale * S;
    auto sx = [&](double x) { return (x * scale + offsetX) * S; };
    auto sy = [&](double y) { return (y * scale + offsetY) * S; };

    auto plot = [&](int i, int j, double d, const Prim& p, Rgb c) {
        const size_t at = size_t(j) * size_t(W) + size_t(i);
        // On equal depth the shape added first stays.
        if (d >= depth[at]) return;
        depth[at] = d;
        color[at] = c;
        group[at] = p.group;
    };
    auto range = [](double lo, double hi, int limit, int& a, int& b) {
        // Clips to the buffer with a sample to spare. A shape wholly outside ends up with a > b,
        // so its loops do not run.
        a = std::max(0, int(std::floor(lo)) - 1);
        b = std::min(limit - 1, int(std::floor(hi)) + 1);
    };

    for (const Prim& p : prims_) {
        int i0, i1, j0, j1;
        if (p.kind == Kind::Ball) {
            const double cx = sx(p.p[0].x), cy = sy(p.p[0].y), cd = p.p[0].depth * k;
            const double rx = p.r[0] * k, ry = p.r[1] * k, rmin = std::min(rx, ry);
            range(cx - rx, cx + rx, W, i0, i1);
            range(cy - ry, cy + ry, H, j0, j1);
            for (int j = j0; j <= j1; ++j) {
                for (int i = i0; i <= i1; ++i) {
                    const double u = (i + 0.5 - cx) / rx, v = (j + 0.5 - cy) / ry;
                    const double d2 = u * u + v * v;
                    if (d2 >= 1) continue;
                    const double nz = std::sqrt(1 - d2);
                    // The surface bulges towards the viewer by the smaller radius, so a wide flat
                    // blob does not poke through its neighbours.
                    plot(i, j, cd - nz * rmin, p, Shade(p.m, u, v, nz, u, v, p.seed));
                }
            }
        } else if (p.kind == Kind::Tube) {
            const double ax = sx(p.p[0].x), ay = sy(p.p[0].y), ad = p.p[0].depth * k;
            const double bx = sx(p.p[1].x), by = sy(p.p[1].y), bd = p.p[1].depth * k;
            const double ra = p.r[0] * k, rb = p.r[1] * k;
            const double rmax = std::max(ra, rb);
            range(std::min(ax, bx) - rmax, std::max(ax, bx) + rmax, W, i0, i1);
            range(std::min(ay, by) - rmax, std::max(ay, by) + rmax, H, j0, j1);
            const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
            const double len = std::sqrt(len2);
            for (int j = j0; j <= j1; ++j) {
                for (int i = i0; i <= i1; ++i) {
                    const double px = i + 0.5 - ax, py = j + 0.5 - ay;
                    // Finds the nearest point on the axis; clamping it to the ends gives round
                    // caps. A tube seen end on has no length on screen and uses end a alone.
                    const double t = len2 > 0 ? Clamp((px * dx + py * dy) / len2, 0, 1) : 0;
                    const double qx = px - dx * t, qy = py - dy * t;
                    const double r = ra + (rb - ra) * t;
                    const double dist2 = qx * qx + qy * qy;
                    if (r <= 0 || dist2 >= r * r) continue;
                    const double nx = qx / r, ny = qy / r;
                    const double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
                    // Signed distance from the axis in radii, which with the distance along the
                    // axis makes the grain follow the tube.
                    const double side = len > 0 ? (px * dy - py * dx) / (len * r) : nx;
                    plot(i, j, ad + (bd - ad) * t - nz * r, p,
                         Shade(p.m, nx, ny, nz, t * len / (0.5 * (ra + rb)), side, p.seed));
                }
            }
        } else {
            double X[3], Y[3], D[3];
            for (int q = 0; q < 3; ++q) {
                X[q] = sx(p.p[q].x);
                Y[q] = sy(p.p[q].y);
                D[q] = p.p[q].depth * k;
            }
            range(std::min({X[0], X[1], X[2]}), std::max({X[0], X[1], X[2]}), W, i0, i1);
            range(std::min({Y[0], Y[1], Y[2]}), std::max({Y[0], Y[1], Y[2]}), H, j0, j1);
            const double area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
            if (area == 0) continue;
            for (int j = j0; j <= j1; ++j) {
                for (int i = i0; i <= i1; ++i) {
                    const double px = i + 0.5, py = j + 0.5;
                    // Weights of the corners. Dividing by the signed area makes them positive
                    // inside for either winding, and a sample on a shared edge passes in both
                    // triangles, leaving no gap.
                    const double w0 =
                        ((X[1] - px) * (Y[2] - py) - (X[2] - px) * (Y[1] - py)) / area;
                    const double w1 =
                        ((X[2] - px) * (Y[0] - py) - (X[0] - px) * (Y[2] - py)) / area;
                    const double w2 = 1 - w0 - w1;
                    if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                    plot(i, j, w0 * D[0] + w1 * D[1] + w2 * D[2], p,
                         Shade(p.m, p.n[0], p.n[1], p.n[2], px / k, py / k, p.seed));
                }
            }
        }
    }

    // Down to whole pixels: a pixel is part of the figure when most of its samples are.
    const size_t cells = size_t(w) * size_t(h);
    std::vector<Rgb> pix(cells);
    std::vector<double> pixDepth(cells, inf);
    std::vector<int> pixGroup(cells, -1);
    std::vector<char> solid(cells, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Rgb sum;
            int count = 0;
            double best = inf;
            int bestGroup = -1;
            for (int j = 0; j < S; ++j) {
                for (int i = 0; i < S; ++i) {
                    const size_t at = size_t(y * S + j) * size_t(W) + size_t(x * S + i);
                    if (group[at] < 0) continue;
                    sum = sum + color[at];
                    ++count;
                    if (depth[at] < best) best = depth[at], bestGroup = group[at];
                }
            }
            const size_t at = size_t(y) * size_t(w) + size_t(x);
            // Five of the nine samples are enough, four are not. The colour averages covered
            // samples alone, so the empty background does not darken the rim.
            if (count * 2 > S * S) {
                solid[at] = 1;
                pix[at] = sum * (1.0 / count);
                // Back from samples to pixels, the unit of step * scale below.
                pixDepth[at] = best / S;
                pixGroup[at] = bestGroup;
            }
        }
    }

    // Dark lines: on the far side where a part passes in front of another, and round the
    // whole figure.
    const double partStep = 1.5, selfStep = 7;
    // Lines are written to a copy, so neighbours are compared and averaged from colours that are
    // not yet darkened.
    std::vector<Rgb> out = pix;
    std::vector<char> edge(cells, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t at = size_t(y) * size_t(w) + size_t(x);
            if (solid[at]) {
                static const int n4[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (const auto& n : n4) {
                    const int qx = x + n[0], qy = y + n[1];
                    if (qx < 0 || qy < 0 || qx >= w || qy >= h) continue;
                    const size_t q = size_t(qy) * size_t(w) + size_t(qx);
                    if (!solid[q]) continue;
                    // At scale 1 another part 2 units nearer draws a line, while a fold within the
                    // same part must be over 7 units nearer.
                    const double step = pixGroup[q] != pixGroup[at] ? partStep : selfStep;
                    if (pixDepth[q] < pixDepth[at] - step * scale) {
                        out[at] = pix[at] * 0.5;
                        break;
                    }
                }
                continue;
            }
            Rgb sum;
            int count = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int qx = x + dx, qy = y + dy;
                    if (qx < 0 || qy < 0 || qx >= w || qy >= h) continue;
                    const size_t q = size_t(qy) * size_t(w) + size_t(qx);
                    if (solid[q]) sum = sum + pix[q], ++count;
                }
            }
            if (count > 0) {
                // The outline takes a dark tint of the pixels it touches: an average of (200, 100,
                // 50) becomes about (43, 23, 22).
                out[at] = Mix(sum * (0.3 / count), Rgb{22, 14, 30}, 0.45);
                edge[at] = 1;
            }
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t at = size_t(y) * size_t(w) + size_t(x);
            // The rest of the cell is filled with lime, so whatever was there is replaced. The
            // cell must lie inside the picture, as nothing here clips it.
            if (solid[at] || edge[at])
                Put(picture, left + x, top + y, out[at]);
            else
                PutKey(picture, left + x, top + y);
        }
    }
}

} // namespace picturegen::paint
