#pragma once
#include <memory>
#include <stdexcept>

namespace citydrive {

// A weak reference to a scene object or a component. It reads as empty once
// its target has been destroyed, so a static field, a continuation or a
// routine that outlives its object can never reach freed memory.
template <class T>
class Handle {
  public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(const std::shared_ptr<T>& target) : target_(target), raw_(target.get()) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Handle(const Handle<U>& other)
        : target_(other.weak()), raw_(other.raw()) {}

    // Builds a handle from a live object; empty for nullptr.
    static Handle From(T* object) {
        if (object == nullptr) {
            return {};
        }
        return Handle(std::static_pointer_cast<T>(object->shared_from_this()));
    }

    // The target, or nullptr once it is destroyed. Objects are freed only at
    // the end of a frame, so the pointer stays valid for the current call.
    // Objects are freed on the engine's thread, the only one that reads
    // handles, so a look at the count stands in for taking a reference.
    T* get() const {
        if (target_.expired() || raw_->IsDestroyed()) {
            return nullptr;
        }
        return raw_;
    }
    T* operator->() const { return get(); }
    // Dereferencing an empty handle is a fault of the caller, reported as one.
    T& operator*() const {
        T* target = get();
        if (target == nullptr) {
            throw std::logic_error("dereferenced a handle whose object is gone");
        }
        return *target;
    }
    explicit operator bool() const { return get() != nullptr; }
    void reset() {
        target_.reset();
        raw_ = nullptr;
    }

    const std::weak_ptr<T>& weak() const { return target_; }
    // The target's address, whether or not it still lives; for conversions.
    T* raw() const { return raw_; }

    friend bool operator==(const Handle& a, const Handle& b) {
        return !a.target_.owner_before(b.target_) && !b.target_.owner_before(a.target_);
    }

  private:
    std::weak_ptr<T> target_;
    T* raw_ = nullptr;
};

}  // namespace citydrive
