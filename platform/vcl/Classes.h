/// @file
/// Objects, persistent objects, components and the run-time class information that describes their
/// published properties.
#pragma once

#include "vcl/SysUtils.h"

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <typeindex>
#include <variant>
#include <vector>

namespace vcl {

class TObject;
class TPersistent;
class TComponent;
class TCollection;
class TFiler;
struct TClassInfo;

/// An event: a bound method plus the name it was bound by, so that stored settings can write the
/// binding back. Assigning a plain function clears the name.
template <class... Args> class TEvent {
public:
    using Function = std::function<void(Args...)>;
    TEvent() = default;
    TEvent(std::nullptr_t) {}
    template <class F>
    requires std::is_invocable_v<F&, Args...> TEvent(F f) : fn_(std::move(f)) {}
    TEvent(Function f, std::string methodName) : fn_(std::move(f)), name_(std::move(methodName)) {}

    explicit operator bool() const { return static_cast<bool>(fn_); }
    void operator()(Args... args) const { fn_(args...); }
    const std::string& MethodName() const { return name_; }
    const Function& Fn() const { return fn_; }

private:
    Function fn_;
    std::string name_;
};

using TNotifyEvent = TEvent<TObject*>;

enum class TTypeKind {
    Integer,
    Float,
    Boolean,
    Enumeration,
    Set,
    String,
    Color,
    Component,
    Method,
    Class
};

/// A method bound by name: the function (a std::function of the event's signature, in a std::any)
/// and the name it was found under.
struct TMethodValue {
    std::string Name;
    std::any Fn;
    bool operator==(const TMethodValue& other) const { return Name == other.Name; }
};

/// A property value in transit between the stored settings and an object.
using TValue =
    std::variant<std::monostate, int64_t, long double, bool, std::string, TObject*, TMethodValue>;

struct TPropInfo {
    std::string Name;
    TTypeKind Kind = TTypeKind::Integer;
    int64_t MinValue = 0, MaxValue = 0; ///< Integer range of the property's type
    const std::vector<std::string>* EnumNames =
        nullptr; ///< Enumeration / Set identifiers by ordinal
    /// Component: the class a reference must have (a function: a class may refer to itself).
    const TClassInfo& (*RefClass)() = nullptr;
    std::type_index EventType = typeid(void); ///< Method: the event's std::function type
    bool HasDefault = false;                  ///< the storing default: equal values are not written
    TValue Default;
    std::function<TValue(const TObject&)> Get;
    std::function<void(TObject&, const TValue&)> Set; ///< empty for read-only properties
    bool IsStored() const { return static_cast<bool>(Set) || Kind == TTypeKind::Class; }
};

struct TMethodInfo {
    std::string Name;
    std::type_index Type = typeid(void);    ///< the std::function type it binds to
    std::function<std::any(TObject&)> Bind; ///< makes that std::function for an instance
};

struct TFieldInfo {
    std::string Name;
    const TClassInfo* Class = nullptr;
    std::function<void(TObject&, TComponent*)> Set;
};

struct TClassInfo {
    std::string Name;
    const TClassInfo* Parent = nullptr;
    std::function<TComponent*(TComponent* owner)> CreateComponent; ///< the virtual constructor
    std::vector<TPropInfo> Props;     ///< this class's own, in declaration order
    std::vector<TMethodInfo> Methods; ///< published methods
    std::vector<TFieldInfo> Fields;   ///< published component fields

    bool InheritsFrom(const TClassInfo& other) const;
    const TPropInfo* FindProp(const std::string& name) const;
    std::vector<const TPropInfo*> AllProps() const; ///< ancestors' first
    const TMethodInfo* FindMethod(const std::string& name) const;
    const TFieldInfo* FindField(const std::string& name) const;
};

/// Classes known by name to the stored-settings reader.
void RegisterClass(const TClassInfo& info);
const TClassInfo* FindClass(const std::string& name);

#define VCL_CLASS(ThisClass)                                                                       \
public:                                                                                            \
    static const ::vcl::TClassInfo& StaticClass();                                                 \
    const ::vcl::TClassInfo& ClassType() const override {                                          \
        return StaticClass();                                                                      \
    }

class TObject {
public:
    virtual ~TObject() = default;
    static const TClassInfo& StaticClass();
    virtual const TClassInfo& ClassType() const { return StaticClass(); }
    const std::string& ClassName() const { return ClassType().Name; }
    bool InheritsFrom(const TClassInfo& cls) const { return ClassType().InheritsFrom(cls); }
};

class TPersistent : public TObject {
    VCL_CLASS(TPersistent)
public:
    /// Copies `source` into this object; the base hands it to source->AssignTo and fails there.
    virtual void Assign(TPersistent* source);
    /// Registers binary and other non-published properties with a filer.
    virtual void DefineProperties(TFiler& filer);

protected:
    virtual void AssignTo(TPersistent* dest);
};

enum TComponentStateFlag : uint32_t {
    csLoading = 1u << 0,
    csReading = 1u << 1,
    csWriting = 1u << 2,
    csDestroying = 1u << 3,
    csDesigning = 1u << 4,
};
using TComponentState = uint32_t;

enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
    VCL_CLASS(TComponent)
public:
    /// Joins the owner's list. The insertion is announced by AfterConstruction, once the object is
    /// whole, so create components through vcl::Create.
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);
    TComponentState ComponentState() const { return state_; }
    bool Designing() const { return (state_ & csDesigning) != 0; }
    void SetDesigning(bool designing); ///< also for every owned component

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const;
    int ComponentIndex() const;
    TComponent* FindComponent(const std::string& name) const;

    /// Adds or removes a component from this owner's list and tells every component about it.
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);

    /// Told of every insertion into and removal from the owner's list (and forwarded to every
    /// owned component by the owner).
    virtual void Notification(TComponent* AComponent, TOperation Operation);
    /// Called once the stored settings of the component have been applied.
    virtual void Loaded();
    virtual void AfterConstruction();

    /// Frees the owned components, last created first.
    void DestroyComponents();

    void SetState(TComponentState flags) { state_ |= flags; }
    void ClearState(TComponentState flags) { state_ &= ~flags; }

private:
    TComponent* owner_ = nullptr;
    std::string name_;
    TComponentState state_ = 0;
    std::vector<TComponent*> components_;
};

/// Creates a component and announces its insertion to its owner's components.
template <class T, class... A> T* Create(TComponent* owner, A&&... args) {
    T* c = new T(owner, std::forward<A>(args)...);
    c->AfterConstruction();
    return c;
}

} // namespace vcl
