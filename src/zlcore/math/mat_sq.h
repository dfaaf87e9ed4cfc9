// Square matrices stored row by row: element (r, c) at index N r + c. They act
// on column vectors, so applying a and then b is b · a.
#pragma once

namespace zarel {

template <typename T, int N>
struct mat_sq_t {
    T m[N * N];

    T& operator[](int i) { return m[i]; }
    const T& operator[](int i) const { return m[i]; }
    T& at(int row, int column) { return m[N * row + column]; }
    const T& at(int row, int column) const { return m[N * row + column]; }

    friend bool operator==(const mat_sq_t&, const mat_sq_t&) = default;
};

using mat4_t = mat_sq_t<float, 4>;

}  // namespace zarel
