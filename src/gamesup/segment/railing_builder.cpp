// Railings along roads and terrain: their meshes, made by the road and
// terrain jobs.
//
// Stand-in: nothing is made yet.
#include "gamesup/segment/segment_builders.h"

namespace zarel {

void railing_build_meshes(segment_t&) {}

}  // namespace zarel
