#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace dsp
{
// A fixed-length buffer of zeros for storage an instance may use little of, or not at all: the
// delay rings of effects that are switched off, the scratch of a spline render that traces
// short segments. calloc hands out a block this large as fresh pages that the system maps only
// when they are first written, so the buffer costs resident memory for what was ever written,
// not for its length. Whoever clears it should clear no more than it wrote: a full clear maps
// every page.
template <typename T>
class ZeroedBuffer
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                  "calloc's zero bytes must be a valid T");

public:
    ZeroedBuffer() = default;
    explicit ZeroedBuffer(std::size_t count) : storage(static_cast<T*>(std::calloc(count, sizeof(T)))), length(count)
    {
        if (storage == nullptr && count > 0)
            throw std::bad_alloc();
    }

    T* data() noexcept { return storage.get(); }
    const T* data() const noexcept { return storage.get(); }
    std::size_t size() const noexcept { return length; }
    T& operator[](std::size_t i) noexcept { return storage[i]; }
    const T& operator[](std::size_t i) const noexcept { return storage[i]; }

private:
    struct Free
    {
        void operator()(T* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<T[], Free> storage;
    std::size_t length = 0;
};
} // namespace dsp
