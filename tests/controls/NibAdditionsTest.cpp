// Interface files instantiated for an owner with their top-level objects kept until it forgets them.
#include "controls/TAVONSNibAdditions.h"
#include "ui_NibTestForm.h"

#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// Stands in for a controller with one outlet. The label belongs to the instantiated form, so this
// plain pointer dangles once the form is deleted; the tests watch lifetimes through QPointer
// instead.
struct Owner : QObject {
    QLabel* messageLabel = nullptr;
};

TAVONSNib testNib()
{
    // The connecting function runs for each instantiation and fills the outlet. Its static_cast is
    // unchecked, so this nib may only be instantiated for an Owner.
    return TAVONSNib::withForm<Ui::NibTestForm>(QStringLiteral("NibTestForm"),
        [](QObject* owner, const Ui::NibTestForm& ui, QWidget*) { static_cast<Owner*>(owner)->messageLabel = ui.messageLabel; });
}

} // namespace

TEST(NibAdditions, RememberedObjectsLiveUntilTheOwnerForgetsThem)
{
    Owner owner;
    QList<QObject*> objects;
    ASSERT_TRUE(testNib().instantiateNibWithOwner(&owner, &objects, true));
    // The form yields one top-level object, its root widget. The label is a descendant and is not
    // listed.
    ASSERT_EQ(objects.size(), 1);
    ASSERT_NE(owner.messageLabel, nullptr);
    EXPECT_EQ(owner.messageLabel->text(), QStringLiteral("Chapter"));
    // A QPointer turns null when its object is destroyed, which makes the deletion observable
    // without touching freed memory.
    QPointer<QObject> root = objects.first();
    EXPECT_EQ(TAVONSNib::rememberedTopLevelObjects(&owner), objects);
    TAVONSNib::forgetTopLevelObjectsForOwner(&owner);
    EXPECT_TRUE(root.isNull());
    EXPECT_TRUE(TAVONSNib::rememberedTopLevelObjects(&owner).isEmpty());
    TAVONSNib::forgetTopLevelObjectsForOwner(&owner); // twice: nothing
}

TEST(NibAdditions, ForgettingBeforeAnythingWasRememberedDoesNothing)
{
    Owner owner;
    // The owner has no entry at all here, unlike a second forget after a successful one.
    TAVONSNib::forgetTopLevelObjectsForOwner(&owner);
    EXPECT_TRUE(TAVONSNib::rememberedTopLevelObjects(&owner).isEmpty());
}

TEST(NibAdditions, ObjectsHeldElsewhereSurviveTheForget)
{
    Owner owner;
    QWidget holder;
    ASSERT_TRUE(testNib().instantiateNibWithOwner(&owner, true));
    // value(0) answers null for an empty list where first() would be invalid, so a missing entry
    // fails the next assertion instead of crashing.
    QPointer<QObject> root = TAVONSNib::rememberedTopLevelObjects(&owner).value(0);
    ASSERT_FALSE(root.isNull());
    // Reparenting gives the root another holder. Forgetting then drops the entry without deleting
    // the object, and holder deletes it at the end of the test.
    static_cast<QWidget*>(root.data())->setParent(&holder);
    TAVONSNib::forgetTopLevelObjectsForOwner(&owner);
    EXPECT_FALSE(root.isNull());
}

TEST(NibAdditions, TwoOwnersKeepSeparateEntries)
{
    Owner first, second;
    ASSERT_TRUE(testNib().instantiateNibWithOwner(&first, true));
    ASSERT_TRUE(testNib().instantiateNibWithOwner(&second, true));
    QPointer<QObject> firstRoot = TAVONSNib::rememberedTopLevelObjects(&first).value(0);
    QPointer<QObject> secondRoot = TAVONSNib::rememberedTopLevelObjects(&second).value(0);
    // Entries are looked up by owner: two instantiations of the same form give two roots, and only
    // the first one's goes.
    TAVONSNib::forgetTopLevelObjectsForOwner(&first);
    EXPECT_TRUE(firstRoot.isNull());
    EXPECT_FALSE(secondRoot.isNull());
    TAVONSNib::forgetTopLevelObjectsForOwner(&second);
}

TEST(NibAdditions, ASecondRememberReplacesTheFirst)
{
    Owner owner;
    ASSERT_TRUE(testNib().instantiateNibWithOwner(&owner, true));
    QPointer<QObject> earlier = TAVONSNib::rememberedTopLevelObjects(&owner).value(0);
    // Remembering again for the same owner does not add to the entry. The old root is released and
    // the count stays 1, not 2.
    ASSERT_TRUE(testNib().instantiateNibWithOwner(&owner, true));
    EXPECT_TRUE(earlier.isNull());
    EXPECT_EQ(TAVONSNib::rememberedTopLevelObjects(&owner).size(), 1);
    TAVONSNib::forgetTopLevelObjectsForOwner(&owner);
}

