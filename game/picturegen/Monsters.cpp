// The seven monster sheets. Each kind is a figure of balls, tubes and triangles posed for one
// walking frame (phase 0..2pi over a row) and turned to the row's direction.
#include "Paint.h"

#include <algorithm>
#include <cmath>

namespace picturegen {

using namespace paint;

namespace {

// Fills in all the lit settings and leaves glow at its default. The arguments are positional, so a
// caller who wants grain must also spell out shine, hardness and ambient, as the Viper's skin
// does.
Material Mat(Rgb color, double shine = 0.25, int hardness = 12, double ambient = 0.5,
             double grain = 0) {
    Material m;
    m.color = color;
    m.shine = shine;
    m.hardness = hardness;
    m.ambient = ambient;
    m.grain = grain;
    return m;
}

// Sets the colour and the glow flag only, so shine, hardness, ambient and grain keep the defaults
// of Material.
Material Glow(Rgb color) {
    Material m;
    m.color = color;
    m.glow = true;
    return m;
}

// A slightly domed disc: a fan of triangles around c in the plane of e1, e2, its centre raised
// by bulge along n.
void Disc(Model& m, Vec3 c, Vec3 e1, Vec3 e2, Vec3 n, double r, double bulge, const Material& mat,
          int group, int sides = 12) {
    // The disc is round only if e1 and e2 are perpendicular unit vectors, and it domes straight
    // out only if n is a unit vector square to both. The rim stays in the plane of c; only this
    // centre point is raised.
    const Vec3 top = c + n * bulge;
    for (int i = 0; i < sides; ++i) {
        // Each slice takes its end angle from i + 1, so neighbours share a rim point and the last
        // slice ends at 2 * Pi, closing the fan. With 12 sides a slice spans 30 degrees.
        const double a0 = 2 * Pi * i / sides, a1 = 2 * Pi * (i + 1) / sides;
        const Vec3 p0 = c + e1 * (Cos(a0) * r) + e2 * (Sin(a0) * r);
        const Vec3 p1 = c + e1 * (Cos(a1) * r) + e2 * (Sin(a1) * r);
        m.Tri(top, p0, p1, mat, group);
    }
}

// An armoured knight with sword, round shield and cape.
void Knight(Model& m, double p) {
    const Material steel = Mat({176, 186, 206}, 0.7, 16, 0.42);
    const Material darkSteel = Mat({112, 120, 142}, 0.5, 14, 0.42);
    const Material gold = Mat({232, 184, 60}, 0.8, 18, 0.45);
    const Material tabard = Mat({44, 76, 176}, 0.1, 6, 0.5);
    const Material cape = Mat({170, 34, 46}, 0.1, 6, 0.5);
    const Material leather = Mat({116, 74, 42}, 0.2, 8, 0.45);
    const Material plume = Mat({226, 52, 48}, 0.2, 8, 0.55);
    const Material slit = Glow({24, 22, 34});
    // Part numbers start at 1 and are local to one figure; every shape added to the model carries
    // one of them as its last argument. In this file x runs to the figure's right, y forward and z
    // up, with the ground at z = 0.
    enum { LegL = 1, LegR, Body, Head, ArmL, ArmR, Shield, Sword, Cape };

    // The absolute sine peaks twice per cycle, once for each step. Everything from the hips up
    // adds bob, while the feet and the cape's hem do not, so the body rises over feet that keep to
    // the ground.
    const double bob = std::fabs(Sin(p)) * 1.2;
    for (double side : {-1.0, 1.0}) {
        // The legs run half a cycle apart, so one is forward while the other is back.
        const double q = p + (side > 0 ? 0 : Pi);
        const int g = side < 0 ? LegL : LegR;
        const Vec3 hip{side * 4.5, 0, 22 + bob};
        // The foot is lifted only while Cos(q) is positive, which is just when Sin(q) carries it
        // forward. At q = 0 it passes the middle at height 7, at Pi / 2 it lands 6.5 ahead at
        // height 3, and at Pi it slides back through the middle still at 3.
        const Vec3 foot{side * 5.0, Sin(q) * 6.5, 3 + std::max(0.0, Cos(q)) * 4};
        // The knee is the midpoint of hip and foot pushed 2.5 forward, so the leg bends the right
        // way at every phase without solving for joint lengths.
        const Vec3 knee = Lerp(hip, foot, 0.5) + Vec3{0, 2.5, 0.5};
        m.Tube(hip, knee, 4, 3.5, darkSteel, g);
        m.Tube(knee, foot, 3.5, 3, darkSteel, g);
        m.Ball(knee, 3.4, steel, g);
        m.Tube(foot + Vec3{0, -1.5, 0}, foot + Vec3{0, 4, -0.5}, 3.2, 2.6, leather, g);
    }
    // Torso, tabard with a gold cross, shoulders.
    m.Tube({0, 0, 23 + bob}, {0, 0.5, 37 + bob}, 7.5, 9, steel, Body);
    // The tabard hangs just ahead of the torso, whose front reaches y = 9.5 at the top, and the
    // cross lies about half a unit ahead of the tabard. Moving one layer in y without the others
    // lets the one behind cover it.
    const Vec3 t0{-6.5, 9.6, 36 + bob}, t1{6.5, 9.6, 36 + bob};
    const Vec3 t2{7, 8.2, 15 + bob}, t3{-7, 8.2, 15 + bob};
    m.Quad(t0, t1, t2, t3, tabard, Body);
    m.Quad({-1.2, 9.9, 33 + bob}, {1.2, 9.9, 33 + bob}, {1.2, 9.2, 20 + bob}, {-1.2, 9.2, 20 + bob},
           gold, Body);
    m.Quad({-5, 9.8, 29 + bob}, {5, 9.8, 29 + bob}, {5, 9.7, 26.6 + bob}, {-5, 9.7, 26.6 + bob},
           gold, Body);
    for (double side : {-1.0, 1.0})
        m.Ball({side * 9.5, 0, 37 + bob}, 5, steel, side < 0 ? ArmL : ArmR);

    // Helmet with visor slit and plume.
    const Vec3 head{0, 0.5, 47 + bob};
    m.Ball(head, 7, steel, Head);
    // The slit is a dark tube half sunk in the helmet, and the upright steel tube after it sits
    // further forward, splitting the slit in two.
    m.Tube(head + Vec3{-4.2, 5.9, 0.5}, head + Vec3{4.2, 5.9, 0.5}, 1.1, 1.1, slit, Head);
    m.Tube(head + Vec3{0, 6.2, 3}, head + Vec3{0, 6.6, -3.5}, 1.2, 1.2, steel, Head);
    // Doubling the phase gives two waves per cycle. Any multiplier of p has to be a whole number,
    // or the last frame would not lead back into the first.
    const double wave = Sin(p * 2) * 0.8;
    m.Tube(head + Vec3{0, 1, 6.5}, head + Vec3{0, -4, 10}, 2.6, 2.4, plume, Head);
    m.Tube(head + Vec3{0, -4, 10}, head + Vec3{0, -10, 8 + wave}, 2.4, 1.8, plume, Head);
    m.Tube(head + Vec3{0, -10, 8 + wave}, head + Vec3{0, -13, 3 + wave}, 1.8, 1, plume, Head);

    // Cape with a fold down the middle.
    const double flutter = 1 + Sin(p * 2) * 1.2;
    const Vec3 c0{-7.5, -9.6, 38 + bob}, c1{0, -10.2, 38 + bob}, c2{7.5, -9.6, 38 + bob};
    // The middle points c1 and c4 lie further back than the corners beside them and are shared by
    // both quads, which makes the fold without opening a seam.
    const Vec3 c3{10.5, -11 - flutter, 13}, c4{0, -13.5 - flutter, 12},
        c5{-10.5, -11 - flutter, 13};
    m.Quad(c0, c1, c4, c5, cape, Cape);
    m.Quad(c1, c2, c3, c4, cape, Cape);

    // Arms swing against the legs; the right hand holds the sword, the left the shield.
    for (double side : {-1.0, 1.0}) {
        // The half-cycle offset is on the opposite side from the one in the leg loop, so each arm
        // moves with the leg across from it. The elbow takes 0.6 of the swing and the hand all of
        // it.
        const double q = p + (side > 0 ? Pi : 0);
        const double a = Sin(q) * 4.5;
        const int g = side < 0 ? ArmL : ArmR;
        const Vec3 shoulder{side * 10.5, 0, 36 + bob};
        const Vec3 elbow{side * 12, a * 0.6, 29 + bob};
        const Vec3 hand{side * 12, a + 3.5, 23 + bob};
        m.Tube(shoulder, elbow, 3.4, 3, darkSteel, g);
        m.Tube(elbow, hand, 3, 2.8, steel, g);
        m.Ball(hand, 3, leather, g);
        if (side > 0) {
            // Very nearly a unit vector, so the factors below are lengths: the pommel sits 3
            // behind the hand and the blade runs from 1.5 to 17 ahead of it.
            const Vec3 dir{0.05, 0.8, 0.6};
            m.Ball(hand - dir * 3, 1.6, gold, Sword);
            m.Tube(hand + Vec3{-3.8, 0.6, -0.4}, hand + Vec3{3.8, 0.6, -0.4}, 1.3, 1.3, gold,
                   Sword);
            // A copy of steel with colour and shine replaced, so its hardness and ambient follow
            // any change made to steel.
            Material blade = steel;
            blade.color = {214, 222, 236};
            blade.shine = 1;
            m.Tube(hand + dir * 1.5, hand + dir * 17, 1.6, 0.5, blade, Sword);
        } else {
            // n, e1 and e2 are perpendicular unit vectors, as Disc needs. n points left and
            // forward, so the shield faces outwards from the arm.
            const Vec3 n{-0.8, 0.6, 0};
            const Vec3 e1{0.6, 0.8, 0}, e2{0, 0, 1};
            const Vec3 c = hand + Vec3{-2.5, 2, 3};
            // The gold disc lies 0.6 behind the blue one and is 1.4 wider, so it shows as a rim.
            // Its centre reaches 0.6 along n and the blue one 1.8, so gold does not poke through
            // the blue.
            Disc(m, c - n * 0.6, e1, e2, n, 9, 1.2, gold, Shield, 14);
            Disc(m, c, e1, e2, n, 7.6, 1.8, Mat({40, 70, 170}, 0.3, 10, 0.45), Shield, 14);
            m.Ball(c + n * 2, 2.2, gold, Shield);
        }
    }
}

// A pale banded snake, slithering in a travelling wave, head raised, tongue flicking.
void Viper(Model& m, double p) {
    const Material pale = Mat({236, 224, 190}, 0.45, 14, 0.5, 0.08);
    const Material band = Mat({62, 98, 134}, 0.45, 14, 0.45, 0.08);
    const Material eye = Glow({250, 210, 40});
    const Material pupil = Glow({20, 16, 10});
    const Material tongue = Mat({214, 40, 60}, 0.3, 8, 0.6);
    enum { Body = 1, HeadG };

    constexpr int N = 18;
    Vec3 pts[N + 1];
    double rad[N + 1];
    for (int i = 0; i <= N; ++i) {
        const double t = double(i) / N;
        // The sideways swing grows from 0 at the head to its full 8 at point 5, which keeps the
        // head on the centre line while the body winds behind it.
        const double amp = 8 * std::min(1.0, i / 5.0);
        const double r = 5.8 * (1 - t) + 1.2 * t;
        // Raises a travelling stretch of the body by up to 1.5, fading in over the first four
        // points. Negative sine values are cut to 0 so that no part sinks into the ground.
        const double lift = 1.5 * std::max(0.0, Sin(i * 0.55 - p + 1.2)) * std::min(1.0, i / 4.0);
        // Subtracting p moves the wave from head to tail as the phase grows. The height is the
        // body's own radius plus lift, so the belly touches z = 0 where lift is 0.
        pts[i] = {amp * Sin(i * 0.55 - p), 14 - i * 2.6, r + lift};
        rad[i] = r;
    }
    // The neck rises towards the head.
    const double rise[4] = {8, 5, 2.4, 0.8};
    for (int i = 0; i < 4; ++i) pts[i].z += rise[i];
    // The integer division pairs the segments, so 0 and 1 are pale, 2 and 3 banded, 4 and 5 pale
    // again. Starting pale matches the pale head.
    for (int i = 0; i < N; ++i)
        m.Tube(pts[i], pts[i + 1], rad[i], rad[i + 1], (i / 2) % 2 ? band : pale, Body);

    const Vec3 head = pts[0] + Vec3{0, 2, 1.5};
    const Vec3 snout = head + Vec3{0, 7, -1};
    m.Tube(head, snout, 5.8, 3.6, pale, HeadG);
    m.Tube(head + Vec3{0, -0.5, 2.8}, snout + Vec3{0, -1.2, 1.4}, 3, 1.8, band, HeadG);
    for (double side : {-1.0, 1.0}) {
        m.Ball(head + Vec3{side * 4, 2.8, 2.2}, 1.8, eye, HeadG);
        // Set outwards from the eye by about 1.05, so with radius 1 it breaks through the eye's
        // 1.8 surface instead of being buried in it.
        m.Ball(head + Vec3{side * 4.9, 3.3, 2.4}, 1, pupil, HeadG);
    }
    // The tongue shows for a little over half of the time, in two flicks per cycle, and is simply
    // not built in between.
    if (Sin(p * 2) > -0.2) {
        const Vec3 base = snout + Vec3{0, 1.5, -1.4};
        const Vec3 fork = base + Vec3{0, 4.5, -0.3};
        m.Tube(base, fork, 0.7, 0.6, tongue, HeadG);
        m.Tube(fork, fork + Vec3{-1.5, 1.8, 0}, 0.6, 0.4, tongue, HeadG);
        m.Tube(fork, fork + Vec3{1.5, 1.8, 0}, 0.6, 0.4, tongue, HeadG);
    }
}

// A hulking stone golem with long arms, mossy shoulders and glowing eyes.
void Golem(Model& m, double p) {
    const Material stone = Mat({156, 146, 130}, 0.15, 8, 0.45, 0.22);
    const Material darkStone = Mat({116, 106, 98}, 0.12, 8, 0.42, 0.22);
    const Material moss = Mat({92, 140, 58}, 0.05, 4, 0.5, 0.3);
    const Material eye = Glow({255, 176, 48});
    const Material crystal = Mat({84, 214, 232}, 0.9, 20, 0.75);
    enum { LegL = 1, LegR, Body, Head, ArmL, ArmR, Moss };

    // Negative, unlike the Knight's: the body sinks by up to 2 when the legs are furthest apart
    // and is highest as they pass, which reads as weight.
    const double bob = -std::fabs(Sin(p)) * 2;
    for (double side : {-1.0, 1.0}) {
        const double q = p + (side > 0 ? 0 : Pi);
        const int g = side < 0 ? LegL : LegR;
        const Vec3 hip{side * 9.0, 0, 20 + bob};
        const Vec3 foot{side * 10.0, Sin(q) * 6, 5 + std::max(0.0, Cos(q)) * 4};
        m.Tube(hip, foot, 7.5, 6.5, darkStone, g);
        m.Tube(foot + Vec3{0, -2, -1}, foot + Vec3{0, 5, -1}, 5.2, 4.6, stone, g);
    }
    m.Ball({0, 0, 22 + bob}, 11, darkStone, Body);
    m.Ball({0, 1, 37 + bob}, 16, stone, Body);
    m.Ball({-7, 7, 30 + bob}, 9, stone, Body);
    m.Ball({7, 7, 30 + bob}, 9, stone, Body);
    m.Ball({0, -7, 42 + bob}, 13, stone, Body);
    m.Ball({-4, -8, 53 + bob}, 6.5, moss, Moss);
    m.Ball({5, -10, 51 + bob}, 5.5, moss, Moss);
    // Glowing cracks over the chest.
    const Material ember = Glow({255, 150, 40});
    // Finds the forward y at which a point (x, z) lies on a ball of radius 16.2 around the chest
    // ball's centre, 0.2 outside its surface of 16. z is given without bob, which is added only to
    // the result. For (-9, 46) dz is 9, the root is about 10, and y is about 11. Points beyond the
    // ball's outline would have a negative square, so they are clamped to y = 1.
    auto onChest = [&](double x, double z) {
        const double r = 16.2, dz = z - 37;
        return Vec3{x, 1 + std::sqrt(std::max(0.0, r * r - x * x - dz * dz)), z + bob};
    };
    m.Tube(onChest(-9, 46), onChest(-6, 41), 0.7, 0.7, ember, Body);
    m.Tube(onChest(-6, 41), onChest(-9, 35), 0.7, 0.6, ember, Body);
    m.Tube(onChest(8, 33), onChest(6, 28), 0.7, 0.6, ember, Body);
    m.Tube(onChest(8, 33), onChest(11, 30), 0.6, 0.5, ember, Body);

    // Chest crystal.
    const Vec3 gem{0, 16.2, 38 + bob};
    const Vec3 top = gem + Vec3{0, 0, 5.5}, bottom = gem + Vec3{0, 0, -5.5};
    const Vec3 left = gem + Vec3{-3.8, 0.3, 0}, right = gem + Vec3{3.8, 0.3, 0};
    const Vec3 tip = gem + Vec3{0, 2.6, 0};
    m.Tri(top, left, tip, crystal, Body);
    m.Tri(top, tip, right, crystal, Body);
    m.Tri(bottom, tip, left, crystal, Body);
    m.Tri(bottom, right, tip, crystal, Body);

    const Vec3 head{0, 9, 48 + bob};
    m.Ball(head, 7.5, stone, Head);
    m.Tube(head + Vec3{-5, 5, 3}, head + Vec3{5, 5, 3}, 2.2, 2.2, darkStone, Head);
    for (double side : {-1.0, 1.0}) m.Ball(head + Vec3{side * 3, 6.2, 0.5}, 1.9, eye, Head);

    for (double side : {-1.0, 1.0}) {
        const double q = p + (side > 0 ? Pi : 0);
        // The fists swing by 8 against the feet's 6, and the elbows take half of it. Each arm
        // again goes with the opposite leg.
        const double a = Sin(q) * 8;
        const int g = side < 0 ? ArmL : ArmR;
        const Vec3 shoulder{side * 17.0, 0, 43 + bob};
        const Vec3 elbow{side * 22.0, a * 0.5, 29 + bob};
        const Vec3 fist{side * 21.0, a + 2, 14 + bob};
        m.Ball(shoulder, 10, stone, g);
        m.Ball(shoulder + Vec3{0, -1, 7}, 5.5, moss, Moss);
        m.Tube(shoulder, elbow, 7, 6, darkStone, g);
        m.Tube(elbow, fist, 6, 6.5, stone, g);
        m.Ball(fist, 7.5, darkStone, g);
    }
}

// A purple bat beating its wings.
void Bat(Model& m, double p) {
    const Material fur = Mat({128, 84, 156}, 0.2, 8, 0.5, 0.1);
    const Material belly = Mat({168, 126, 182}, 0.2, 8, 0.5);
    const Material wing = Mat({86, 52, 110}, 0.2, 8, 0.55);
    const Material bone = Mat({58, 34, 78}, 0.2, 8, 0.5);
    const Material ear = Mat({214, 140, 170}, 0.1, 6, 0.55);
    const Material eye = Glow({255, 60, 60});
    const Material fang = Mat({250, 250, 244}, 0.3, 8, 0.8);
    enum { Body = 1, HeadG, WingL, WingR };

    // Wing angles in radians: the inner wing beats through about 49 degrees either way and the
    // outer one through about 63, starting 0.9 later in the cycle.
    const double a = Sin(p) * 0.85;
    const double b = Sin(p - 0.9) * 1.1;
    // The body drops as the wings go up and rises as they come down. The feet end at h - 9.5, so
    // even at the lowest point they stay 7 above the ground.
    const double h = 19 - Sin(p) * 2.5;
    m.Ball({0, 0, h}, 7, fur, Body);
    m.Ball({0, 3.2, h - 1}, 5, belly, Body);
    for (double side : {-1.0, 1.0})
        m.Tube({side * 2.4, -1, h - 6}, {side * 2.6, -2, h - 9.5}, 1.2, 0.9, bone, Body);

    const Vec3 head{0, 3, h + 7};
    m.Ball(head, 5.8, fur, HeadG);
    for (double side : {-1.0, 1.0}) {
        m.Tri(head + Vec3{side * 1.4, -0.5, 3.5}, head + Vec3{side * 5.4, -0.8, 2.6},
              head + Vec3{side * 5, -1.5, 10.5}, fur, HeadG);
        m.Tri(head + Vec3{side * 2.3, 0, 4.2}, head + Vec3{side * 4.6, -0.2, 3.7},
              head + Vec3{side * 4.5, -0.8, 8.8}, ear, HeadG);
        m.Ball(head + Vec3{side * 2.2, 4.9, 1}, 1.4, eye, HeadG);
        m.Tri(head + Vec3{side * 1.5, 5.2, -1.8}, head + Vec3{side * 0.4, 5.3, -1.8},
              head + Vec3{side * 1, 5.2, -4}, fang, HeadG);
    }

    for (double side : {-1.0, 1.0}) {
        const int g = side < 0 ? WingL : WingR;
        // The outer wing lags behind the arm, so the beat whips.
        const Vec3 dir{side * Cos(a), 0, Sin(a)};
        const Vec3 out{side * Cos(b), 0, Sin(b)};
        const Vec3 s{side * 5.0, 0.5, h + 2};
        const Vec3 e = s + dir * 7 + Vec3{0, 1.5, 0};
        const Vec3 tip = e + out * 9 + Vec3{0, -2.5, 0};
        // t0 to t3 form the trailing edge, running from the body to near the tip. Their uneven
        // setback of 4 to 9 gives the scalloped outline. The five triangles below share whole
        // edges, so the skin stays closed as it folds.
        const Vec3 t0{side * 3.0, -4, h - 1};
        const Vec3 t1 = s + dir * 6 + Vec3{0, -7, 0};
        const Vec3 t2 = e + out * 3.5 + Vec3{0, -9, 0};
        const Vec3 t3 = e + out * 7.5 + Vec3{0, -6, 0};
        m.Tri(s, e, t1, wing, g);
        m.Tri(s, t1, t0, wing, g);
        m.Tri(e, t2, t1, wing, g);
        m.Tri(e, tip, t3, wing, g);
        m.Tri(e, t3, t2, wing, g);
        m.Tube(s, e, 1.2, 1, bone, g);
        m.Tube(e, tip, 1, 0.6, bone, g);
        m.Tube(e, t2, 0.7, 0.5, bone, g);
        m.Tube(e, t1, 0.7, 0.5, bone, g);
    }
}

// A big red crab: eight scuttling legs, two snapping claws, eyes on stalks.
void Crab(Model& m, double p) {
    const Material shell = Mat({204, 58, 34}, 0.35, 20, 0.42, 0.14);
    const Material spots = Mat({236, 118, 70}, 0.3, 20, 0.45);
    const Material limb = Mat({226, 106, 58}, 0.3, 16, 0.42);
    const Material tipM = Mat({64, 32, 30}, 0.5, 14, 0.45);
    const Material eyeM = Mat({24, 20, 26}, 1, 24, 0.6);
    enum { Body = 1, LegsL, LegsR, ClawL, ClawR, Eyes };

    // The doubled phase inside an absolute sine gives four small bobs per cycle, quick and shallow
    // to suit the many legs.
    const double h = 12 + std::fabs(Sin(p * 2)) * 0.8;
    // A wide, low shell: a ring of balls under a dome.
    for (int k = 0; k < 10; ++k) {
        const double a = 2 * Pi * k / 10;
        m.Ball({Cos(a) * 11, Sin(a) * 6.5, h}, 6.2, shell, Body);
    }
    m.Ball({0, 0.5, h + 2.5}, 10, shell, Body);
    m.Ball({-4.5, 2, h + 8}, 2.2, spots, Body);
    m.Ball({4, 3.5, h + 7.6}, 1.8, spots, Body);
    m.Ball({0, -3, h + 9.3}, 2, spots, Body);
    for (int k = -2; k <= 2; ++k)
        m.Ball({k * 4.0, 11.5 - std::fabs(k) * 1.2, h + 1}, 1.4, tipM, Body);

    for (double side : {-1.0, 1.0}) {
        const int g = side < 0 ? LegsL : LegsR;
        for (int k = 0; k < 4; ++k) {
            // Legs on one side are a quarter cycle apart and the right side is shifted by an
            // eighth, so the eight legs are spread evenly over the cycle: 0, 90, 180 and 270
            // degrees on the left, 45, 135, 225 and 315 on the right.
            const double q = p + k * Pi / 2 + (side > 0 ? Pi / 4 : 0);
            // Runs 4.5, 1.1, -2.3, -5.7 from front to back. The knee multiplies it by 1.4 and the
            // tip by 1.8, so the legs fan out from the shell.
            const double yk = 4.5 - k * 3.4;
            const Vec3 hip{side * 14.0, yk, h - 1};
            const Vec3 knee{side * 21.0, yk * 1.4 + Sin(q) * 2, h + 7 + std::max(0.0, Cos(q)) * 2};
            const Vec3 tip{side * 26.0, yk * 1.8 + Sin(q) * 4, std::max(0.0, Cos(q)) * 4};
            m.Tube(hip, knee, 2.6, 2.1, limb, g);
            m.Tube(knee, tip, 2.1, 0.8, limb, g);
            m.Ball(tip, 0.9, tipM, g);
        }
    }
    for (double side : {-1.0, 1.0}) {
        const int g = side < 0 ? ClawL : ClawR;
        // Stays between 0 and 3.6, so the fingers part from their closed pose and never cross. The
        // half-cycle shift makes one claw close as the other opens, with two snaps each per cycle.
        const double open = 1.8 + 1.8 * Sin(p * 2 + (side > 0 ? Pi : 0));
        const Vec3 shoulder{side * 9.0, 9, h};
        const Vec3 elbow{side * 16.0, 15, h + 3};
        const Vec3 base{side * 12.0, 22, h + 3};
        m.Tube(shoulder, elbow, 3, 2.8, limb, g);
        m.Tube(elbow, base, 2.8, 4, limb, g);
        m.Ball(base, 6.8, shell, g);
        // -side bends the fingers in towards the centre line. open raises the upper finger and
        // lowers the other, so the gap between their ends changes by twice its value, from 4 to
        // 11.2.
        m.Tube(base + Vec3{0, 2.5, 1.5}, base + Vec3{-side * 2.5, 13, 2.5 + open}, 4, 1, shell, g);
        m.Tube(base + Vec3{0, 2.5, -1.5}, base + Vec3{-side * 1.5, 11.5, -1.5 - open}, 3, 0.9, tipM,
               g);
    }
    for (double side : {-1.0, 1.0}) {
        const Vec3 stalk{side * 3.0, 8, h + 7};
        // Using side itself as a phase offset sets the two eyes 2 radians apart, so they bob out
        // of step.
        const Vec3 top{side * 4.2, 9.5, h + 13 + Sin(p * 2 + side) * 0.6};
        m.Tube(stalk, top, 1.1, 1, limb, Eyes);
        m.Ball(top, 2.3, eyeM, Eyes);
    }
}

// A bouncy blue slime that hops along.
void Slime(Model& m, double p) {
    const Material jelly = Mat({72, 156, 236}, 0.9, 22, 0.55);
    const Material white = Mat({250, 250, 252}, 0.4, 12, 0.8);
    const Material dark = Mat({22, 26, 52}, 0.8, 18, 0.6);
    enum { Body = 1, Face, Tuft };

    // The first half of the cycle is the hop and the second half the squash on the ground. One of
    // the two values is always 0, and both are 0 at take-off and landing, so the shapes join
    // smoothly.
    const double air = std::max(0.0, Sin(p));
    const double squash = std::max(0.0, -Sin(p));
    // Width and height change in opposite directions to suggest constant volume: 13 by 11.5 at
    // rest, about 15.9 by 8.6 fully squashed and 11.7 by 13.2 at the top of the hop.
    const double rx = 13 * (1 + 0.22 * squash - 0.1 * air);
    const double ry = 11.5 * (1 - 0.25 * squash + 0.15 * air);
    const double lift = air * 16;
    // The centre follows ry, so a squashed body settles down instead of shrinking in mid-air: cz
    // is about 13.3 at rest and 10 at full squash.
    const double cz = lift + ry / 0.86602540378443865;
    m.Blob({0, 0, cz}, rx, ry, jelly, Body);
    // The body is a flat disc on screen, so the face must not show through from behind.
    const bool faceShows = m.Facing() >= 90;
    for (double side : {-1.0, 1.0}) {
        if (!faceShows) break;
        // Depth and height are fractions of rx and ry, so the face rides along as the body
        // stretches. Fixed offsets would sink into it or float off.
        const Vec3 e{side * 4.6, rx * 0.78, cz + ry * 0.4};
        m.Ball(e, 2.7, white, Face);
        m.Ball(e + Vec3{0, 1.3, -0.2}, 1.6, dark, Face);
    }
    if (faceShows)
        m.Tube({-1.8, rx * 0.86, cz - ry * 0.02}, {1.8, rx * 0.86, cz - ry * 0.02}, 0.8, 0.8, dark,
               Face);
    // Just above the body's upper edge by ry. The tuft starts 3 below this, so its root stays
    // buried and no gap opens when the body changes shape.
    const double top = cz + ry * 1.05;
    // Cos(p) is greatest at take-off and least at landing, so the tuft leans back by 4.5 as the
    // body shoots up and by only 1.5 as it comes down.
    const double sway = Cos(p) * 1.5;
    m.Tube({0, -1, top - 3}, {0, -3 - sway, top + 3}, 3, 1.4, jelly, Tuft);
    m.Ball({0, -3.6 - sway, top + 4}, 1.6, jelly, Tuft);
}

// A floating sheet ghost with a waving, pointed hem and stubby arms.
void Ghost(Model& m, double p) {
    const Material sheet = Mat({226, 230, 255}, 0.35, 10, 0.55);
    const Material hollow = Glow({30, 22, 64});
    const Material glint = Glow({250, 250, 255});
    const Material cheek = Mat({248, 170, 204}, 0.1, 6, 0.8);
    enum { Body = 1, Face, ArmL, ArmR };

    // Moves between 11 and 17, and every part is placed relative to it, so the whole ghost hovers
    // as one.
    const double z = 14 + Sin(p) * 3;
    m.Ball({0, 0, z + 28}, 11, sheet, Body);
    m.Tube({0, 0, z + 26}, {0, -0.5, z + 11}, 11, 13, sheet, Body);
    // The hem flares out into waving points.
    for (int k = 0; k < 8; ++k) {
        const double a = 2 * Pi * k / 8 + 0.2;
        // Each point gets its own phase from k, which makes the hem ripple rather than swing as a
        // whole. k may have any factor, but p needs a whole one for the row to loop.
        const double sway = Sin(p * 2 + k * 1.7) * 1.6;
        const Vec3 root{Cos(a) * 9, Sin(a) * 9 - 0.5, z + 11};
        const Vec3 tip{Cos(a) * 14 + sway, Sin(a) * 14 - 0.5, z + 1 + Sin(p + k * 0.9) * 2};
        m.Tube(root, tip, 4.6, 1.2, sheet, Body);
    }
    for (double side : {-1.0, 1.0}) {
        m.Blob({side * 4, 9.6, z + 29}, 2.4, 3.4, hollow, Face);
        // The -0.8 is not multiplied by side, so both highlights sit on the same side of their
        // eyes, as from a single light.
        m.Ball({side * 4 - 0.8, 10.6, z + 30.4}, 0.9, glint, Face);
        m.Ball({side * 7, 8.5, z + 25}, 1.6, cheek, Face);
    }
    m.Blob({0, 10.4, z + 23.5}, 2, 2.6, hollow, Face);

    for (double side : {-1.0, 1.0}) {
        const double q = p + (side > 0 ? Pi : 0);
        const Vec3 s{side * 10.5, 1.5, z + 20};
        // The sine and cosine of one angle carry the hand round a small ellipse, half a cycle
        // apart for the two arms.
        const Vec3 hand{side * 16, 4 + Sin(q) * 3, z + 16 + Cos(q) * 3.5};
        m.Tube(s, hand, 3.6, 2.4, sheet, side < 0 ? ArmL : ArmR);
    }
}

using Builder = void (*)(Model&, double);
// Indexed by the same kind as MonsterKinds, so the order here must match that table. Leaving an
// entry out still compiles but puts a null pointer at the end, which MonsterPicture would then
// call.
const Builder Builders[MonsterKindCount] = {Knight, Viper, Golem, Bat, Crab, Slime, Ghost};

constexpr int Margin = 3; // clear pixels round the figure, outline included

} // namespace

Picture MonsterPicture(int kind) {
    // Guards both table lookups, MonsterKinds here and Builders inside pose; an unknown kind
    // yields a default Picture.
    if (kind < 0 || kind >= MonsterKindCount) return {};
    const MonsterKind& info = MonsterKinds[size_t(kind)];
    const int w = info.TileWidth, h = info.TileHeight(), frames = info.FramesPerRow();
    Picture sheet(info.Width, info.Height);
    // Fills the background before any figure is drawn; done later, it would wipe them out.
    for (int y = 0; y < sheet.Height; ++y)
        for (int x = 0; x < sheet.Width; ++x) PutKey(sheet, x, y);

    // Builds a fresh model for one cell: rows 0 to 4 give 0, 45, 90, 135 and 180 degrees, and the
    // frames split the cycle evenly. The last frame stops one step short of 2 * Pi, so the loop
    // does not show the first pose twice. It runs in both the measuring and the drawing pass, so
    // builders must depend on nothing but the phase and the model, or the bounds would not fit
    // what is drawn.
    auto pose = [&](int row, int frame) {
        Model m(row * 45.0);
        Builders[kind](m, 2 * Pi * frame / frames);
        return m;
    };
    // One scale and placement for the whole sheet, so the figure keeps its size and its feet
    // stay put from frame to frame and row to row.
    Bounds all;
    for (int row = 0; row < 5; ++row)
        for (int frame = 0; frame < frames; ++frame) all.Add(pose(row, frame).ScreenBounds());
    all.Add(0, 0, 0); // the ground under a flyer stays in the cell too
    // The smaller ratio wins, so both directions fit. A 64 by 64 cell with bounds 80 wide and 100
    // high would give 58 / 80 = 0.725 and 58 / 100 = 0.58, and 0.58 is used.
    const double scale =
        std::min((w - 2 * Margin) / (all.x1 - all.x0), (h - 2 * Margin) / (all.y1 - all.y0));
    // Puts the middle of the combined bounds at the middle of the cell.
    const double offsetX = w / 2.0 - scale * (all.x0 + all.x1) / 2;
    // Screen y grows downwards, so y1 is the lowest point of any pose; it lands Margin pixels
    // above the cell's bottom edge, and spare height is left at the top.
    const double offsetY = h - Margin - scale * all.y1;
    for (int row = 0; row < 5; ++row)
        for (int frame = 0; frame < frames; ++frame)
            pose(row, frame).Render(sheet, frame * w, row * h, w, h, scale, offsetX, offsetY);
    return sheet;
}

} // namespace picturegen
