#include "gamesup/segment/projected_decal_builder.h"

namespace zarel {

namespace {

projected_decal_builder_t default_builder;
projected_decal_builder_t* builder = &default_builder;

}  // namespace

bool projected_decal_builder_t::build(const decal_projection_t&, const segment_t&, decal_mesh_t& mesh)
{
    return !mesh.indices.empty();
}

void set_projected_decal_builder(projected_decal_builder_t* replacement)
{
    builder = replacement ? replacement : &default_builder;
}

projected_decal_builder_t& current_projected_decal_builder() { return *builder; }

}  // namespace zarel
