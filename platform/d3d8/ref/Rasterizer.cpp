#include "d3d8/ref/Rasterizer.h"

#include "d3d8/DeviceRules.h"
#include "d3d8/ref/SpanShader.h"
#include "d3d8/ref/Triangle.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#include <emmintrin.h>
#endif

namespace d3d8::detail {

namespace {

std::atomic<bool> rectangleFastPath{true};

// Positions are clamped to +-2^20 pixels so that every edge product fits in 64 bits.
constexpr double kPositionLimit = double(int64_t(1) << 20) * double(kSubpixels);

struct SnappedVertex {
    int64_t x, y;        // 1/kSubpixels pixel
    double a[kChannels]; // colour 0..255, s = u * texWidth, t = v * texHeight, z * kDepthScale
};

int64_t FloorDiv(int64_t a, int64_t b) { // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
int64_t CeilDiv(int64_t a, int64_t b) {
    return -FloorDiv(-a, b);
}

// std::llrint, in line: on x86-64 the C library's is this one instruction, which the compiler
// would otherwise call (it keeps the call for errno).
int64_t RoundToInt64(double v) {
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
    return _mm_cvtsd_si64(_mm_set_sd(v));
#else
    return std::llrint(v);
#endif
}

int64_t ToFixed(double v) {
    v *= 4294967296.0;
    constexpr double kMax = 4611686018427387904.0; // 2^62
    if (!(v > -kMax)) v = -kMax;                   // also NaN
    if (v > kMax) v = kMax;
    return RoundToInt64(v);
}

bool Snap(const Vertex& v, int texWidth, int texHeight, SnappedVertex& out) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
    const double x = std::clamp(double(v.x) * kSubpixels, -kPositionLimit, kPositionLimit);
    const double y = std::clamp(double(v.y) * kSubpixels, -kPositionLimit, kPositionLimit);
    out.x = RoundToInt64(x);
    out.y = RoundToInt64(y);
    out.a[kR] = double((v.color >> 16) & 255);
    out.a[kG] = double((v.color >> 8) & 255);
    out.a[kB] = double(v.color & 255);
    out.a[kA] = double(v.color >> 24);
    const double s = (double(v.u) + kTexelNudge) * texWidth;
    const double t = (double(v.v) + kTexelNudge) * texHeight;
    out.a[kS] = std::isfinite(s) ? s : 0.0;
    out.a[kT] = std::isfinite(t) ? t : 0.0;
    const double z = double(v.z) * kDepthScale;
    out.a[kZ] = std::isfinite(z) ? z : 0.0;
    return true;
}

// Twice the signed area of triangle (a, b, c) in subpixels squared; positive is clockwise on
// screen (y grows downward).
int64_t Area(const SnappedVertex& a, const SnappedVertex& b, const SnappedVertex& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool Culled(int64_t area, DWORD cull) {
    return (cull == D3DCULL_CCW && area < 0) || (cull == D3DCULL_CW && area > 0);
}

// The triangle's bounding box in pixels.
void SetUpBounds(const SnappedVertex& a, const SnappedVertex& b, const SnappedVertex& c,
                 Triangle& tri) {
    const int64_t minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
    const int64_t minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
    tri.i0 = CeilDiv(minX, kSubpixels);
    tri.j0 = CeilDiv(minY, kSubpixels);
    tri.i1 = FloorDiv(maxX, kSubpixels);
    tri.j1 = FloorDiv(maxY, kSubpixels);
}

// The planes of triangle (a, b, c) of the given area (not 0), from pixel (tri.i0, tri.j0).
void SetUpPlanes(const SnappedVertex& a, const SnappedVertex& b, const SnappedVertex& c,
                 int64_t area, Triangle& tri) {
    const double det = double(area) / double(kSubpixels * kSubpixels);
    const double xa = double(a.x) / kSubpixels, ya = double(a.y) / kSubpixels;
    const double xba = double(b.x - a.x) / kSubpixels, yba = double(b.y - a.y) / kSubpixels;
    const double xca = double(c.x - a.x) / kSubpixels, yca = double(c.y - a.y) / kSubpixels;
    const double ox = double(tri.i0) - xa, oy = double(tri.j0) - ya;
    for (int ch = 0; ch < kChannels; ++ch) {
        const double da = b.a[ch] - a.a[ch], dc = c.a[ch] - a.a[ch];
        if (da == 0 && dc == 0) {
            // A constant (one colour, no texture, flat depth): the general formula gives exactly
            // this, at a fraction of the cost.
            tri.planes[ch] = Plane{ToFixed(a.a[ch]), 0, 0};
            continue;
        }
        const double dx = (da * yca - dc * yba) / det;
        const double dy = (dc * xba - da * xca) / det;
        tri.planes[ch].base = ToFixed(a.a[ch] + dx * ox + dy * oy);
        tri.planes[ch].dx = ToFixed(dx);
        tri.planes[ch].dy = ToFixed(dy);
    }
}

// Sets up triangle (a, b, c). False when it has no area or is culled.
bool SetUp(const SnappedVertex& a, const SnappedVertex& b, const SnappedVertex& c, DWORD cull,
           Triangle& tri) {
    const int64_t area = Area(a, b, c);
    if (area == 0 || Culled(area, cull)) return false;

    const SnappedVertex* p[3] = {&a, &b, &c};
    if (area < 0) std::swap(p[1], p[2]);
    for (int k = 0; k < 3; ++k) {
        const SnappedVertex& P = *p[k];
        const SnappedVertex& Q = *p[(k + 1) % 3];
        Edge& e = tri.edges[k];
        e.a = -kSubpixels * (Q.y - P.y);
        e.b = kSubpixels * (Q.x - P.x);
        e.c = -(Q.x - P.x) * P.y + (Q.y - P.y) * P.x;
        // Top edge: horizontal with the inside below; left edge: going up. Centres exactly on
        // any other edge are outside.
        const bool topLeft = (Q.y == P.y && Q.x > P.x) || Q.y < P.y;
        if (!topLeft) e.c -= 1;
    }
    SetUpBounds(a, b, c, tri);
    SetUpPlanes(a, b, c, area, tri);
    return true;
}

// The attributes at pixel (i, j) and their steps along the row.
void StartValues(const Triangle& tri, int64_t i, int64_t j, int64_t* v, int64_t* d) {
    const uint64_t di = uint64_t(i - tri.i0), dj = uint64_t(j - tri.j0);
    for (int ch = 0; ch < kChannels; ++ch) {
        const Plane& p = tri.planes[ch];
        v[ch] = int64_t(uint64_t(p.base) + di * uint64_t(p.dx) + dj * uint64_t(p.dy));
        d[ch] = p.dx;
    }
}

// Draws the triangle's spans, row by row, within the target's rows.
void FillTriangle(const RasterTarget& target, SpanShader& shader, const Triangle& tri) {
    shader.BeginTriangle(tri);
    const int64_t rowFirst = std::max<int64_t>({tri.j0, 0, target.rowBegin});
    const int64_t rowLast = std::min<int64_t>({tri.j1, target.height - 1, target.rowEnd - 1});
    int64_t v[kChannels], d[kChannels];
    for (int64_t j = rowFirst; j <= rowLast; ++j) {
        int64_t lo = std::max<int64_t>(tri.i0, 0);
        int64_t hi = std::min<int64_t>(tri.i1, target.width - 1);
        bool empty = false;
        for (const Edge& e : tri.edges) {
            const int64_t k = e.b * j + e.c;
            if (e.a > 0)
                lo = std::max(lo, CeilDiv(-k, e.a));
            else if (e.a < 0)
                hi = std::min(hi, FloorDiv(k, -e.a));
            else if (k < 0)
                empty = true;
        }
        if (empty || lo > hi) continue;
        StartValues(tri, lo, j, v, d);
        shader.Span(int(j), lo, hi - lo + 1, v, d);
    }
}

// An axis-aligned rectangle v0..v3 with diagonal v0-v2.
bool IsRectangle(const SnappedVertex* s) {
    return (s[0].y == s[1].y && s[1].x == s[2].x && s[2].y == s[3].y && s[3].x == s[0].x) ||
           (s[0].x == s[1].x && s[1].y == s[2].y && s[2].x == s[3].x && s[3].y == s[0].y);
}

// Whether the two triangles of rectangle s, (s0, s1, s2) and (s0, s2, s3), are sure to get the
// same planes from SetUp, decided from the corners alone. They share det, ox and oy (the same
// area, the same bounding box). With w, h the rectangle's sides (signed) and dk = ak - a0, the
// terms of SetUp that multiply a zero offset drop out (x - (+-0) is x, and the sign of a zero
// never reaches a fixed-point value), leaving:
//   s1 beside s0:  first  dx = d1*h / det,           dy = (d2*w - d1*w) / det
//                  second dx = (d2*h - d3*h) / det,  dy = d3*w / det
//   s1 below s0:   first  dx = (d1*h - d2*h) / det,  dy = -(d1*w) / det
//                  second dx = -(d3*h) / det,        dy = (d3*w - d2*w) / det
// These are the same doubles, so the same planes, when each channel
// - changes along one side only, a1 == a0 and a2 == a3 or a3 == a0 and a2 == a1 (then one of
//   d1, d3 is 0 and d2 equals the other); or
// - is a colour (whole numbers to 255: every product and difference above is exact, as the sides
//   are below 2^30 subpixels) and affine, a0 + a2 == a1 + a3 (then d2 - d1 == d3 exactly).
// Otherwise (texture coordinates or depth changing along both sides, a colour that is not affine)
// false: the two set-ups decide.
bool PlanesAgree(const SnappedVertex* s) {
    for (int ch = 0; ch < kChannels; ++ch) {
        const double a0 = s[0].a[ch], a1 = s[1].a[ch], a2 = s[2].a[ch], a3 = s[3].a[ch];
        if ((a1 == a0 && a2 == a3) || (a3 == a0 && a2 == a1)) continue;
        if (ch <= kA && a0 + a2 == a1 + a3) continue;
        return false;
    }
    return true;
}

// Sets up rectangle s as its first triangle, (s0, s1, s2), for the planes and bounding box of
// both: false when it has no area or is culled. The second triangle has the same area, so the
// same outcome (s1 beside s0: both w*h; below: both -w*h). Its edges are not set up.
bool SetUpRectangle(const SnappedVertex* s, DWORD cull, Triangle& tri) {
    const int64_t area = Area(s[0], s[1], s[2]);
    if (area == 0 || Culled(area, cull)) return false;
    SetUpBounds(s[0], s[1], s[2], tri);
    SetUpPlanes(s[0], s[1], s[2], area, tri);
    return true;
}

// Draws axis-aligned quad s as one rectangle when its two triangles have identical planes, giving
// the pixels of the two-triangle path; false, drawing nothing, when they do not (or either is
// culled or has no area).
bool FillQuadAsRectangle(const RasterTarget& target, SpanShader& shader, const SnappedVertex* s,
                         DWORD cull) {
    Triangle t1;
    if (PlanesAgree(s)) {
        if (!SetUpRectangle(s, cull, t1)) return false;
    } else {
        Triangle t2;
        if (!SetUp(s[0], s[1], s[2], cull, t1) || !SetUp(s[0], s[2], s[3], cull, t2)) return false;
        if (t1.i0 != t2.i0 || t1.j0 != t2.j0) return false;
        for (int ch = 0; ch < kChannels; ++ch)
            if (!(t1.planes[ch] == t2.planes[ch])) return false;
    }
    // Centres with minX <= x < maxX and minY <= y < maxY: the top-left rule on both triangles.
    const int64_t minX = std::min(s[0].x, s[2].x), maxX = std::max(s[0].x, s[2].x);
    const int64_t minY = std::min(s[0].y, s[2].y), maxY = std::max(s[0].y, s[2].y);
    const int64_t lo = std::max<int64_t>(CeilDiv(minX, kSubpixels), 0);
    const int64_t hi = std::min<int64_t>(CeilDiv(maxX, kSubpixels) - 1, target.width - 1);
    const int64_t top = std::max<int64_t>({CeilDiv(minY, kSubpixels), 0, target.rowBegin});
    const int64_t bottom = std::min<int64_t>(
        {CeilDiv(maxY, kSubpixels) - 1, target.height - 1, target.rowEnd - int64_t(1)});
    shader.BeginTriangle(t1);
    if (lo > hi || top > bottom || shader.FillFromShadedRows(t1, lo, hi, top, bottom)) return true;
    int64_t v[kChannels], d[kChannels];
    for (int64_t j = top; j <= bottom; ++j) {
        StartValues(t1, lo, j, v, d);
        shader.Span(int(j), lo, hi - lo + 1, v, d);
    }
    return true;
}

} // namespace

void SetRectangleFastPath(bool enabled) {
    rectangleFastPath = enabled;
}

void RasterizeFan(const RasterTarget& target, const RasterState& state, const Vertex* v,
                  int count) {
    if (count < 3 || !target.pixels) return;
    // A fan that tests another depth than 0 reads the zeros kept for later: they are written first.
    if (target.zeroDepth && !target.zeroDepth->empty() && state.depthTest && target.depth &&
        std::any_of(v, v + count, [](const Vertex& p) { return p.z != 0.0f; }))
        WriteZeroDepth(target, *target.zeroDepth);
    SpanShader shader(target, state);
    const int tw = state.texels ? state.texWidth : 0, th = state.texels ? state.texHeight : 0;

    SnappedVertex first, prev, cur;
    if (!Snap(v[0], tw, th, first)) return;
    if (count == 4 && rectangleFastPath) {
        SnappedVertex s[4];
        s[0] = first;
        if (Snap(v[1], tw, th, s[1]) && Snap(v[2], tw, th, s[2]) && Snap(v[3], tw, th, s[3]) &&
            IsRectangle(s) && FillQuadAsRectangle(target, shader, s, state.cullMode))
            return;
    }
    bool prevOk = Snap(v[1], tw, th, prev);
    for (int k = 2; k < count; ++k) {
        const bool curOk = Snap(v[k], tw, th, cur);
        Triangle tri;
        if (prevOk && curOk && SetUp(first, prev, cur, state.cullMode, tri))
            FillTriangle(target, shader, tri);
        prev = cur;
        prevOk = curOk;
    }
}

} // namespace d3d8::detail
