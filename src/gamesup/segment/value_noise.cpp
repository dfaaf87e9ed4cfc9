#include "gamesup/segment/value_noise.h"

#include <cmath>
#include <memory>

#include "system/log.h"
#include "system/system_memory.h"

namespace zarel {

namespace {

constexpr float pi = 3.1415927f;
constexpr int64_t table_bytes = int64_t(noise_table_entries) * sizeof(float);

struct noise_tables_t {
    std::unique_ptr<float[]> a;
    std::unique_ptr<float[]> b;
    uint32_t references = 0;
};

noise_tables_t tables;

float cosine_interpolate(float a, float b, float t)
{
    const float f = (1.0f - std::cos(t * pi)) * 0.5f;
    return (1.0f - f) * a + f * b;
}

// Wrapping as the lattice does: 32-bit unsigned.
int32_t lattice_index(int32_t x, int32_t y) { return int32_t(uint32_t(x) + 57u * uint32_t(y)); }

// Rounds half to even whatever the floating-point environment says.
int64_t nearest(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Far out every double is an integer: only its low bits matter.
    if (std::fabs(value) >= 0x1p52)
        value = std::fmod(value, 256.0);
    const double down = std::floor(value);
    const double fraction = value - down;
    int64_t result = int64_t(down);
    if (fraction > 0.5 || (fraction == 0.5 && (result & 1) != 0))
        ++result;
    return result;
}

}  // namespace

float noise_lattice(int32_t value)
{
    uint32_t n = uint32_t(value);
    n = (n << 13) ^ n;
    const uint32_t hashed = (n * (n * n * 15731u + 789221u) - 771171059u) & 0x7fffffffu;
    return 1.0f - float(hashed) / 1073741824.0f;
}

namespace {

// The noise over a lattice source: noise_lattice itself, or a table of its
// values that the tables' build reads in place of hashing every neighbour of
// every octave again. Both give the same floats in the same order.
struct hashed_lattice_t {
    float operator()(int32_t n) const { return noise_lattice(n); }
};

template <typename lattice_t>
float smoothed_over(const lattice_t& lattice, int32_t x, int32_t y)
{
    const int32_t n = lattice_index(x, y);
    const auto at = [&](int32_t offset) { return lattice(int32_t(uint32_t(n) + uint32_t(offset))); };
    const float sides = (at(1) + at(-1) + at(57) + at(-57)) / 8.0f;
    const float corners = (at(56) + at(-56) + at(58) + at(-58)) / 16.0f;
    return sides + corners + lattice(n) / 4.0f;
}

template <typename lattice_t>
float interpolated_over(const lattice_t& lattice, float x, float y)
{
    const auto ix = int32_t(x);
    const auto iy = int32_t(y);
    const float fx = x - float(ix);
    const float fy = y - float(iy);
    const float i1 =
        cosine_interpolate(smoothed_over(lattice, ix, iy), smoothed_over(lattice, ix + 1, iy), fx);
    const float i2 =
        cosine_interpolate(smoothed_over(lattice, ix, iy + 1), smoothed_over(lattice, ix + 1, iy + 1), fx);
    return cosine_interpolate(i1, i2, fy);
}

template <typename lattice_t>
float value_noise_over(const lattice_t& lattice, float x, float y)
{
    float sum = 0.0f;
    float amplitude = 1.0f;
    float frequency = 1.0f;
    for (int octave = 0; octave < 3; ++octave) {
        sum += amplitude * interpolated_over(lattice, x * frequency, y * frequency);
        amplitude *= 0.25f;
        frequency *= 2.0f;
    }
    return sum;
}

// The lattice values the tables read: the highest octave reaches x and y of
// 4 x 255 + 1, whose neighbours lie 58 either side of x + 57 y.
class lattice_table_t {
public:
    static constexpr int32_t reach = 4 * int32_t(noise_table_side);
    static constexpr int32_t lowest = -58;
    static constexpr int32_t highest = reach + 57 * reach + 58;

    lattice_table_t() : values_(std::make_unique<float[]>(size_t(highest - lowest + 1)))
    {
        for (int32_t n = lowest; n <= highest; ++n)
            values_[size_t(n - lowest)] = noise_lattice(n);
    }
    float operator()(int32_t n) const { return values_[size_t(n - lowest)]; }

private:
    std::unique_ptr<float[]> values_;
};

}  // namespace

float noise_smoothed(int32_t x, int32_t y) { return smoothed_over(hashed_lattice_t{}, x, y); }

float noise_interpolated(float x, float y) { return interpolated_over(hashed_lattice_t{}, x, y); }

float value_noise(float x, float y) { return value_noise_over(hashed_lattice_t{}, x, y); }

void noise_tables_acquire()
{
    ++tables.references;
    if (tables.a)
        return;
    tables.a = std::make_unique<float[]>(noise_table_entries);
    tables.b = std::make_unique<float[]>(noise_table_entries);
    // Every entry reads 108 lattice values: hashed once each beforehand, the
    // build takes a few milliseconds in place of tens at every map start.
    const lattice_table_t lattice;
    for (uint32_t i = 0; i < noise_table_side; ++i) {
        for (uint32_t j = 0; j < noise_table_side; ++j) {
            tables.a[i * noise_table_side + j] = value_noise_over(lattice, float(i), float(j) * 0.5f);
            tables.b[i * noise_table_side + j] = value_noise_over(lattice, float(i) * 0.5f, float(j) * 0.5f);
        }
    }
    memory_statistic_add(2 * table_bytes);
}

void noise_tables_release()
{
    if (tables.references == 0)
        ZL_FATAL("The noise tables were released more often than acquired.");
    if (--tables.references != 0)
        return;
    tables.a.reset();
    tables.b.reset();
    memory_statistic_add(-2 * table_bytes);
}

const float* noise_table_a() { return tables.a.get(); }
const float* noise_table_b() { return tables.b.get(); }

float noise_table_at(const float* table, double a, double b)
{
    const auto i = uint32_t(nearest(a) & 255);
    const auto j = uint32_t(nearest(b) & 255);
    return table[i * noise_table_side + j];
}

}  // namespace zarel
