/// @file
/// Declaring a class's published properties, methods and fields: one table per class, built once.
///
///   const TClassInfo& TZarvoTimer::StaticClass() {
///       static const TClassInfo info = ClassBuilder<TZarvoTimer, TComponent>("TZarvoTimer")
///           .Prop("Enabled", &TZarvoTimer::Enabled, &TZarvoTimer::SetEnabled)
///           .Event("OnTimer", &TZarvoTimer::OnTimer)
///           .Build();
///       return info;
///   }
#pragma once

#include "vcl/Classes.h"
#include "vcl/Graphics.h"

#include <limits>
#include <type_traits>

namespace vcl {

/// Identifiers of an enumeration type's values, by ordinal. Specialise for every published enum:
///   template <> struct EnumTraits<TRenderMode> { static const std::vector<std::string>& Names();
///   };
template <class E> struct EnumTraits;

// An enumeration without an EnumTraits specialisation fails this test. It then matches no branch
// of KindOf and stops at the static_assert there.
template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
    EnumTraits<E>::Names();
};

namespace detail {

// Matches TEvent with whatever argument list, so that KindOf and Describe can recognise an event
// by its type alone.
template <class T> struct IsEvent : std::false_type {};
template <class... A> struct IsEvent<TEvent<A...>> : std::true_type {};

// Maps a C++ type to its property kind at compile time. ToValue, FromValue and Describe all branch
// on this result, so a new kind has to be handled in each of them.
template <class T> constexpr TTypeKind KindOf() {
    using U = std::remove_cvref_t<T>;
    // The order of the tests matters. bool is also an integral type, so it must be caught before
    // the integer test, and a component pointer is tested before the wider TPersistent one so that
    // it counts as a reference to a component.
    if constexpr (std::is_same_v<U, bool>)
        return TTypeKind::Boolean;
    else if constexpr (std::is_same_v<U, TColor>)
        return TTypeKind::Color;
    else if constexpr (NamedEnum<U>)
        return TTypeKind::Enumeration;
    else if constexpr (std::is_integral_v<U>)
        return TTypeKind::Integer;
    else if constexpr (std::is_floating_point_v<U>)
        return TTypeKind::Float;
    else if constexpr (std::is_same_v<U, std::string>)
        return TTypeKind::String;
    else if constexpr (IsEvent<U>::value)
        return TTypeKind::Method;
    else if constexpr (std::is_pointer_v<U> &&
                       std::is_base_of_v<TComponent, std::remove_pointer_t<U>>)
        return TTypeKind::Component;
    else if constexpr (std::is_pointer_v<U> &&
                       std::is_base_of_v<TPersistent, std::remove_pointer_t<U>>)
        return TTypeKind::Class;
    else
        static_assert(sizeof(U) == 0, "type cannot be published");
}

// Widens a member's value to the alternative that its kind uses in TValue: int64_t for integers,
// enumerations and colours, long double for floats, TObject* for pointers. FromValue reads the
// same alternatives back, so the two must change together.
template <class T> TValue ToValue(const T& v) {
    using U = std::remove_cvref_t<T>;
    constexpr TTypeKind k = KindOf<U>();
    if constexpr (k == TTypeKind::Boolean)
        return TValue(static_cast<bool>(v));
    else if constexpr (k == TTypeKind::Color)
        return TValue(static_cast<int64_t>(ColorValue(v)));
    else if constexpr (k == TTypeKind::Enumeration)
        return TValue(static_cast<int64_t>(v));
    else if constexpr (k == TTypeKind::Integer)
        return TValue(static_cast<int64_t>(v));
    else if constexpr (k == TTypeKind::Float)
        return TValue(static_cast<long double>(v));
    else if constexpr (k == TTypeKind::String)
        return TValue(v);
    else if constexpr (k == TTypeKind::Method)
        return TValue(TMethodValue{v.MethodName(), std::any(v.Fn())});
    else
        return TValue(static_cast<TObject*>(v));
}

// The inverse of ToValue. std::get demands the exact alternative and throws
// std::bad_variant_access otherwise, so the caller must convert first: an int64_t 2 is not
// accepted for a float property.
template <class T> T FromValue(const TValue& v) {
    using U = std::remove_cvref_t<T>;
    constexpr TTypeKind k = KindOf<U>();
    if constexpr (k == TTypeKind::Boolean)
        return std::get<bool>(v);
    else if constexpr (k == TTypeKind::Color)
        return MakeColor(static_cast<uint32_t>(std::get<int64_t>(v)));
    else if constexpr (k == TTypeKind::Enumeration)
        return static_cast<U>(std::get<int64_t>(v));
    else if constexpr (k == TTypeKind::Integer)
        return static_cast<U>(std::get<int64_t>(v));
    else if constexpr (k == TTypeKind::Float)
        return static_cast<U>(std::get<long double>(v));
    else if constexpr (k == TTypeKind::String)
        return std::get<std::string>(v);
    else if constexpr (k == TTypeKind::Method) {
        const auto& m = std::get<TMethodValue>(v);
        // A method value without a function becomes a default-constructed event, and its name is
        // dropped.
        if (!m.Fn.has_value()) return U();
        // any_cast needs exactly the function type of the event. This is the type that
        // ClassBuilder::Method wraps in its Bind result when the signatures agree.
        return U(std::any_cast<typename U::Function>(m.Fn), m.Name);
    } else {
        TObject* o = std::get<TObject*>(v);
        // An object of another class turns into null here instead of raising an error, so a setter
        // must be ready for null.
        return o ? dynamic_cast<U>(o) : nullptr;
    }
}

// Fills in what can be derived from the type alone: the kind, the limits, the element names, the
// event signature and the referenced class.
template <class T> void Describe(TPropInfo& p) {
    using U = std::remove_cvref_t<T>;
    p.Kind = KindOf<U>();
    if constexpr (std::is_integral_v<U> && !std::is_same_v<U, bool>) {
        // For int8_t the range becomes -128 to 127.
        p.MinValue = static_cast<int64_t>(std::numeric_limits<U>::min());
        p.MaxValue = static_cast<int64_t>(std::numeric_limits<U>::max());
    }
    if constexpr (NamedEnum<U>) {
        // Only the address is kept, so the list must live as long as the class table.
        p.EnumNames = &EnumTraits<U>::Names();
        p.MinValue = 0;
        // Ordinals are taken to run from 0 without gaps: three names give the range 0 to 2.
        p.MaxValue = static_cast<int64_t>(p.EnumNames->size()) - 1;
    }
    if constexpr (IsEvent<U>::value) p.EventType = typeid(typename U::Function);
    if constexpr (std::is_pointer_v<U>) {
        using P = std::remove_pointer_t<U>;
        // Stores the function and does not call it. Classes that refer to themselves or to each
        // other can thus be described without entering a table that is still being built.
        if constexpr (requires { P::StaticClass(); }) p.RefClass = &P::StaticClass;
    }
}

template <class M> struct MemberTraits;
template <class C, class T> struct MemberTraits<T C::*> {
    using Class = C;
    using Type = T;
};

} // namespace detail

