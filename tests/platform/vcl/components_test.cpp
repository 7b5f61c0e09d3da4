/*
 * Checks component ownership and its notifications, the designing flag, Assign, class information,
 * and the file name and random number helpers. A probe component writes insertions, removals and
 * its own destruction into a shared journal. The ownership test clears the journal just before the
 * step it examines and then compares it whole, so the order of events counts as much as the
 * events.
 */
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vcl;

namespace {

std::vector<std::string> journal;

// A component that writes what happens to it into the journal.
class TProbe : public TComponent {
    VCL_CLASS(TProbe)
public:
    explicit TProbe(TComponent* owner) : TComponent(owner) {}
    ~TProbe() override { journal.push_back("free " + Name()); }
    // The dynamic_cast shows how much of the other component exists at the time: once its TProbe
    // part has been destroyed the cast gives null, so a removal reads "b -a" without the suffix.
    void Notification(TComponent* c, TOperation op) override {
        TComponent::Notification(c, op);
        journal.push_back(Name() + (op == opInsert ? " +" : " -") + c->Name() +
                          (dynamic_cast<TProbe*>(c) ? "(probe)" : ""));
    }
};

const TClassInfo& TProbe::StaticClass() {
    static const TClassInfo info = ClassBuilder<TProbe, TComponent>("TProbe").Build();
    return info;
}

// The insertion is notified inside Create, before SetName runs, so the journal shows an empty name
// for a component that is just being added.
TProbe* probe(TComponent* owner, const std::string& name) {
    auto* p = Create<TProbe>(owner);
    p->SetName(name);
    return p;
}

TEST(Components, OwnerListInCreationOrderAndInsertNotifications) {
    journal.clear();
    auto* owner = new TComponent(nullptr);
    owner->SetName("owner");
    TProbe* a = probe(owner, "");
    a->SetName("a");
    journal.clear();
    TProbe* b = Create<TProbe>(owner);
    // Every component of the owner, the new one included, hears of the insertion, and the new
    // one is whole when it does (the probe check sees its class).
    EXPECT_EQ(journal, (std::vector<std::string>{"a +(probe)", " +(probe)"}));
    b->SetName("b");
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->Components(0), a);
    EXPECT_EQ(owner->Components(1), b);
    EXPECT_EQ(b->ComponentIndex(), 1);
    // The lookup ignores case: "B" finds the component named "b".
    EXPECT_EQ(owner->FindComponent("B"), b);
    EXPECT_THROW(owner->Components(2), EComponentError);
    EXPECT_THROW(b->SetName("a"), EComponentError);

    journal.clear();
    delete a; // freed on its own: the others hear of the removal
    EXPECT_EQ(journal, (std::vector<std::string>{"free a", "b -a"}));
    EXPECT_EQ(owner->ComponentCount(), 1);

    probe(owner, "c");
    journal.clear();
    delete owner; // owned components go last-created first, without notifications
    EXPECT_EQ(journal, (std::vector<std::string>{"free c", "free b"}));
}

TEST(Components, DesigningIsInheritedFromTheOwner) {
    TComponent owner(nullptr);
    owner.SetDesigning(true);
    // Owned by the local owner, whose destructor frees it, so there is no delete here.
    auto* c = Create<TProbe>(&owner);
    EXPECT_TRUE(c->Designing());
    EXPECT_TRUE(c->ComponentState() & csDesigning);
    // Clearing the flag must also reach a component that was created while it was set.
    owner.SetDesigning(false);
    EXPECT_FALSE(c->Designing());
}

TEST(Components, AssignWithoutSupportFailsWithMessage) {
    TFont a, b;
    a.Height = -20;
    b.Assign(&a);
    EXPECT_EQ(b.Height, -20);
    TComponent c(nullptr);
    try {
        b.Assign(&c);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a TComponent to a TFont");
    }
}

TEST(Components, ClassInformationWalksAncestors) {
    const TClassInfo& form = TForm::StaticClass();
    EXPECT_TRUE(form.InheritsFrom(TComponent::StaticClass()));
    EXPECT_FALSE(TComponent::StaticClass().InheritsFrom(form));
    ASSERT_NE(form.FindProp("caption"), nullptr);
    auto all = form.AllProps();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front()->Name, "Left");
}

TEST(SysUtilsTest, FileNames) {
    EXPECT_EQ(ExtractFilePath("/opt/game/game"), "/opt/game/");
    EXPECT_EQ(ExtractFilePath("C:\\Game\\game.exe"), "C:\\Game\\");
    EXPECT_EQ(ExtractFilePath("game"), "");
    EXPECT_EQ(ExtractFileName("/a/b.bmp"), "b.bmp");
    // The extension keeps its case, and the dot in the directory name "a.d" does not count, as the
    // next check shows.
    EXPECT_EQ(ExtractFileExt("/a.d/b.PNG"), ".PNG");
    EXPECT_EQ(ExtractFileExt("/a.d/b"), "");
    EXPECT_EQ(Trim("  x y \t"), "x y");
}

TEST(SysUtilsTest, RandomIsDeterministicAndInRange) {
    RandSeed(42);
    std::vector<int> first;
    for (int i = 0; i < 8; ++i) first.push_back(Random(100));
    RandSeed(42);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Random(100), first[static_cast<size_t>(i)]);
    // The sequence is fixed for a seed on every platform.
    RandSeed(1);
    // Pins the exact sequence for seed 1, so a change to the generator or to the way it is scaled
    // to the range fails here.
    for (int expected : {566, 745, 971, 444, 444}) EXPECT_EQ(Random(1000), expected);
    int counts[7] = {};
    RandSeed(7);
    for (int i = 0; i < 70000; ++i) {
        const int r = Random(7);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 7);
        ++counts[r];
    }
    // 70000 draws over 7 values give 10000 each on average, with 5 percent allowed either way. The
    // seed is fixed, so the counts do not vary from run to run.
    for (int c : counts) EXPECT_NEAR(c, 10000, 500);
    // A zero or negative range gives 0 rather than dividing by it or failing.
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(-3), 0);
}

} // namespace
