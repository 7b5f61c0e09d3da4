// Drawing helpers shared by the picture makers: colours, deterministic noise and a small
// renderer of shaded balls, tubes and triangles seen from the game's isometric camera.
// Only +, -, *, / and sqrt touch floating point (sine is our own series), so the output does
// not depend on the maths library.
#pragma once

#include "PictureGen.h"

#include <cstdint>
#include <vector>

namespace picturegen::paint {

inline constexpr double Pi = 3.14159265358979323846;

double Sin(double x);
double Cos(double x);
double Clamp(double v, double lo, double hi);
double Smooth(double edge0, double edge1, double x);

struct Rgb {
    double r = 0, g = 0, b = 0;
};
inline Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Rgb operator-(Rgb a, Rgb b) {
    return {a.r - b.r, a.g - b.g, a.b - b.b};
}
inline Rgb operator*(Rgb a, double k) {
    return {a.r * k, a.g * k, a.b * k};
}
inline Rgb Mix(Rgb a, Rgb b, double t) {
    return a + (b - a) * t;
}

// Stores a colour as an opaque pixel. Colours that would read as the transparent lime, even
// after reduction to 5 bits per channel, are moved off it.
void Put(Picture& picture, int x, int y, Rgb color);
void PutKey(Picture& picture, int x, int y);
Rgb Get(const Picture& picture, int x, int y);

uint32_t Hash(uint32_t a, uint32_t b = 0, uint32_t c = 0);
// A value in [0, 1) from the hash of the arguments.
double HashUnit(uint32_t a, uint32_t b = 0, uint32_t c = 0);
// Smooth value noise in [0, 1) with one feature per unit.
double Noise(double x, double y, uint32_t seed);

class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint32_t Next();
    double Unit();                      // [0, 1)
    double Range(double lo, double hi); // [lo, hi)
    int Below(int n);                   // [0, n)

private:
    uint64_t state_;
};

struct Vec3 {
    double x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, double k) {
    return {a.x * k, a.y * k, a.z * k};
}
inline Vec3 Lerp(Vec3 a, Vec3 b, double t) {
    return a + (b - a) * t;
}

struct Material {
    Rgb color;
    double shine = 0.25;  // strength of the highlight
    int hardness = 12;    // sharpness of the highlight
    double ambient = 0.5; // brightness of the side turned away from the light
    double grain = 0;     // strength of surface mottling
    bool glow = false;    // unlit: eyes, gems
};

struct Bounds {
    double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
    void Add(double x, double y, double r);
    void Add(const Bounds& other);
    bool Empty() const { return x0 > x1; }
};

// A figure built in its own frame (x to its right, y forward, z up, units about one pixel) and
// turned to face a compass direction: 0 degrees walks away from the viewer (up the screen),
// 90 to the right, 180 towards the viewer. The camera looks down at 30 degrees, the angle of the
// 2:1 floor diamonds.
class Model {
public:
    explicit Model(double facingDegrees);
    double Facing() const { return facing_; }

    void Ball(Vec3 c, double r, const Material& m, int group);
    // A ball drawn as an ellipse with its own screen radii (squashed blobs).
    void Blob(Vec3 c, double rx, double ry, const Material& m, int group);
    void Tube(Vec3 a, Vec3 b, double ra, double rb, const Material& m, int group);
    void Tri(Vec3 a, Vec3 b, Vec3 c, const Material& m, int group);
    void Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, const Material& m, int group);

    Bounds ScreenBounds() const;
    // Draws into the w x h cell at (left, top): screen point p lands at p * scale + offset.
    // Groups are parts; a part in front of another gets a dark line along the edge.
    void Render(Picture& picture, int left, int top, int w, int h, double scale, double offsetX,
                double offsetY) const;

private:
    struct Point {
        double x, y, depth;
    };
    enum class Kind { Ball, Tube, Tri };
    struct Prim {
        Kind kind;
        Point p[3];
        double r[2]; // ball radii x, y; tube radii at each end
        double n[3]; // triangle normal on screen (x right, y down, z towards the viewer)
        Material m;
        int group;
        uint32_t seed;
    };

    Point Project(Vec3 v) const;

    double facing_;
    double fx_, fy_, rx_, ry_; // forward and right of the figure on the ground
    std::vector<Prim> prims_;
};

} // namespace picturegen::paint
