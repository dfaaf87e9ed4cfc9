// Owning and non-owning pointers to plain objects (not units).
#pragma once

namespace zarel {

// Sole owner of an object with a virtual destructor; moves hand the object on,
// copies do not exist.
template <typename T>
class auto_ptr_t {
public:
    auto_ptr_t() = default;
    explicit auto_ptr_t(T* object) : object_(object) {}
    auto_ptr_t(const auto_ptr_t&) = delete;
    auto_ptr_t& operator=(const auto_ptr_t&) = delete;
    auto_ptr_t(auto_ptr_t&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    auto_ptr_t& operator=(auto_ptr_t&& other) noexcept
    {
        if (&other != this)
            reset(other.release());
        return *this;
    }
    ~auto_ptr_t() { delete object_; }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

    void reset(T* object = nullptr)
    {
        T* old = object_;
        object_ = object;
        delete old;
    }
    T* release()
    {
        T* object = object_;
        object_ = nullptr;
        return object;
    }

private:
    T* object_ = nullptr;
};

// A pointer that neither owns nor counts.
template <typename T>
class plain_ptr_t {
public:
    plain_ptr_t() = default;
    plain_ptr_t(T* object) : object_(object) {}  // NOLINT: converts freely

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

}  // namespace zarel
