// The model sources the vehicle tests and benchmarks lay out for our model
// writer: a model of one piece a part whose first part "body" carries the
// locators, and a collision of one box. Plain data, so that benchmarks can
// write the same models as the tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/model_file_writer.h"
#include "zlcore/math/vec.h"

namespace zarel::test {

using locators_t = std::vector<std::pair<std::string, vec3_t>>;

struct locator_model_source_t {
    model_desc_source_t desc;
    model_geom_source_t geom;
};

// Part "body" with the locators, each with the hookup unit name at its index
// (none past the list), then a part without locators for each extra part
// name; one triangle a part, every part of the one material.
inline locator_model_source_t locator_model_source(const std::string& material_path, const locators_t& locators,
                                                   const std::vector<std::string>& hookups = {},
                                                   const std::vector<std::string>& extra_parts = {},
                                                   const std::vector<std::string>& variants = {"default"})
{
    locator_model_source_t source;
    model_desc_source_t& desc = source.desc;
    desc.material_count = 1;
    desc.looks = {"default"};
    desc.variants = variants;
    desc.parts.resize(1 + extra_parts.size());
    desc.material_paths = {{material_path}};
    model_geom_source_t& geom = source.geom;
    geom.radius = 5;
    std::vector<std::string> part_names = {"body"};
    part_names.insert(part_names.end(), extra_parts.begin(), extra_parts.end());
    for (uint32_t p = 0; p < part_names.size(); ++p) {
        model_geom_source_t::part_t part;
        part.name = part_names[p];
        part.first_piece = p;
        part.piece_count = 1;
        part.first_locator = p == 0 ? 0 : uint32_t(locators.size());
        part.locator_count = p == 0 ? uint32_t(locators.size()) : 0;
        geom.parts.push_back(part);
        model_geom_source_t::piece_t piece;
        piece.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        piece.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
        piece.texcoords = {0, 0, 0, 0, 0, 0};
        piece.colors = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        piece.indices = {0, 1, 2};
        geom.pieces.push_back(piece);
    }
    for (const auto& [locator_name, at] : locators) {
        model_geom_source_t::locator_t locator;
        locator.name = locator_name;
        locator.position[0] = at.x;
        locator.position[1] = at.y;
        locator.position[2] = at.z;
        if (geom.locators.size() < hookups.size())
            locator.hookup = hookups[geom.locators.size()];
        geom.locators.push_back(locator);
    }
    return source;
}

// One box of the full sizes, its centre at the height, of material 1.
inline model_coll_source_t box_collision_source(float centre_height, const vec3_t& size)
{
    model_coll_source_t source;
    source.looks = {"default"};
    source.variants = {"default"};
    source.material_count = 1;
    source.materials = {{1}};
    model_coll_source_t::item_t box;
    box.kind = 1;
    box.position[1] = centre_height;
    box.extent[0] = size.x;
    box.extent[1] = size.y;
    box.extent[2] = size.z;
    source.variant_items = {{box}};
    return source;
}

}  // namespace zarel::test
