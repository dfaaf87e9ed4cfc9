// A railing model of the twelve parts for the tests and the fuzz targets:
// each part one triangle at x = 1 from z = 0 to its set's length (5 m or
// 15 m), its middle vertex half way and 1 m up; the drawn and collision end
// sections on the second of the two materials, everything else on the
// first.
#pragma once

#include <cstdint>
#include <string>

#include "gamesup/world/railing_parts.h"
#include "model/model_file_writer.h"

namespace zarel::test {

inline void twelve_part_railing(model_desc_source_t& desc, model_geom_source_t& geom, const std::string& first_material,
                                const std::string& second_material)
{
    desc.material_count = 2;
    desc.looks = {"default"};
    desc.variants = {"default"};
    desc.material_paths = {{first_material, second_material}};
    desc.parts.resize(12);
    for (auto& part : desc.parts)
        part.push_back({"visible", 0, {1}, ""});
    geom.radius = 20;
    const char* const* sets[4] = {railing_visual_5m, railing_visual_15m, railing_collision_5m,
                                  railing_collision_15m};
    for (uint32_t p = 0; p < 12; ++p) {
        const float length = (p / 3) % 2 == 0 ? 5.0f : 15.0f;
        geom.parts.push_back({sets[p / 3][p % 3], p, 1, 0, 0});
        model_geom_source_t::piece_t piece;
        piece.material = p % 3 == RAILING_end ? 1 : 0;
        piece.positions = {1, 0, 0, 1, 1, length / 2, 1, 0, length};
        piece.normals = {1, 0, 0, 1, 0, 0, 1, 0, 0};
        piece.texcoords = {0, 0, 0.5f, 1, 1, 0};
        piece.colors = {0xFF102030u, 0xFF102030u, 0xFF102030u};
        piece.indices = {0, 1, 2};
        geom.pieces.push_back(piece);
    }
}

}  // namespace zarel::test
