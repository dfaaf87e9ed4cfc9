// How arrays copy their elements. Element types that must never be duplicated
// (objects held through an owning pointer, zip nodes, loaded libraries) are
// marked with ZL_UNCOPYABLE; copying one ends the program instead of leaving
// two owners of the same thing.
#pragma once

#include <type_traits>

#include "system/log.h"

namespace zarel {

template <typename T>
struct element_uncopyable_t : std::false_type {};

#define ZL_UNCOPYABLE(type) \
    template <>             \
    struct zarel::element_uncopyable_t<type> : std::true_type {}

template <typename T>
class array_t;

template <typename T>
struct copy_trait_t {
    static constexpr bool copyable = std::is_copy_assignable_v<T> && !element_uncopyable_t<T>::value;

    static void array_copy_in(T& target, const T& source)
    {
        if constexpr (copyable)
            target = source;
        else
            ZL_FATAL_AT("collections/traits/trait_copy", "Attempt to copy an uncopyable object.");
    }

    // Appends a copy at the end; null when the array cannot grow.
    static T* array_append_copy(array_t<T>& array, const T& value)
    {
        if constexpr (copyable)
            return array.append_copy(array.count() - 1, value);
        else
            ZL_FATAL_AT("collections/traits/trait_copy", "Attempt to copy an uncopyable object.");
    }
};

}  // namespace zarel
