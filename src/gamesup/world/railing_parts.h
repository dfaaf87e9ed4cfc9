// The part names a railing model is cut by. The railing definitions weigh
// the vertices by them and the road builder bends the parts by them, so both
// read these names from here and from nowhere else.
//
// A railing has an end section and a repeating body. The end section's parts
// (the first group) are weighed within the z range of the part "end"; every
// other part within the range of the part "body".
#pragma once

namespace zarel {

inline constexpr const char* railing_end_reference_part = "end";
inline constexpr const char* railing_body_reference_part = "body";

inline constexpr int railing_end_group_size = 6;
inline constexpr const char* railing_end_group[railing_end_group_size] = {
    "end", "end_post", "end_rail", "end_cap", "end_light", "end_base",
};

}  // namespace zarel