// Collects one class's table through chained calls. Default and SetOf change the property added
// last, so they must directly follow it, and Build ends the chain.
template <class C, class Parent> class ClassBuilder {
public:
    explicit ClassBuilder(std::string name) {
        info_.Name = std::move(name);
        // Calling the parent's StaticClass builds its table first if needed. The pointer stays
        // valid because that table is a static object, as in the example at the top.
        info_.Parent = &Parent::StaticClass();
        // Only a concrete component with a constructor taking an owner gets a factory. For other
        // classes CreateComponent stays as TClassInfo leaves it.
        if constexpr (std::is_base_of_v<TComponent, C> && std::is_constructible_v<C, TComponent*> &&
                      !std::is_abstract_v<C>)
            info_.CreateComponent = [](TComponent* owner) -> TComponent* {
                return Create<C>(owner);
            };
    }

    /// A property read from a field or a const getter and written through a setter method or
    /// straight into the field.
    template <class T, class S>
    requires(!std::is_function_v<T>) ClassBuilder& Prop(const std::string& name, T C::*field,
                                                        S setter) {
        // The constraint keeps pointers to member functions out of this overload. Without it T
        // could be deduced as a function type, and getters would match here too.
        TPropInfo p = start<T>(name);
        p.Get = [field](const TObject& o) {
            return detail::ToValue(static_cast<const C&>(o).*field);
        };
        // The setter may be a method or a field pointer; makeSetter tells them apart.
        p.Set = makeSetter<T>(setter);
        return add(std::move(p));
    }
    template <class T, class S>
    ClassBuilder& Prop(const std::string& name, T (C::*getter)() const, S setter) {
        using U = std::remove_cvref_t<T>;
        // A getter may return a const reference, so the bare type U is what gets described and
        // converted.
        TPropInfo p = start<U>(name);
        p.Get = [getter](const TObject& o) {
            return detail::ToValue((static_cast<const C&>(o).*getter)());
        };
        p.Set = makeSetter<U>(setter);
        return add(std::move(p));
    }
    /// A property written straight into its field.
    template <class T>
    requires(!std::is_function_v<T>) ClassBuilder& Prop(const std::string& name, T C::*field) {
        // Passing the field as its own setter selects the direct assignment in makeSetter.
        return Prop(name, field, field);
    }
    /// A read-only property: shown, never stored.
    template <class T>
    requires(!std::is_function_v<T>) ClassBuilder& ReadOnly(const std::string& name, T C::*field) {
        // Set is not assigned, which is what makes the property read-only.
        TPropInfo p = start<T>(name);
        p.Get = [field](const TObject& o) {
            return detail::ToValue(static_cast<const C&>(o).*field);
        };
        return add(std::move(p));
    }
    template <class T> ClassBuilder& ReadOnly(const std::string& name, T (C::*getter)() const) {
        using U = std::remove_cvref_t<T>;
        TPropInfo p = start<U>(name);
        p.Get = [getter](const TObject& o) {
            return detail::ToValue((static_cast<const C&>(o).*getter)());
        };
        return add(std::move(p));
    }
    /// An owned persistent object whose own properties are stored under its name
    /// ("Keyboard.Enabled").
    template <class T> ClassBuilder& Object(const std::string& name, T* C::*field) {
        TPropInfo p = start<T*>(name);
        // Overrides the kind found by Describe, so that even an owned component is treated as a
        // nested object and not as a reference by name.
        p.Kind = TTypeKind::Class;
        p.Get = [field](const TObject& o) {
            // Hands out the object itself. There is no setter, since the nested values are written
            // through the object's own properties.
            return TValue(static_cast<TObject*>(static_cast<const C&>(o).*field));
        };
        return add(std::move(p));
    }
    template <class... A> ClassBuilder& Event(const std::string& name, TEvent<A...> C::*field) {
        return Prop(name, field);
    }
    /// The last property's storing default: a value equal to it is left out of the stored form.
    template <class T> ClassBuilder& Default(const T& value) {
        // Works on the last property, so at least one must have been added.
        TPropInfo& p = info_.Props.back();
        p.HasDefault = true;
        // The value has to land in the alternative that ToValue produces for the property. The int
        // 5 becomes an int64_t, so a float property needs 5.0 to be stored as long double.
        if constexpr (std::is_same_v<T, TValue>)
            p.Default = value;
        else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, long>)
            p.Default = TValue(static_cast<int64_t>(value));
        else if constexpr (std::is_floating_point_v<T>)
            p.Default = TValue(static_cast<long double>(value));
        else if constexpr (std::is_convertible_v<T, std::string> && !std::is_same_v<T, bool>)
            p.Default = TValue(std::string(value));
        else
            p.Default = detail::ToValue(value);
        return *this;
    }
    /// Marks the last (integer) property as a set over the given element names.
    ClassBuilder& SetOf(const std::vector<std::string>& names) {
        TPropInfo& p = info_.Props.back();
        // Only the description changes. The value still travels as an int64_t, because ToValue and
        // FromValue go by the member's C++ type.
        p.Kind = TTypeKind::Set;
        // Keeps the address of the caller's list, which must therefore outlive the table; a
        // temporary would not do.
        p.EnumNames = &names;
        return *this;
    }
    /// A published method that stored settings may bind to an event of the same signature.
    template <class... A> ClassBuilder& Method(const std::string& name, void (C::*m)(A...)) {
        using F = std::function<void(A...)>;
        TMethodInfo mi;
        mi.Name = name;
        // Records the signature as a type, in the same form as the EventType that Describe stores
        // for events, so the two can be compared before binding.
        mi.Type = typeid(F);
        mi.Bind = [m](TObject& o) -> std::any {
            C* c = static_cast<C*>(&o);
            // The bound function holds a plain pointer to the object and does not keep it alive,
            // so it must not be called after the object is destroyed.
            return std::any(F([c, m](A... args) { (c->*m)(std::forward<A>(args)...); }));
        };
        info_.Methods.push_back(std::move(mi));
        return *this;
    }
    /// A published component field set to the component of the same name when a form is read.
    template <class T> ClassBuilder& Field(const std::string& name, T* C::*field) {
        TFieldInfo f;
        f.Name = name;
        // Unlike RefClass, this calls StaticClass at once and builds T's table now. T's table must
        // therefore not lead back to the class being built.
        f.Class = &T::StaticClass();
        f.Set = [field](TObject& o, TComponent* c) {
            // A component of the right name but another class leaves the field null.
            static_cast<C&>(o).*field = dynamic_cast<T*>(c);
        };
        info_.Fields.push_back(std::move(f));
        return *this;
    }
    // Moves the table out, so this must be the last call on the builder.
    TClassInfo Build() { return std::move(info_); }