TEST(NibAdditions, WithoutRememberingTheTableStaysUnchangedAndTheOwnerKeepsTheObjects)
{
    QPointer<QObject> root;
    {
        // The inner scope ends the owner's life before the last check, which shows that an
        // unremembered root is deleted with its owner.
        Owner owner;
        ASSERT_TRUE(testNib().instantiateNibWithOwner(&owner, false));
        EXPECT_TRUE(TAVONSNib::rememberedTopLevelObjects(&owner).isEmpty());
        ASSERT_NE(owner.messageLabel, nullptr);
        // window() climbs from the label to its topmost widget, the form's root, since no object
        // list was asked for.
        root = owner.messageLabel->window();
        EXPECT_FALSE(root.isNull());
    }
    EXPECT_TRUE(root.isNull());
}

TEST(NibAdditions, AFailedInstantiationRemembersNothing)
{
    Owner owner;
    TAVONSNib failing(QStringLiteral("Broken"), [](QObject*, QList<QObject*>&) { return false; });
    // Starts non-empty on purpose: a failure must clear the caller's list, not just leave it
    // alone.
    QList<QObject*> objects{&owner};
    EXPECT_FALSE(failing.instantiateNibWithOwner(&owner, &objects, true));
    EXPECT_TRUE(objects.isEmpty());
    EXPECT_TRUE(TAVONSNib::rememberedTopLevelObjects(&owner).isEmpty());
}

TEST(NibAdditions, AnOwnerDestroyedWithoutForgettingLeavesNoEntryBehind)
{
    QPointer<QObject> root;
    {
        auto owner = std::make_unique<Owner>();
        // The entry is never forgotten explicitly. Destroying the owner has to release the root
        // and drop the entry, because a stale one could be found again by an owner allocated at
        // the same address.
        ASSERT_TRUE(testNib().instantiateNibWithOwner(owner.get(), true));
        root = TAVONSNib::rememberedTopLevelObjects(owner.get()).value(0);
    }
    EXPECT_TRUE(root.isNull());
    // A later owner, quite possibly at the same address, starts with no objects of the old one.
    auto later = std::make_unique<Owner>();
    EXPECT_TRUE(TAVONSNib::rememberedTopLevelObjects(later.get()).isEmpty());
}

TEST(NibAdditions, WithoutAPlaceForTheObjectsNothingIsRememberedAndTheOwnerKeepsThem)
{
    for (const bool remember : {false, true}) {
        QPointer<QObject> root;
        {
            Owner owner;
            // With a null list there is nowhere to hand the objects over, so even remember = true
            // makes no entry and the root lives and dies with the owner.
            ASSERT_TRUE(testNib().instantiateNibWithOwner(&owner, nullptr, remember));
            EXPECT_TRUE(TAVONSNib::rememberedTopLevelObjects(&owner).isEmpty()) << remember;
            ASSERT_NE(owner.messageLabel, nullptr);
            root = owner.messageLabel->window();
            EXPECT_FALSE(root.isNull()) << remember;
        }
        EXPECT_TRUE(root.isNull()) << "left behind by its owner, remember " << remember;
    }
}

TEST(NibAdditions, RememberingObjectsAlreadyKeptForTheOwnerKeepsThemAlive)
{
    Owner owner;
    QList<QObject*> first;
    ASSERT_TRUE(testNib().instantiateNibWithOwner(&owner, &first, true));
    QList<QObject*> second;
    ASSERT_TRUE(testNib().instantiateNibWithOwner(&owner, &second, false));
    QPointer<QObject> kept = first.value(0), added = second.value(0);
    // kept is in both the old entry and the new one. Releasing the old entry's objects without
    // comparing the lists would delete it while it is being remembered again.
    TAVONSNib::rememberTopLevelObjects({kept.data(), added.data()}, &owner);
    EXPECT_FALSE(kept.isNull());
    EXPECT_EQ(TAVONSNib::rememberedTopLevelObjects(&owner), (QList<QObject*>{kept.data(), added.data()}));
    // Now kept is missing from the new list, so it is released, while added carries over.
    TAVONSNib::rememberTopLevelObjects({added.data()}, &owner);
    EXPECT_TRUE(kept.isNull()) << "dropped from the new entry, so released";
    EXPECT_FALSE(added.isNull());
    TAVONSNib::forgetTopLevelObjectsForOwner(&owner);
    EXPECT_TRUE(added.isNull());
}
