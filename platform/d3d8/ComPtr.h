/// @file
/// Counted interfaces and the small intrusive pointer that holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace d3d8 {

using ULONG = uint32_t;

/// Base of every counted interface. An object starts with a count of 1 for whoever created it and
/// deletes itself when the count drops to 0. Both operations are virtual so that a wrapper (a
/// recording device in tests) may count on its own.
class IUnknown {
public:
    virtual ULONG AddRef() { return ++refCount_; }
    virtual ULONG Release() {
        const ULONG left = --refCount_;
        if (left == 0) delete this;
        return left;
    }

    IUnknown(const IUnknown&) = delete;
    IUnknown& operator=(const IUnknown&) = delete;

protected:
    IUnknown() = default;
    virtual ~IUnknown() = default;

private:
    ULONG refCount_ = 1;
};

/// Holds one count of an interface. Copying adds a count, clearing (Reset, = nullptr, destruction)
/// releases it. Raw pointers given to the constructor or to operator= are counted again (AddRef);
/// Attach adopts a count the caller already owns, as returned by the Create functions.
template <class T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    template <class U> ComPtr(const ComPtr<U>& other) : ComPtr(other.Get()) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& other) { return *this = other.p_; }
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ComPtr& operator=(T* p) {
        if (p) p->AddRef();
        Reset();
        p_ = p;
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }

    /// Releases the held count, if any.
    void Reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    /// Takes over a count the caller owns.
    void Attach(T* p) {
        Reset();
        p_ = p;
    }
    /// Gives up the held count without releasing it.
    T* Detach() { return std::exchange(p_, nullptr); }
    /// Releases the held count and exposes the slot for a function that returns a new one.
    T** ReleaseAndGetAddressOf() {
        Reset();
        return &p_;
    }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const ComPtr& other) const { return p_ == other.p_; }
    bool operator==(std::nullptr_t) const { return p_ == nullptr; }

private:
    T* p_ = nullptr;
};

} // namespace d3d8
