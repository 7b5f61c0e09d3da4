/*
 * Implements run-time class information and the component ownership tree. Class records link to
 * their parents, so lookups walk from a class up to its root, and a registry finds records by
 * name. Components keep their owner pointer and the owner's list in step, pass insert and remove
 * notices down the tree, and delete what they own when destroyed.
 */
#include "vcl/Classes.h"

#include "vcl/TypInfo.h"

#include <algorithm>
#include <map>

namespace vcl {

// Compares record addresses, so each class must have exactly one record. A class counts as
// inheriting from itself.
bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
    for (const TClassInfo* c = this; c; c = c->Parent)
        if (c == &other) return true;
    return false;
}

// The nearest class wins: a property declared again in a derived class hides the parent's.
const TPropInfo* TClassInfo::FindProp(const std::string& name) const {
    for (const TClassInfo* c = this; c; c = c->Parent)
        for (const TPropInfo& p : c->Props)
            if (SameText(p.Name, name)) return &p;
    return nullptr;
}

// Lists the root class's properties first and this class's last. A redeclared name appears once
// for each declaration. The pointers refer into the class records.
std::vector<const TPropInfo*> TClassInfo::AllProps() const {
    std::vector<const TClassInfo*> chain;
    for (const TClassInfo* c = this; c; c = c->Parent) chain.push_back(c);
    std::vector<const TPropInfo*> props;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const TPropInfo& p : (*it)->Props) props.push_back(&p);
    return props;
}

const TMethodInfo* TClassInfo::FindMethod(const std::string& name) const {
    for (const TClassInfo* c = this; c; c = c->Parent)
        for (const TMethodInfo& m : c->Methods)
            if (SameText(m.Name, name)) return &m;
    return nullptr;
}

const TFieldInfo* TClassInfo::FindField(const std::string& name) const {
    for (const TClassInfo* c = this; c; c = c->Parent)
        for (const TFieldInfo& f : c->Fields)
            if (SameText(f.Name, name)) return &f;
    return nullptr;
}

namespace {
std::map<std::string, const TClassInfo*>& classRegistry() {
    // Created on first use, so classes can be registered from static initialisers in any order.
    static std::map<std::string, const TClassInfo*> registry;
    return registry;
}
} // namespace

void RegisterClass(const TClassInfo& info) {
    // Upper-casing here and in FindClass makes the lookup ignore case. Only the address is kept,
    // so info must outlive its use; a second class of the same name replaces the first.
    classRegistry()[UpperCase(info.Name)] = &info;
}

const TClassInfo* FindClass(const std::string& name) {
    auto& r = classRegistry();
    auto it = r.find(UpperCase(name));
    return it == r.end() ? nullptr : it->second;
}

const TClassInfo& TObject::StaticClass() {
    static const TClassInfo info = [] {
        TClassInfo i;
        i.Name = "TObject";
        return i;
    }();
    return info;
}

const TClassInfo& TPersistent::StaticClass() {
    static const TClassInfo info = [] {
        TClassInfo i;
        i.Name = "TPersistent";
        i.Parent = &TObject::StaticClass();
        return i;
    }();
    return info;
}

void TPersistent::Assign(TPersistent* source) {
    if (source) {
        // The source does the copying. The base AssignTo throws, so an unsupported pair ends in an
        // EConvertError naming both classes.
        source->AssignTo(this);
    } else {
        throw EConvertError("Cannot assign a nil to a " + ClassName());
    }
}

void TPersistent::AssignTo(TPersistent* dest) {
    throw EConvertError("Cannot assign a " + ClassName() + " to a " +
                        (dest ? dest->ClassName() : std::string("nil")));
}

void TPersistent::DefineProperties(TFiler&) {}

const TClassInfo& TComponent::StaticClass() {
    // The name is stored as the object's name, not as a property.
    static const TClassInfo info = ClassBuilder<TComponent, TPersistent>("TComponent").Build();
    return info;
}

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner) {
        owner_ = AOwner;
        AOwner->components_.push_back(this);
        if (AOwner->Designing()) state_ |= csDesigning;
    }
}

TComponent::~TComponent() {
    state_ |= csDestroying;
    // Owned components go first, while this one is still in its owner's list; RemoveComponent then
    // announces the removal.
    DestroyComponents();
    if (owner_) owner_->RemoveComponent(this);
}

void TComponent::SetName(const std::string& name) {
    if (name == name_) return;
    if (owner_ && !name.empty()) {
        TComponent* other = owner_->FindComponent(name);
        // The search can return this component itself when SameText treats the old and new names
        // as equal, which is no conflict.
        if (other && other != this)
            throw EComponentError("A component named " + name + " already exists");
    }
    name_ = name;
}

void TComponent::SetDesigning(bool designing) {
    if (designing) {
        state_ |= csDesigning;
    } else {
        state_ &= ~csDesigning;
    }
    for (TComponent* c : components_) c->SetDesigning(designing);
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EComponentError("List index out of bounds (" + std::to_string(index) + ")");
    return components_[static_cast<size_t>(index)];
}

int TComponent::ComponentIndex() const {
    if (!owner_) return -1;
    auto& list = owner_->components_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    if (name.empty()) return nullptr;
    for (TComponent* c : components_)
        if (SameText(c->Name(), name)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    if (!component) return;
    // Leaving the old owner first keeps a component in one list only.
    if (component->owner_) component->owner_->RemoveComponent(component);
    component->owner_ = this;
    components_.push_back(component);
    if (Designing()) component->SetDesigning(true);
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    auto it = std::find(components_.begin(), components_.end(), component);
    if (it == components_.end()) return;
    Notification(component, opRemove);
    // A notification handler may have changed the list, which would invalidate the earlier
    // iterator, so the component is searched for again.
    it = std::find(components_.begin(), components_.end(), component);
    if (it != components_.end()) components_.erase(it);
    component->owner_ = nullptr;
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
    // Forward to every owned component; walk a copy since a handler may change the list.
    const std::vector<TComponent*> list = components_;
    for (TComponent* c : list) {
        // An earlier handler may have removed or destroyed c, so its pointer is only compared
        // until it is found to be still listed.
        if (std::find(components_.begin(), components_.end(), c) != components_.end())
            c->Notification(AComponent, Operation);
    }
}

void TComponent::Loaded() {
    state_ &= ~csLoading;
}

void TComponent::AfterConstruction() {
    // The constructor joins the owner's list silently; the insert notice waits until the object is
    // fully built.
    if (owner_) owner_->Notification(this, opInsert);
}

void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* last = components_.back();
        components_.pop_back();
        // With the owner cleared, the destructor skips RemoveComponent, so no removal notice is
        // sent to the remaining siblings. Rereading the list each time also covers components
        // added during destruction.
        last->owner_ = nullptr;
        delete last;
    }
}

} // namespace vcl
