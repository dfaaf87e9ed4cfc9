// The world definitions' tests: a model scene (a temporary folder as the
// root, model loaders, materials) with the map classes registered, unit
// files written into its folder, and models laid out from z values.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamesup/gamesup_unit_types.h"
#include "render/texture_object_file.h"
#include "support/model_scene.h"
#include "support/temp_folder.h"
#include "zlcore/units/unit_reader.h"

namespace zarel::test {

// A part of a test model: one piece whose vertices lie at these heights
// (x and y 0), at least three of them.
struct z_part_t {
    std::string name;
    std::vector<float> z;
};

class world_fixture : public testing::Test {
protected:
    void SetUp() override { register_gamesup_unit_types(1); }

    // A unit file below the root: the units' text inside the file's frame.
    void put_units(const std::string& path, const std::string& units) const
    {
        scene_.folder.put(path.substr(1), "KulNunit {\n" + units + "}\n");
    }

    template <typename T>
    T* load_tree(const std::string& path, const std::string& units)
    {
        put_units(path, units);
        owner_ptr_ret_t<T> unit = load_unit_tree<T>(path.c_str());
        tree_.reset();
        tree_.adopt(unit);
        return static_cast<T*>(tree_.get());
    }

    template <typename T>
    bool load_list(const std::string& path, const std::string& units, owner_array_t<T>& out)
    {
        put_units(path, units);
        return load_filtered_unit_array(path.c_str(), out);
    }

    // /model/<name>.zmd and .zmg: looks "default" and "night", one piece per
    // part, the locators in the first part at the given heights.
    void put_z_model(const std::string& name, const std::vector<z_part_t>& parts,
                     const std::vector<float>& locator_z = {}) const
    {
        model_desc_source_t desc;
        desc.material_count = 1;
        desc.looks = {"default", "night"};
        desc.variants = {"default"};
        desc.parts.resize(parts.size());
        desc.material_paths = {{"/model/test/cube.mat"}, {"/model/test/body_night.mat"}};
        model_geom_source_t geom;
        geom.radius = 20;
        for (size_t p = 0; p < parts.size(); ++p) {
            model_geom_source_t::part_t part;
            part.name = parts[p].name;
            part.first_piece = uint32_t(p);
            part.piece_count = 1;
            part.first_locator = 0;
            part.locator_count = p == 0 ? uint32_t(locator_z.size()) : 0;
            geom.parts.push_back(part);
            model_geom_source_t::piece_t piece;
            for (float z : parts[p].z) {
                piece.positions.insert(piece.positions.end(), {0.0f, 0.0f, z});
                piece.normals.insert(piece.normals.end(), {0.0f, 0.0f, 1.0f});
                piece.texcoords.insert(piece.texcoords.end(), {0.0f, 0.0f});
                piece.colors.push_back(0xFFFFFFFFu);
            }
            piece.indices = {0, 1, 2};
            geom.pieces.push_back(piece);
        }
        for (size_t j = 0; j < locator_z.size(); ++j) {
            model_geom_source_t::locator_t locator;
            locator.name = "l" + std::to_string(j);
            locator.position[2] = locator_z[j];
            geom.locators.push_back(locator);
        }
        ASSERT_TRUE(scene_.put_model(name, desc, geom));
    }

    // A 2D texture object naming one image.
    void put_texture_object(const std::string& path) const
    {
        tobj_header_t header;
        header.map_type = tobj_map_2d;
        const std::vector<uint8_t> bytes = tobj_file_bytes(header, {"/texture/plain.tga"});
        scene_.folder.put(path.substr(1), std::string(bytes.begin(), bytes.end()));
    }

    recording_handler_t log_;
    model_scene_t scene_;
    owner_ptr_t<unit_base_t> tree_;
};

}  // namespace zarel::test
