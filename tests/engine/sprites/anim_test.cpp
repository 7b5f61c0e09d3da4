// The animated sprite: runs forward and reversed, looping and stopping, and what Assign copies.
#include "SpriteScene.h"

#include <gtest/gtest.h>

#include <string>

using namespace spritetest;

namespace {

struct AnimRun {
    std::string name;
    int32_t start, count;
    float speed, delta;
    bool loop, reverse;
    float pos;                  // AnimPos before the first Move
    std::vector<int32_t> cells; // Cell after each Move
    std::vector<float> positions;
    bool animatingAfter;
};

void PrintTo(const AnimRun& r, std::ostream* os) {
    *os << r.name;
}

class AnimRuns : public ::testing::TestWithParam<AnimRun> {};

TEST_P(AnimRuns, CellsAndPositionsPerMove) {
    const AnimRun& r = GetParam();
    Scene scene;
    auto* s = static_cast<TSimpleAnimSprite*>(TSimpleAnimSprite::Create(scene.engine));
    s->AnimCount = r.count;
    s->AnimSpeed = r.speed;
    s->AnimLoop = r.loop;
    s->AnimReverse = r.reverse;
    s->SetAnimStart(r.start);
    s->AnimPos = r.pos;
    s->Animating = true;
    std::vector<int32_t> cells;
    std::vector<float> positions;
    for (size_t i = 0; i < r.cells.size(); ++i) {
        s->Move(r.delta);
        cells.push_back(s->Cell);
        positions.push_back(s->AnimPos);
    }
    EXPECT_EQ(cells, r.cells);
    EXPECT_EQ(positions, r.positions);
    EXPECT_EQ(s->Animating, r.animatingAfter);
}

const AnimRun kRuns[] = {
    // The first cell of a looping run shows for one call per cycle, the others for two.
    {"ForwardLoop",
     0,
     4,
     1,
     0.5f,
     true,
     false,
     0,
     {1, 1, 2, 2, 3, 3, 0, 1, 1},
     {0.5f, 1, 1.5f, 2, 2.5f, 3, 0, 0.5f, 1},
     true},
    {"ForwardStops",
     0,
     4,
     1,
     0.5f,
     false,
     false,
     0,
     {1, 1, 2, 2, 3, 3, 3, 3},
     {0.5f, 1, 1.5f, 2, 2.5f, 3, 3, 3},
     false},
    // 0 is not below the start; -0.5 is and wraps to the last cell.
    {"ReverseLoop",
     0,
     4,
     1,
     0.5f,
     true,
     true,
     3,
     {3, 2, 2, 1, 1, 0, 3, 3},
     {2.5f, 2, 1.5f, 1, 0.5f, 0, 3, 2.5f},
     true},
    {"ReverseStops", 0, 4, 1, 0.5f, false, true, 1, {1, 0, 0, 0}, {0.5f, 0, 0, 0}, false},
    // The last cell of an empty run is AnimStart - 1.
    {"EmptyRunLoops", 5, 0, 1, 0.5f, true, false, 5, {5, 5}, {5, 5}, true},
    {"EmptyRunStops", 5, 0, 1, 0.5f, false, false, 5, {4, 4}, {4, 4}, false},
    {"RowOfADirection",
     56,
     14,
     0.25f,
     1,
     true,
     false,
     56,
     {56, 57, 57, 57},
     {56.25f, 56.5f, 56.75f, 57},
     true},
    // The end test reads the stored 32-bit position: 3 + 1e-8 is stored as 3, not past the end.
    {"StoredPositionAtTheEnd", 0, 4, 1e-8f, 1, true, false, 3, {3}, {3}, true},
    // The integer bound is compared exactly: 2^24 + 1 is not representable as a 32-bit float.
    {"BoundComparedExactly",
     16777217,
     4,
     0,
     1,
     true,
     true,
     16777216.0f,
     {16777220},
     {16777220.0f},
     true},
};

INSTANTIATE_TEST_SUITE_P(All, AnimRuns, ::testing::ValuesIn(kRuns),
                         [](const auto& test) { return test.param.name; });

TEST(AnimSprite, ValuesAfterConstruction) {
    Scene scene;
    auto* s = static_cast<TSimpleAnimSprite*>(TSimpleAnimSprite::Create(scene.engine));
    EXPECT_FALSE(s->Animating);
    EXPECT_FALSE(s->AnimLoop);
    EXPECT_EQ(s->AnimStart, 0);
    EXPECT_EQ(s->AnimCount, 0);
    EXPECT_FALSE(s->AnimReverse);
    EXPECT_EQ(s->AnimSpeed, 0);
    EXPECT_EQ(s->AnimPos, 0);
    EXPECT_EQ(s->Width, 10);
    EXPECT_EQ(scene.engine->SpriteList.front(), s);
}

TEST(AnimSprite, CellChangesOnlyThroughAnAnimatingMove) {
    Scene scene;
    auto* s = static_cast<TSimpleAnimSprite*>(TSimpleAnimSprite::Create(scene.engine));
    s->SetImage(scene.Item(100, 60, 20, 10));
    s->SetCell(7);
    s->AnimCount = 4;
    s->AnimSpeed = 1;
    s->SetAnimStart(12);
    EXPECT_EQ(s->AnimPos, 12);
    EXPECT_EQ(s->Cell, 7);
    s->Move(0.5f); // not animating
    EXPECT_EQ(s->Cell, 7);
    EXPECT_EQ(s->AnimPos, 12);
    s->Animating = true;
    s->Move(0.5f);
    EXPECT_EQ(s->Cell, 13);
    // The cell is stored directly: the offsets stay where SetCell put them.
    EXPECT_EQ(s->CellLeft, 40);
    EXPECT_EQ(s->CellTop, 10);
}

TEST(AnimSprite, AssignRestartsTheRunAndLeavesTheDirection) {
    Scene scene;
    auto* source = static_cast<TSimpleAnimSprite*>(TSimpleAnimSprite::Create(scene.engine));
    auto* target = static_cast<TSimpleAnimSprite*>(TSimpleAnimSprite::Create(scene.engine));
    source->Animating = true;
    source->AnimLoop = true;
    source->AnimCount = 6;
    source->AnimSpeed = 2.5f;
    source->AnimReverse = true;
    source->SetAnimStart(8);
    source->AnimPos = 10.5f;
    source->SetX(4);
    target->Assign(source);
    EXPECT_TRUE(target->Animating);
    EXPECT_TRUE(target->AnimLoop);
    EXPECT_EQ(target->AnimStart, 8);
    EXPECT_EQ(target->AnimPos, 8);
    EXPECT_EQ(target->AnimCount, 6);
    EXPECT_EQ(target->AnimSpeed, 2.5f);
    EXPECT_FALSE(target->AnimReverse);
    EXPECT_EQ(target->X, 4); // and the sprite settings

    // From a plain sprite only the sprite settings come over.
    TSprite* plain = TSprite::Create(scene.engine);
    plain->SetX(9);
    target->Assign(plain);
    EXPECT_EQ(target->X, 9);
    EXPECT_EQ(target->AnimStart, 8);
    EXPECT_EQ(target->AnimCount, 6);
    EXPECT_TRUE(target->Animating);
}

} // namespace
