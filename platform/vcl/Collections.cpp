// Collections: owned lists of items of one class, stored as "Name = <item ... end>".
#include "vcl/Streaming.h"

#include "vcl/TypInfo.h"

#include <algorithm>

namespace vcl {

const TClassInfo& TCollection::StaticClass() {
    static const TClassInfo info = ClassBuilder<TCollection, TPersistent>("TCollection").Build();
    return info;
}

// The owner is only pointed to, while the items are owned: the destructor deletes whatever is
// still in the list.
TCollection::TCollection(TPersistent* owner, const TClassInfo& itemClass, ItemFactory factory)
    : owner_(owner), itemClass_(&itemClass), factory_(std::move(factory)) {}

TCollection::~TCollection() {
    // Items leave the list before they go, so none is found half-destroyed.
    while (!items_.empty()) {
        TCollectionItem* item = items_.back();
        items_.pop_back();
        // With no collection set, the item's destructor skips its own search and erase in items_.
        item->collection_ = nullptr;
        delete item;
    }
}

// The new item lists itself: its constructor pushes it onto items_, so pushing it here would list
// it twice. The factory must therefore construct the item with the collection it is given.
TCollectionItem* TCollection::Add() {
    TCollectionItem* item = factory_(this);
    Update(nullptr);
    return item;
}

// Update runs even when the list was already empty.
void TCollection::Clear() {
    while (!items_.empty()) {
        TCollectionItem* item = items_.back();
        items_.pop_back();
        item->collection_ = nullptr;
        delete item;
    }
    Update(nullptr);
}

// Items throws on a bad index before anything is deleted; the item's destructor then takes it out
// of the list.
void TCollection::Delete(int index) {
    delete Items(index);
}

TCollectionItem* TCollection::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EComponentError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[static_cast<size_t>(index)];
}

void TCollection::Update(TCollectionItem*) {}

const TClassInfo& TCollectionItem::StaticClass() {
    static const TClassInfo info =
        ClassBuilder<TCollectionItem, TPersistent>("TCollectionItem").Build();
    return info;
}

TCollectionItem::TCollectionItem(TCollection* collection) : collection_(collection) {
    if (collection_) collection_->items_.push_back(this);
}

TCollectionItem::~TCollectionItem() {
    if (collection_) {
        auto& items = collection_->items_;
        // Later items move down one place, so their Index drops by one.
        items.erase(std::remove(items.begin(), items.end(), this), items.end());
    }
}

int TCollectionItem::Index() const {
    // An item without a collection has no position and answers -1.
    if (!collection_) return -1;
    const auto& items = collection_->items_;
    auto it = std::find(items.begin(), items.end(), this);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

std::string TCollectionItem::GetDisplayName() const {
    return ClassName();
}

} // namespace vcl
