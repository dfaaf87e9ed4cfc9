/*
 * Turns a parsed map description into the bytes of a top-down road picture. The nodes go into a
 * table by name first, because roads, prefabs and cities all refer to them by name. Roads become
 * sampled curves and prefabs become spokes, both gathered as strips of pixel points. A canvas
 * holding the frame and the pixel buffer converts world points, then paints in order: ground,
 * cities, road edges, road tops. Later paint replaces earlier paint without blending, so that
 * order decides what stays visible.
 */
#include "location_picture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace zarel {
namespace {

// Serves both world and pixel coordinates; once converted, z is the pixel row, counted down from
// the top.
struct point_t {
    double x = 0.0;
    double z = 0.0;
};

constexpr uint32_t ground = 0x4A6A44u;
constexpr uint32_t road_edge = 0x2E3430u;
constexpr uint32_t road_top = 0xC8C8C0u;
constexpr uint32_t city = 0xD0A060u;

class canvas_t {
public:
    explicit canvas_t(const location_picture_frame_t& frame)
        : frame_(frame), pixels_(size_t(frame.width) * frame.height * 3)
    {
        for (size_t i = 0; i < pixels_.size(); i += 3)
            put(i, ground);
    }

    // A world point in pixels.
    point_t to_pixels(point_t world) const
    {
        // With the default frame, world (168, 120) gives 168 * 512 / 336 = 256 across and 120 *
        // 256 / 240 = 128 down, the middle of the image.
        const double ux = (frame_.offs_x + world.x) * frame_.coef_x;
        const double uy = (frame_.offs_y + world.z) * frame_.coef_y;
        return {ux * frame_.width / frame_.ui_width, uy * frame_.height / frame_.ui_height};
    }

    void disc(point_t centre, double radius, uint32_t colour)
    {
        // Clamping the box to the image keeps every write inside the buffer; a disc wholly outside
        // leaves an empty range and paints nothing.
        const int x0 = std::max(0, int(std::floor(centre.x - radius)));
        const int x1 = std::min(int(frame_.width) - 1, int(std::ceil(centre.x + radius)));
        const int y0 = std::max(0, int(std::floor(centre.z - radius)));
        const int y1 = std::min(int(frame_.height) - 1, int(std::ceil(centre.z + radius)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double dx = x + 0.5 - centre.x, dy = y + 0.5 - centre.z;
                if (dx * dx + dy * dy <= radius * radius)
                    put((size_t(y) * frame_.width + size_t(x)) * 3, colour);
            }
    }

    // A thick line of pixel points, stamped with discs half a pixel apart.
    void line(point_t a, point_t b, double radius, uint32_t colour)
    {
        const double length = std::hypot(b.x - a.x, b.z - a.z);
        // At least one step, so two equal points still leave a dot and t never divides by zero. A
        // length of 3.2 gives 7 steps.
        const int steps = std::max(1, int(std::ceil(length * 2.0)));
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            disc({a.x + (b.x - a.x) * t, a.z + (b.z - a.z) * t}, radius, colour);
        }
    }

    // Empties the canvas, so nothing may be drawn after it.
    std::vector<uint8_t> take() { return std::move(pixels_); }

private:
    void put(size_t at, uint32_t colour)
    {
        pixels_[at] = uint8_t(colour >> 16);
        pixels_[at + 1] = uint8_t(colour >> 8);
        pixels_[at + 2] = uint8_t(colour);
    }

    location_picture_frame_t frame_;
    std::vector<uint8_t> pixels_;
};

struct node_t {
    point_t position;
    point_t direction;
};

// The road's centre line as the game bends it: a cubic from node to node
// leaving and entering along the nodes' directions.
std::vector<point_t> road_curve(const node_t& from, const node_t& to)
{
    // The straight distance scales both tangents, so the bend keeps its shape at any road length.
    const double length = std::hypot(to.position.x - from.position.x, to.position.z - from.position.z);
    const auto unit = [](point_t d) {
        const double n = std::hypot(d.x, d.z);
        // A zero direction stays zero instead of dividing by zero.
        return n > 0.0 ? point_t{d.x / n, d.z / n} : point_t{};
    };
    const point_t d0 = unit(from.direction), d1 = unit(to.direction);
    std::vector<point_t> points;
    constexpr int pieces = 24;
    for (int i = 0; i <= pieces; ++i) {
        const double t = double(i) / pieces, t2 = t * t, t3 = t2 * t;
        // Hermite weights: t = 0 gives exactly the first node, t = 1 the second. Halfway they are
        // 0.5, 0.125, 0.5 and -0.125, so nodes 100 apart along x with directions +z and -z bulge
        // 12.5 + 12.5 = 25 in z.
        const double h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
        points.push_back({h00 * from.position.x + h10 * length * d0.x + h01 * to.position.x + h11 * length * d1.x,
                          h00 * from.position.z + h10 * length * d0.z + h01 * to.position.z + h11 * length * d1.z});
    }
    return points;
}

}  // namespace

std::vector<uint8_t> draw_location_picture(const rapidjson::Document& description,
                                           const location_picture_frame_t& frame)
{
    std::map<std::string, node_t> nodes;
    for (const auto& node : description["nodes"].GetArray()) {
        const auto& p = node["position"].GetArray();
        const auto& d = node["direction"].GetArray();
        // Height, the middle number, is dropped. A repeated name keeps the last node.
        nodes[node["name"].GetString()] = {{p[0].GetDouble(), p[2].GetDouble()}, {d[0].GetDouble(), d[2].GetDouble()}};
    }
    canvas_t canvas(frame);
    // Each road as a piece list, drawn twice: the dark edges under every
    // road first, so crossings join without seams.
    std::vector<std::vector<point_t>> strips;
    for (const auto& road : description["roads"].GetArray()) {
        std::vector<point_t> strip;
        for (const point_t& world : road_curve(nodes[road["from"].GetString()], nodes[road["to"].GetString()]))
            strip.push_back(canvas.to_pixels(world));
        strips.push_back(std::move(strip));
    }
    if (description.HasMember("prefabs"))
        for (const auto& prefab : description["prefabs"].GetArray()) {
            point_t middle;
            const auto& names = prefab["nodes"].GetArray();
            for (const auto& name : names) {
                // Summing shares gives the average: x of 10 and 30 adds 5 and 15, so 20.
                middle.x += nodes[name.GetString()].position.x / names.Size();
                middle.z += nodes[name.GetString()].position.z / names.Size();
            }
            for (const auto& name : names)
                strips.push_back({canvas.to_pixels(nodes[name.GetString()].position), canvas.to_pixels(middle)});
        }
    // Painted before the strips, so roads run over the city discs.
    if (description.HasMember("cities"))
        for (const auto& place : description["cities"].GetArray())
            canvas.disc(canvas.to_pixels(nodes[place["node"].GetString()].position), 9.0, city);
    // Radii are in pixels whatever the map's scale, leaving an edge of about 1.2 pixels on each
    // side of the top.
    for (const double radius : {3.2, 2.0})
        for (const auto& strip : strips)
            for (size_t i = 1; i < strip.size(); ++i)
                canvas.line(strip[i - 1], strip[i], radius, radius > 3.0 ? road_edge : road_top);
    return canvas.take();
}

}  // namespace zarel
