// What the sign, traffic light and ground decal tests share: a model scene
// (the model fixtures and sample models of our model tool, the sample flare
// units) with a map controller of its own that has a physics world, a
// resource server, world packets and a sun the tests set; a decal builder
// that lays one quad for every box it is given and records the boxes; the
// owner's segment; and a view that sees everything, with a second one the
// controller's decal batches are handed to.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../map_test_support.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/ground_decal.h"
#include "gamesup/management/map_record_context.h"
#include "gamesup/segment/projected_decal_builder.h"
#include "gamesup/segment/segment.h"
#include "model/model_hookup.h"
#include "support/model_scene.h"
#include "support/record_bytes.h"
#include "support/temp_folder.h"
#include "zlcore/units/unit_reader.h"

namespace zarel::test {

// A controller whose sun, shadow intensity and world packets the tests set,
// and which records the packet index its model objects were given.
class roadside_ctrl_u : public test_ctrl_u {
    ZL_UNIT_CLASS(roadside_ctrl_u, test_ctrl_u)

    vec3_t get_light_direction() const override { return light_direction; }
    float get_shadow_intensity() const override { return shadow_intensity; }
    const packet_array_t* get_world_packets() const override { return world_packets.get(); }
    void give_world_packets(model_object_u& object, uint32_t packet_index) override;

    vec3_t light_direction{0.0f, 1.0f, -1.0f};
    float shadow_intensity = 1.0f;
    std::unique_ptr<array_dyn_t<link_ptr_t<parameter_packet_u>>> world_packets;
    std::vector<uint32_t> packet_indices;
};

// Lays one square of four vertices and two triangles at the box's centre
// for every box, unless told to make nothing.
class quad_decal_builder_t : public projected_decal_builder_t {
public:
    bool build(const decal_projection_t& projection, const segment_t& segment, decal_mesh_t& mesh) override;

    bool empty = false;
    std::vector<decal_projection_t> projections;
};

class roadside_fixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A unit file below the root, its units read into the list.
    template <typename T>
    void load_units(const std::string& path, const std::string& units, owner_array_t<T>& out)
    {
        scene_.folder.put(path.substr(1), "KulNunit {\n" + units + "}\n");
        ASSERT_TRUE(load_filtered_unit_array(path.c_str(), out)) << path;
    }
    // A model below /model/: its looks, its variants (with a "visible"
    // value per variant for each part), one quad per part and the locators
    // of the first part, each {name, hookup}.
    void put_roadside_model(const std::string& name, const std::vector<std::string>& looks,
                            const std::vector<std::string>& variants, uint32_t parts,
                            const std::vector<std::pair<std::string, std::string>>& locators) const;
    // A collision of one box whose item value (the height the builders read)
    // is the given one.
    void put_box_collision(const std::string& path, float height) const;
    // Files of data/base copied into the scene as they are, by their paths
    // below it.
    void put_base_files(std::initializer_list<const char*> names) const;
    // Night or day, as the controller's walk would set it.
    void set_night(bool night) const { controller->night = night; }
    // The controller's decal batches handed to a view of their own, as the
    // map drawing does after the items have drawn.
    void draw_decals()
    {
        decal_view.recorded.added.clear();
        controller->decal_batches.draw(decal_view, controller->get_world_packets());
    }
    // The batch of the decal's material when the last draw_decals handed it
    // to its view, else null.
    const decal_batch_t* drawn(const ground_decal_t* decal) const
    {
        if (!decal)
            return nullptr;
        for (const auto& batch : controller->decal_batches.batches())
            if (batch->proto()->material == decal->mesh.proto->material)
                for (const r_proto_t* added : decal_view.added())
                    if (added == batch->proto())
                        return batch.get();
        return nullptr;
    }

    // A read of the version with the controller's nodes and items as they
    // stand.
    map_read_context_t read_context(uint32_t version) const
    {
        return map_read_context_t(*controller, version, 0, controller->nodes.count(), 0, controller->items.count(),
                                  1u << 20);
    }
    // The record after the kind code, read into a new item of the class.
    template <typename T>
    bool read(const record_bytes_t& record, uint32_t version, owner_ptr_t<T>& into)
    {
        into = owner_ptr_t<T>(create_default_unit<T>());
        auto in = record.file();
        map_read_context_t context = read_context(version);
        return into->load(in.get(), context);
    }

    model_scene_t scene_;
    roadside_ctrl_u* controller = nullptr;
    owner_ptr_t<roadside_ctrl_u> controller_owner;
    owner_array_t<model_hookup_u> flare_units;
    quad_decal_builder_t decals;
    segment_t segment;
    recording_draw_context_t view;
    recording_draw_context_t decal_view;
    recording_handler_t log;
};

}  // namespace zarel::test
