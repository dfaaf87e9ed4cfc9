// A model of one part and one piece whose locators a test lays out, written
// by our model writer into the test's model scene.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/model_file_writer.h"
#include "support/model_scene.h"

namespace zarel::test {

using locators_t = std::vector<std::pair<std::string, vec3_t>>;

// /model/<name>.zmd and .zmg: one part "body" of one piece, the locators
// given, each with the hookup unit name at its index (none past the list);
// then a part of one piece without locators for each extra part name. The
// variants are named as given.
inline void put_model_with_locators(const model_scene_t& scene, const std::string& name,
                                    const locators_t& locators, const std::vector<std::string>& hookups = {},
                                    const std::vector<std::string>& extra_parts = {},
                                    const std::vector<std::string>& variants = {"default"})
{
    model_desc_source_t desc;
    desc.material_count = 1;
    desc.looks = {"default"};
    desc.variants = variants;
    desc.parts.resize(1 + extra_parts.size());
    desc.material_paths = {{"/model/test/cube.mat"}};
    model_geom_source_t geom;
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
    ASSERT_TRUE(scene.put_model(name, desc, geom));
}

}  // namespace zarel::test
