// Float rectangles of the 2D canvas, in canvas units with y growing upward:
// a proper rectangle has left <= right and bottom <= top.
#pragma once

#include <limits>

namespace zarel {

struct rect_t {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;

    float width() const { return left > right ? left - right : right - left; }
    float height() const { return bottom > top ? bottom - top : top - bottom; }

    void offset(float dx, float dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }

    // -1 disjoint, 1 when a contains b, else 0; touching edges overlap.
    static int classify(const rect_t& a, const rect_t& b)
    {
        if (a.left > b.right || a.right < b.left || a.bottom > b.top || a.top < b.bottom)
            return -1;
        if (a.left <= b.left && a.right >= b.right && a.bottom <= b.bottom && a.top >= b.top)
            return 1;
        return 0;
    }

    // Slivers of 0.1 units or less (the empty items of a layout) never widen
    // the union, wherever they lie.
    void extend_by(const rect_t& other)
    {
        if (other.right - other.left <= 0.1f || other.top - other.bottom <= 0.1f)
            return;
        if (other.left < left)
            left = other.left;
        if (other.bottom < bottom)
            bottom = other.bottom;
        if (other.right > right)
            right = other.right;
        if (other.top > top)
            top = other.top;
    }

    // Inverted to the extremes: extending it by any rectangle gives that
    // rectangle, and it overlaps nothing.
    static rect_t empty()
    {
        constexpr float most = std::numeric_limits<float>::max();
        return {most, -most, -most, most};
    }

    // a becomes the intersection; disjoint rectangles (touching edges
    // overlap) leave a empty and answer false, so a caller that ignores the
    // answer draws nothing rather than the stale rectangle.
    static bool intersect(rect_t& a, const rect_t& b)
    {
        if (a.left > b.right || b.left > a.right || b.bottom > a.top || b.top < a.bottom) {
            a = empty();
            return false;
        }
        if (b.left > a.left)
            a.left = b.left;
        if (b.right < a.right)
            a.right = b.right;
        if (b.top < a.top)
            a.top = b.top;
        if (b.bottom > a.bottom)
            a.bottom = b.bottom;
        return true;
    }

    // The intersection; false and unchanged when the two are disjoint.
    bool clip_to(const rect_t& other)
    {
        if (classify(*this, other) < 0)
            return false;
        if (other.left > left)
            left = other.left;
        if (other.right < right)
            right = other.right;
        if (other.top < top)
            top = other.top;
        if (other.bottom > bottom)
            bottom = other.bottom;
        return true;
    }
};

// A texture's part of a quad: s across, t down the image.
struct tex_rect_t {
    float s0 = 0.0f;
    float s1 = 1.0f;
    float t0 = 0.0f;
    float t1 = 1.0f;
};

}  // namespace zarel
