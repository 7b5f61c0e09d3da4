// The sprite engine: Z order, the dead list, freeing the sprites, class references and the stored
// settings of the component.
#include "SpriteScene.h"

#include "vcl/Streaming.h"
#include "vcl/TypInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>

using namespace spritetest;

namespace {

// Checks how the engine keeps its sprite list, its dead list and its stored settings. Sprites list
// themselves with the engine when created; the tests then change them through SetZ, Kill,
// RemoveSprite or delete and compare SpriteList and DeadList with the expected order. The freeing
// tests use a sprite class that counts its destructions through static pointers, so those must be
// set before such a sprite dies. The last two tests cover class references and writing and reading
// the component as form text.
std::vector<int32_t> Keys(const TZarvoSprite& engine) {
    std::vector<int32_t> keys;
    for (const TSprite* s : engine.SpriteList) keys.push_back(s->Z);
    return keys;
}

// Gives the list's size, not -1, for a sprite that is not listed, so callers test the result
// against the size.
int IndexOf(const TZarvoSprite& engine, const TSprite* s) {
    const auto& l = engine.SpriteList;
    return int(std::find(l.begin(), l.end(), s) - l.begin());
}

TEST(SpriteEngine, NewKeyGoesBeforeEveryEqualKey) {
    struct Case {
        std::vector<int32_t> keys;
        int32_t key;
        int index;
    };
    // The last three cases wrap: INT_MIN - 1 becomes INT_MAX, which is positive, so INT_MIN sorts
    // after 1. INT_MIN - INT_MAX becomes 1, so INT_MIN also sorts after INT_MAX.
    const Case cases[] = {
        {{}, 5, 0},
        {{1, 2, 2, 3}, 2, 1},
        {{1, 2, 2, 3}, 4, 4},
        {{1, 2, 2, 3}, 0, 0},
        {{1, 2, 2, 3}, 3, 3},
        // Keys compare by the sign of their wrapped 32-bit difference.
        {{1}, INT_MIN, 1},
        {{INT_MIN}, 1, 0},
        {{INT_MAX}, INT_MIN, 1},
    };
    for (const Case& c : cases) {
        Scene scene;
        for (int32_t k : c.keys) TSprite::Create(scene.engine)->SetZ(k);
        // The expected index only has a meaning if the starting list holds exactly these keys, so
        // a mismatch ends the test here.
        ASSERT_EQ(Keys(*scene.engine), c.keys);
        TSprite* s = TSprite::Create(scene.engine);
        s->SetZ(c.key);
        EXPECT_EQ(IndexOf(*scene.engine, s), c.index) << "key " << c.key;
        // SetZ moves the sprite; an insertion that left the old entry behind would make the list
        // one longer.
        EXPECT_EQ(scene.engine->SpriteList.size(), c.keys.size() + 1);
    }
}

TEST(SpriteEngine, SpritesOfEqualKeyStandInReverseOrderOfKeying) {
    Scene scene;
    TSprite* a = TSprite::Create(scene.engine);
    TSprite* b = TSprite::Create(scene.engine);
    TSprite* c = TSprite::Create(scene.engine);
    // All three have key 0 from creation, and each new one goes before its equals, so the last one
    // created stands first.
    const std::vector<TSprite*> created{c, b, a};
    EXPECT_EQ(scene.engine->SpriteList, created);
    // The key it already has: nothing moves, even among equal keys.
    a->SetZ(0);
    EXPECT_EQ(scene.engine->SpriteList, created);
    // A new key, then the old one again: re-inserted before its equals.
    a->SetZ(1);
    // The order looks unchanged, but a now stands last because its key 1 is the highest, no longer
    // because it was created first.
    EXPECT_EQ(scene.engine->SpriteList, (std::vector<TSprite*>{c, b, a}));
    a->SetZ(0);
    EXPECT_EQ(scene.engine->SpriteList, (std::vector<TSprite*>{a, c, b}));
}

TEST(SpriteEngine, RemovingAnUnlistedSpriteChangesNothing) {
    Scene scene, elsewhere;
    TSprite* a = TSprite::Create(scene.engine);
    TSprite* b = TSprite::Create(scene.engine);
    TSprite* stranger = TSprite::Create(elsewhere.engine);
    // The stranger is listed by another engine. The call must neither disturb this list nor take
    // the sprite off its own, which the last check confirms.
    scene.engine->RemoveSprite(stranger);
    scene.engine->RemoveSprite(nullptr);
    EXPECT_EQ(scene.engine->SpriteList, (std::vector<TSprite*>{b, a}));
    scene.engine->RemoveSprite(a);
    // The second removal finds no entry. RemoveSprite only unlists, so the sprite is still alive
    // and the test has to delete it itself.
    scene.engine->RemoveSprite(a);
    EXPECT_EQ(scene.engine->SpriteList, (std::vector<TSprite*>{b}));
    delete a; // no longer listed: its destructor finds nothing to remove
    EXPECT_EQ(scene.engine->SpriteList, (std::vector<TSprite*>{b}));
    EXPECT_EQ(elsewhere.engine->SpriteList, (std::vector<TSprite*>{stranger}));
}

TEST(SpriteEngine, KillListsOnceAndDeletionLeavesBothLists) {
    Scene scene;
    TSprite* a = TSprite::Create(scene.engine);
    TSprite* b = TSprite::Create(scene.engine);
    b->Kill();
    a->Kill();
    // A repeated Kill must not add a second entry, since the dead list is what FreeDead frees
    // from. The list keeps the order of the first kills: b, then a.
    b->Kill();
    EXPECT_TRUE(a->Dead && b->Dead);
    EXPECT_EQ(scene.engine->DeadList, (std::vector<TSprite*>{b, a}));
    EXPECT_EQ(scene.engine->SpriteList.size(), 2u); // dead sprites stay listed
    // Deleting a killed sprite directly takes it off both lists, so neither keeps a pointer to
    // freed memory.
    delete b;
    EXPECT_EQ(scene.engine->DeadList, (std::vector<TSprite*>{a}));
    EXPECT_EQ(scene.engine->SpriteList, (std::vector<TSprite*>{a}));
}

// Counts destructions by address, so that a sprite freed twice shows.
class Counted : public TSimpleAnimSprite {
public:
    explicit Counted(TZarvoSprite* AEngine) : TSimpleAnimSprite(AEngine) {}
    // insert reports false in second when the address is already in the set, and then the
    // destruction counts as a repeat. An address reused by a later allocation would count as one
    // too, so the tests create all their sprites before freeing any.
    ~Counted() override { freed->insert(this).second ? ++*unique : ++*twice; }
    static inline std::set<const void*>* freed = nullptr;
    static inline int* unique = nullptr;
    static inline int* twice = nullptr;
};

TEST(SpriteEngine, DestroyingTheEngineFreesEverySpriteOnce) {
    std::set<const void*> freed;
    int unique = 0, twice = 0;
    Counted::freed = &freed;
    Counted::unique = &unique;
    Counted::twice = &twice;
    // Made without a Scene, because the test must delete the engine itself and count what that
    // frees.
    auto* engine = vcl::Create<TZarvoSprite>(nullptr);
    std::vector<TSprite*> made;
    for (int i = 0; i < 50; ++i) {
        made.push_back(NewSprite<Counted>(engine));
        // Keys 0 to 6 repeat, so the list order differs from the order of creation and holds
        // groups of equal keys.
        made.back()->SetZ(i % 7);
    }
    // These five stand on both lists, so freeing each list separately would destroy them twice.
    for (int i : {3, 40, 0, 17, 49}) made[size_t(i)]->Kill();
    delete engine;
    EXPECT_EQ(unique, 50);
    EXPECT_EQ(twice, 0);
    Counted::freed = nullptr;
}

TEST(SpriteEngine, FreeDeadFreesTheKilledSpritesOnlyAndOnlyWhenAsked) {
    std::set<const void*> freed;
    int unique = 0, twice = 0;
    Counted::freed = &freed;
    Counted::unique = &unique;
    Counted::twice = &twice;
    auto* engine = vcl::Create<TZarvoSprite>(nullptr);
    std::vector<TSprite*> made;
    for (int i = 0; i < 10; ++i) {
        made.push_back(NewSprite<Counted>(engine));
        made.back()->SetZ(i % 3);
    }
    std::set<const void*> killed;
    for (int i : {7, 0, 4}) {
        made[size_t(i)]->Kill();
        killed.insert(made[size_t(i)]);
    }
    // Nothing frees a killed sprite by itself: it stays listed, drawn and moved when asked.
    EXPECT_EQ(unique, 0);
    EXPECT_EQ(engine->SpriteList.size(), 10u);
    // The survivors are noted before FreeDead, while the list is still complete, to compare both
    // membership and order afterwards.
    std::vector<TSprite*> living;
    for (TSprite* s : engine->SpriteList)
        if (!killed.count(s)) living.push_back(s);

    engine->FreeDead();
    // Comparing the sets, not just the counts, shows that the right three sprites were freed.
    EXPECT_EQ(freed, killed);
    EXPECT_EQ(twice, 0);
    EXPECT_TRUE(engine->DeadList.empty());
    EXPECT_EQ(engine->SpriteList, living); // the others, in their order
    engine->FreeDead();                    // nothing left to free
    EXPECT_EQ(unique, 3);

    delete engine;
    // The three freed earlier plus the seven survivors make 10; the engine must not reach the
    // freed ones again.
    EXPECT_EQ(unique, 10);
    EXPECT_EQ(twice, 0);
    Counted::freed = nullptr;
}

TEST(SpriteEngine, ClassReferencesMakeSpritesOfTheirKind) {
    Scene scene;
    // Each entry is called with an engine and yields a TSprite pointer, whether it comes from a
    // static Create or from the NewSprite template.
    const TSpriteClass kinds[] = {&TSprite::Create, &TSimpleAnimSprite::Create,
                                  &NewSprite<TSimpleAnimSprite>};
    std::vector<TSprite*> made;
    for (TSpriteClass kind : kinds) made.push_back(kind(scene.engine));
    EXPECT_EQ(dynamic_cast<TSimpleAnimSprite*>(made[0]), nullptr);
    EXPECT_NE(dynamic_cast<TSimpleAnimSprite*>(made[1]), nullptr);
    EXPECT_NE(dynamic_cast<TSimpleAnimSprite*>(made[2]), nullptr);
    for (TSprite* s : made) {
        EXPECT_EQ(s->Engine, scene.engine);
        // With three sprites in the scene, IndexOf returns 3 for an unlisted one, so a result
        // below 3 proves that the sprite listed itself.
        EXPECT_EQ(IndexOf(*scene.engine, s) < 3, true);
    }
}

TEST(SpriteEngine, ComponentValuesAndStoredSettings) {
    Scene scene;
    EXPECT_EQ(scene.engine->WorldX, 0);
    EXPECT_EQ(scene.engine->WorldY, 0);
    EXPECT_TRUE(scene.engine->SpriteList.empty());
    EXPECT_TRUE(scene.engine->DeadList.empty());
    // The form text read below names its class as TZarvoSprite, so the test stops if that name
    // does not lead to the class.
    ASSERT_EQ(vcl::FindClass("TZarvoSprite"), &TZarvoSprite::StaticClass());

    // The four bounds have no storing default: they are written even at 0.
    vcl::TMemoryStream out;
    vcl::WriteComponent(out, *scene.engine);
    const std::string text = vcl::ObjectBinaryToText(out.Bytes());
    for (const char* line :
         {"DrawAreaX1 = 0", "DrawAreaY1 = 0", "DrawAreaX2 = 0", "DrawAreaY2 = 0"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;

    // Reads into the existing engine instead of creating one. The negative bounds check that the
    // sign survives the text form.
    vcl::ReadFormFromText(*scene.engine, "object ZarvoSprite: TZarvoSprite\n  DrawAreaX1 = -200\n"
                                         "  DrawAreaY1 = -150\n  DrawAreaX2 = 800\n"
                                         "  DrawAreaY2 = 600\nend\n");
    EXPECT_EQ(scene.engine->DrawAreaX1, -200);
    EXPECT_EQ(scene.engine->DrawAreaY1, -150);
    EXPECT_EQ(scene.engine->DrawAreaX2, 800);
    EXPECT_EQ(scene.engine->DrawAreaY2, 600);
}

} // namespace
