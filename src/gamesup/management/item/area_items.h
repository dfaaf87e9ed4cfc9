// Items that mark an area or a spot around one map node: a city, an area
// without rain or snow, an area with its own shadow intensity, and a label of
// the overview map. They own no segment geometry. The no-weather and shadow
// areas register with their controller while they are in the view, so that
// weather and lighting can ask it whether a point lies inside one.
#pragma once

#include <cstdint>

#include "gamesup/management/item/kdop_item.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class city_data_u;
class shadow_map_u;

// What the four share: one node, whatever index is asked for.
class node_area_item_u : public kdop_item_u {
    ZL_UNIT_CLASS_ABSTRACT(node_area_item_u, kdop_item_u)

    uint32_t get_tree_index() const override { return 1; }
    uint32_t get_node_count() const override { return 1; }
    node_item_u* get_node(uint32_t index) const override;
    void set_node(uint32_t index, node_item_u* node) override;
    // Takes the start node (flag bit 0, the item its forward item); the end
    // node is not used.
    void attach_nodes(node_item_u* start, node_item_u* end) override;

    link_ptr_t<node_item_u> node;

protected:
    // The record's node index: negative is no node, one of the file's nodes
    // is linked, any other fails the load.
    bool load_node(file_t* file, map_read_context_t& context);
    // The corners P ± height·D ± width·S at the node's height, in drawing
    // order; false without a node.
    bool area_corners(float width, float height, vec3_t corners[4]) const;
    // The eight corners of the area raised and lowered by 100 m, as a 10-DOP.
    void oriented_bounds(float width, float height);
    void draw_outline(float width, float height, uint32_t colour) const;
    // The node's heading turned by the first angle.
    void rotate_node(const vec3_t& angles_degrees);
    // Answers whether the dialog was opened or brought forward (false with
    // the defaults flag, which these kinds have no dialog for).
    int32_t open_dialog(bool defaults);
};

class city_item_u : public node_area_item_u {
    ZL_UNIT_CLASS_CUSTOM(city_item_u, node_area_item_u)

    static constexpr float default_size = 100.0f;
    // The box reaches this far above and below the node.
    static constexpr float vertical_reach = 100.0f;
    static constexpr uint32_t outline_colour = 0xFF2020FF;
    // Item flag: the city is not shown on the UI map.
    static constexpr uint32_t hidden_on_ui_map = 0x1;

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    bool save(file_t* file, const map_write_context_t& context) override;
    bool load(file_t* file, map_read_context_t& context) override;
    kdop_item_type_t get_type() const override { return KIT_city; }
    const char* get_type_name() const override { return "City"; }
    uint32_t get_view_class() const override { return 2; }
    int32_t edit_properties(bool defaults) override;
    void update_bounds(bool full) override;
    void draw_editor(r_draw_context_t* view) override;
    void copy_properties(const kdop_item_u* other) override;

    link_ptr_t<city_data_u> city;
    float width = default_size;
    float height = default_size;
};

class no_weather_item_u : public node_area_item_u {
    ZL_UNIT_CLASS_CUSTOM(no_weather_item_u, node_area_item_u)

    static constexpr float default_size = 100.0f;
    static constexpr uint32_t outline_colour = 0xFF0FFF0F;

    // Leaves the view (unregisters) first.
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    bool save(file_t* file, const map_write_context_t& context) override;
    bool load(file_t* file, map_read_context_t& context) override;
    kdop_item_type_t get_type() const override { return KIT_no_weather; }
    const char* get_type_name() const override { return "No weather area"; }
    uint32_t get_view_class() const override { return 1; }
    int32_t edit_properties(bool defaults) override;
    void rotate(const vec3_t& angles_degrees, node_item_u* node) override;
    void update_bounds(bool full) override;
    void draw_editor(r_draw_context_t* view) override;
    // Registers the area once while in the view.
    void prepare(bool over_budget) override;
    void leave_view() override;
    void copy_properties(const kdop_item_u* other) override;

    float width = default_size;
    float height = default_size;
};

class shadow_map_item_u : public node_area_item_u {
    ZL_UNIT_CLASS_CUSTOM(shadow_map_item_u, node_area_item_u)

    // The half sizes of an area whose template cannot be found.
    static constexpr float fallback_half_size = 10.0f;
    static constexpr uint32_t outline_colour = 0xFFFF8020;

    // Removes its records from the controller first.
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    bool save(file_t* file, const map_write_context_t& context) override;
    bool load(file_t* file, map_read_context_t& context) override;
    kdop_item_type_t get_type() const override { return KIT_shadow_map; }
    const char* get_type_name() const override { return "Shadow area"; }
    uint32_t get_view_class() const override { return 1; }
    int32_t edit_properties(bool defaults) override;
    void rotate(const vec3_t& angles_degrees, node_item_u* node) override;
    void update_bounds(bool full) override;
    void draw_editor(r_draw_context_t* view) override;
    // Registers the area once while in the view, when the template is there.
    void prepare(bool over_budget) override;
    void leave_view() override;
    void copy_properties(const kdop_item_u* other) override;

    // The live template the token names; null with "Failed to get shadow
    // map template unit" (quietly, for the outline drawn every frame).
    const shadow_map_u* find_template(bool quiet = false) const;

    token_t shadow_map;
};

class map_overlay_item_u : public node_area_item_u {
    ZL_UNIT_CLASS_CUSTOM(map_overlay_item_u, node_area_item_u)

    // The bounds reach this far around the node on every axis.
    static constexpr float bounds_reach = 15.0f;

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    bool save(file_t* file, const map_write_context_t& context) override;
    bool load(file_t* file, map_read_context_t& context) override;
    kdop_item_type_t get_type() const override { return KIT_map_overlay; }
    const char* get_type_name() const override { return "Map Overlay"; }
    // Dialog 127, modal with the cursor shown, whatever the flag.
    int32_t edit_properties(bool defaults) override;
    void update_bounds(bool full) override;
    void copy_properties(const kdop_item_u* other) override;

    // The label's name, read by the UI map.
    token_t label;
};

}  // namespace zarel
