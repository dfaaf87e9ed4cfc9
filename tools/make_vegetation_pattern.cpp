// Writes the vegetation point pattern as a C++ source table: 616 points in
// the unit square, no two closer than the spacing even across the edges of
// the square (the pattern is tiled), made by dart throwing from a fixed seed
// so that every run writes the same file.
//
// The pattern starts with three points placed by hand and ends with the
// corner (0, 0); the darts between them are ordered in columns 0.04 wide
// (left to right), each column from small z to large.
//
// Usage: make_vegetation_pattern <output.cpp>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr uint32_t point_count = 616;
constexpr uint32_t seed = 616016;
// Well above the least spacing the pattern promises (0.0101), so that the
// printed six decimals cannot bring two points under it.
constexpr double spacing = 0.03;
constexpr double column_width = 0.04;
constexpr uint32_t max_darts = 10000000;

struct point_t {
    double x;
    double z;
};

constexpr point_t first_points[] = {{0.035161, 0.017327}, {0.037455, 0.052194}, {0.037840, 0.108390}};
constexpr point_t last_point = {0.0, 0.0};

// Distance on the torus: the pattern's right edge meets its left one.
double wrapped_distance(const point_t& a, const point_t& b)
{
    double dx = std::fabs(a.x - b.x);
    double dz = std::fabs(a.z - b.z);
    dx = std::min(dx, 1.0 - dx);
    dz = std::min(dz, 1.0 - dz);
    return std::sqrt(dx * dx + dz * dz);
}

// A coordinate in [0, 1) from 24 bits of the generator: the engine's
// standard library may not turn the same bits into the same double.
double unit(std::mt19937& random) { return double(random() >> 8) / double(1u << 24); }

// Six decimals, as written: the table is what the spacing is checked on.
double as_written(double value) { return std::round(value * 1e6) / 1e6; }

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_vegetation_pattern <output.cpp>\n");
        return 2;
    }
    std::vector<point_t> placed(std::begin(first_points), std::end(first_points));
    placed.push_back(last_point);
    std::vector<point_t> darts;
    std::mt19937 random(seed);
    for (uint32_t dart = 0; dart < max_darts && placed.size() < point_count; ++dart) {
        const point_t candidate{as_written(unit(random)), as_written(unit(random))};
        if (candidate.x >= 1.0 || candidate.z >= 1.0)
            continue;
        const bool apart = std::all_of(placed.begin(), placed.end(), [&](const point_t& other) {
            return wrapped_distance(candidate, other) >= spacing;
        });
        if (!apart)
            continue;
        placed.push_back(candidate);
        darts.push_back(candidate);
    }
    if (placed.size() != point_count) {
        std::fprintf(stderr, "make_vegetation_pattern: only %zu points fit\n", placed.size());
        return 1;
    }
    std::sort(darts.begin(), darts.end(), [](const point_t& a, const point_t& b) {
        const auto column_a = int(a.x / column_width);
        const auto column_b = int(b.x / column_width);
        return column_a != column_b ? column_a < column_b : a.z < b.z;
    });

    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::fprintf(stderr, "make_vegetation_pattern: cannot write %s\n", argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "// Made by tools/make_vegetation_pattern (seed %u); not edited by hand.\n"
                 "#include \"gamesup/segment/vegetation_pattern.h\"\n\n"
                 "namespace zarel {\n\n"
                 "const vec3_t vegetation_pattern[vegetation_pattern_size] = {\n",
                 seed);
    const auto write = [&](const point_t& p) { std::fprintf(out, "    {%.6ff, 0.0f, %.6ff},\n", p.x, p.z); };
    for (const point_t& p : first_points)
        write(p);
    for (const point_t& p : darts)
        write(p);
    write(last_point);
    std::fprintf(out, "};\n\n}  // namespace zarel\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
