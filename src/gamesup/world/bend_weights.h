// Where each vertex of a model lies along its length, as a weight from 0 to
// 1 within a z range: the segment builders bend railings and buildings along
// a curve by these weights.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "zlcore/units/token.h"

namespace zarel {

class model_desc_u;
class model_template_u;
template <typename T>
class owner_ptr_t;

// Lowest and highest z of some vertices; empty until one is met.
struct z_range_t {
    float lo = 1e9f;
    float hi = -1e9f;

    bool is_empty() const { return lo > hi; }
    float length() const { return hi - lo; }
    // The weight of z in the range, snapped to 0 and 1 near the ends.
    float weight(float z) const;
};

// Snaps a weight within 0.001 of 1 to 1, and below 0.001 to 0.
float snap_weight(float t);

// The part's name, or 0 for a part the geometry lacks.
token_t model_part_name(const model_template_u& model, uint32_t part);
// The z range of every vertex of the part's pieces; empty for a part with no
// vertices or one the template lacks.
z_range_t model_part_z_range(const model_template_u& model, uint32_t part);
// The first piece and the piece count of a part, clipped to the template's
// pieces, so that a part table pointing past them reaches nothing.
bool model_part_pieces(const model_template_u& model, uint32_t part, uint32_t& first, uint32_t& count);

// One weight per vertex of every piece, with a table of where each piece's
// weights begin. Locator weights, where a class has them, come first.
struct bend_weights_t {
    std::vector<const float*> piece_weights;
    std::vector<float> locator_weights;
    std::vector<float> vertex_weights;

    void clear();
    // Room for every vertex of the template, the table pointing at nothing yet.
    void size_for(const model_template_u& model, uint32_t locator_count);
    // Walks the parts in order and each part's pieces, pointing the piece's
    // entry at its weights, and weighs every vertex by its z and its part.
    // A piece two parts share is weighed once.
    void weigh_vertices(const model_template_u& model, const std::function<float(float z, uint32_t part)>& weigh);
};

// Lets the old template and weights go and makes the template of the look
// (-1, the answer for a name the model lacks, gives look 0). Null without a
// model.
model_template_u* remake_bent_template(owner_ptr_t<model_template_u>& model, bend_weights_t& weights,
                                       model_desc_u* desc, int32_t look);

}  // namespace zarel
