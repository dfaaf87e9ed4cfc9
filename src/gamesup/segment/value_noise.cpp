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

float lattice_at(int32_t n, int32_t offset) { return noise_lattice(int32_t(uint32_t(n) + uint32_t(offset))); }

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

float noise_smoothed(int32_t x, int32_t y)
{
    const int32_t n = lattice_index(x, y);
    const float sides = (lattice_at(n, 1) + lattice_at(n, -1) + lattice_at(n, 57) + lattice_at(n, -57)) / 8.0f;
    const float corners = (lattice_at(n, 56) + lattice_at(n, -56) + lattice_at(n, 58) + lattice_at(n, -58)) / 16.0f;
    return sides + corners + noise_lattice(n) / 4.0f;
}

float noise_interpolated(float x, float y)
{
    const auto ix = int32_t(x);
    const auto iy = int32_t(y);
    const float fx = x - float(ix);
    const float fy = y - float(iy);
    const float i1 = cosine_interpolate(noise_smoothed(ix, iy), noise_smoothed(ix + 1, iy), fx);
    const float i2 = cosine_interpolate(noise_smoothed(ix, iy + 1), noise_smoothed(ix + 1, iy + 1), fx);
    return cosine_interpolate(i1, i2, fy);
}

float value_noise(float x, float y)
{
    float sum = 0.0f;
    float amplitude = 1.0f;
    float frequency = 1.0f;
    for (int octave = 0; octave < 3; ++octave) {
        sum += amplitude * noise_interpolated(x * frequency, y * frequency);
        amplitude *= 0.25f;
        frequency *= 2.0f;
    }
    return sum;
}

void noise_tables_acquire()
{
    ++tables.references;
    if (tables.a)
        return;
    tables.a = std::make_unique<float[]>(noise_table_entries);
    tables.b = std::make_unique<float[]>(noise_table_entries);
    for (uint32_t i = 0; i < noise_table_side; ++i) {
        for (uint32_t j = 0; j < noise_table_side; ++j) {
            tables.a[i * noise_table_side + j] = value_noise(float(i), float(j) * 0.5f);
            tables.b[i * noise_table_side + j] = value_noise(float(i) * 0.5f, float(j) * 0.5f);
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
