// Models whose locators a test lays out, and box collisions, written by our
// model writer into the test's model scene.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model_file_writer.h"
#include "support/locator_model_source.h"
#include "support/model_scene.h"

namespace zarel::test {

// /model/<name>.zmd and .zmg: one part "body" of one piece, the locators
// given, each with the hookup unit name at its index (none past the list);
// then a part of one piece without locators for each extra part name. The
// variants are named as given.
inline void put_model_with_locators(const model_scene_t& scene, const std::string& name,
                                    const locators_t& locators, const std::vector<std::string>& hookups = {},
                                    const std::vector<std::string>& extra_parts = {},
                                    const std::vector<std::string>& variants = {"default"})
{
    const locator_model_source_t source =
        locator_model_source("/model/test/cube.mat", locators, hookups, extra_parts, variants);
    ASSERT_TRUE(scene.put_model(name, source.desc, source.geom));
}

// A collision of one box of the full sizes whose centre stands at the
// height, at the path.
inline void put_box_collision(const model_scene_t& scene, const std::string& path, float centre_height,
                              const vec3_t& size)
{
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(write_model_coll(box_collision_source(centre_height, size), bytes, error)) << error;
    scene.put(path, bytes);
}

}  // namespace zarel::test