private:
    template <class T> TPropInfo start(const std::string& name) {
        TPropInfo p;
        p.Name = name;
        detail::Describe<T>(p);
        return p;
    }
    template <class T, class S>
    static std::function<void(TObject&, const TValue&)> makeSetter(S s) {
        // A field pointer is assigned directly, with no side effects. Otherwise the setter method
        // runs, so whatever it does besides storing the value also happens when a property is set
        // through the table.
        if constexpr (std::is_member_object_pointer_v<S>) {
            return [s](TObject& o, const TValue& v) {
                static_cast<C&>(o).*s = detail::FromValue<T>(v);
            };
        } else {
            return [s](TObject& o, const TValue& v) {
                (static_cast<C&>(o).*s)(detail::FromValue<T>(v));
            };
        }
    }
    ClassBuilder& add(TPropInfo p) {
        // Properties stay in the order in which they were declared.
        info_.Props.push_back(std::move(p));
        return *this;
    }

    TClassInfo info_;
};

/// Registers a class with the stored-settings reader when the enclosing file is linked.
#define VCL_REGISTER_CLASS(ThisClass)                                                              \
    namespace {                                                                                    \
    [[maybe_unused]] const bool registered_##ThisClass = [] {                                      \
        ::vcl::RegisterClass(ThisClass::StaticClass());                                            \
        return true;                                                                               \
    }();                                                                                           \
    }

} // namespace vcl
