// A model that can be drawn and animated. A rigid instance (the template's
// `rigid`, or a geometry without bones) draws straight from two render
// buffers that every rigid user of its geometry shares; a skinned instance
// keeps its own positions, normals and tangents, which the pose rewrites.
// The instance has no placement and draws nothing itself: model objects hold
// the prototypes and submit them.
//
// Animation slots play animations with their own clocks; the pose and the
// skins are brought up to date lazily, by update_pose.
#pragma once

#include <cstdint>
#include <vector>

#include "model/model_anim.h"
#include "model/model_desc.h"
#include "model/model_template.h"
#include "render/render_proto.h"
#include "zlcore/math/mat_sq.h"

namespace zarel {

class parameter_packet_u;

using model_proto_array_t = array_dyn_t<r_proto_t*>;

// Part flags.
constexpr uint32_t model_part_visible = 0x1;
constexpr uint32_t model_part_skin_stale = 0x40;
// Instance flags.
constexpr uint32_t model_inst_rigid = 0x1;
constexpr uint32_t model_inst_pose_stale = 0x4;

// Animation slot flags.
enum model_anim_flag_t : uint32_t {
    anim_fade_in_first = 0x2,
    anim_free_when_done = 0x4,
    anim_play_frames = 0x8,
    anim_fade_out_at_stop = 0x20,
    anim_hold_while_fading_in = 0x40,
    anim_no_time = 0x80,
    anim_playing = 0x100,
    anim_fading_out = 0x200,
    anim_fading_in = 0x400,
    anim_skip = 0x800,
    anim_paused = 0x1000,
};
constexpr uint32_t anim_state_bits = anim_playing | anim_fading_out | anim_fading_in;

class model_inst_u : public model_template_u {
    ZL_UNIT_CLASS_CUSTOM(model_inst_u, model_template_u)

    struct anim_state_t {
        bool in_use = false;
        resource_tie_t<model_anim_u> animation;
        uint32_t flags = 0;
        float target_blend = 1.0f;
        float fade_in_rate = 1.0f;
        float fade_out_rate = 1.0f;
        float pending_time = 0.0f;
        float frame_time = 0.0f;
        float animation_time = 0.0f;
        float weight = 0.0f;
        float blend = 1.0f;
        uint32_t current_frame = 0;
        uint32_t frames_played = 0;
        int32_t stop_frame = -1;
        uint32_t priority = 0;
        float root_translation[3] = {0.0f, 0.0f, 0.0f};
        quat_t root_rotation;
    };

    // Releases the draw setup first, then the template's teardown.
    void destroy_attributes() override;
    bool on_loaded() override;

    void set_model(model_desc_u* desc, model_geom_u* geom, bool rigid_flag) override;
    void set_variant(uint32_t variant_index) override;

    // Drawing support, for the objects and duplicates that own prototypes.
    void setup_draw(bool rigid_flag);
    void release_draw();
    void build_protos(model_proto_array_t& protos);
    static void release_protos(model_proto_array_t& protos);
    void assign_proto_materials(model_proto_array_t& protos);
    // Materials, then with a map the packet array of each prototype's
    // effect class (its class, each parent, then the null key).
    void assign_proto_packets(model_proto_array_t& protos, const model_packet_map_t* packets);
    void apply_variant_visibility();

    bool is_rigid() const { return inst_flags & model_inst_rigid; }
    // Counts the draw setups: prototypes built from an earlier one read
    // streams and buffers that are gone.
    uint32_t draw_setups() const { return draw_setups_; }
    bool is_part_visible(uint32_t part) const { return part_flags[part] & model_part_visible; }

    // Animation. A slot index past the slot array is a broken contract.
    // -1 for a null animation, or one that does not fit this geometry (its
    // channels name bones it lacks, or it has no frames).
    int32_t start_animation(model_anim_u* animation, float weight);
    void stop_animation(uint32_t slot);
    uint32_t pause_animation(uint32_t slot);
    uint32_t resume_animation(uint32_t slot);
    uint32_t get_animation_flags(uint32_t slot) const;
    float get_animation_length(uint32_t slot) const;
    uint32_t get_animation_frame_count(uint32_t slot) const;
    uint32_t get_animation_frame(uint32_t slot) const;
    uint32_t get_animation_frames_played(uint32_t slot) const;
    int32_t set_animation_stop_frame(uint32_t slot, int32_t frame);
    void clear_stop_frame(uint32_t slot);
    void finish_animation_cycle(uint32_t slot);
    // Jumps to the frame (taken modulo the frame count) and holds it.
    int32_t set_animation_frame(uint32_t slot, int32_t frame);
    bool advance_animation_state(uint32_t slot, float seconds);
    bool advance_animations(float seconds);
    void evaluate_pose();
    void update_pose();
    int32_t find_bone(token_t name) const;

    // Sets the pose flag and every part's skin flag.
    void mark_pose_stale();

    // Vertex and index streams of one piece.
    struct piece_streams_t {
        std::vector<buffer_ref_t> vertex;
        std::vector<buffer_ref_t> index;
    };
    // A skinned instance's own copies of one piece's rewritten arrays.
    struct skin_piece_t {
        std::vector<float> positions;
        std::vector<float> normals;
        std::vector<float> tangents;
    };

    // The geometry's vertex and index blocks for a rigid instance, null for a
    // skinned one: a stream's range is its array's offset from these.
    const uint8_t* vertex_base = nullptr;
    const uint8_t* index_base = nullptr;
    array_dyn_t<piece_streams_t> piece_streams;
    array_dyn_t<uint32_t> part_flags;
    uint32_t inst_flags = 0;
    // One per bone, skinned instances only: pose x inverse bind.
    array_dyn_t<mat4_t> bone_matrices;
    array_dyn_t<anim_state_t> anim_slots;
    // Slot indices by priority, equal priorities in start order.
    array_dyn_t<uint32_t> active_slots;

protected:
    void complete_clone(const model_template_u& source) override;
    // Skins one part from the bone matrices.
    void skin_part(uint32_t part);

private:
    // A bone's pose while the slots are mixed in.
    struct bone_pose_t {
        quat_t scale_orientation;
        quat_t rotation;
        vec3_t translation;
        vec3_t scale;
    };

    bool draw_set_up_ = false;
    uint32_t draw_setups_ = 0;
    std::vector<skin_piece_t> skin_;
    // Kept between evaluations so that the pose allocates nothing.
    std::vector<bone_pose_t> pose_scratch_;
    std::vector<mat4_t> pose_matrices_;
};

}  // namespace zarel
