// The part names a railing model is cut by. The railing definitions weigh
// the vertices by them and the railing builder bends the parts by them, so
// both read these names from here and from nowhere else.
//
// A railing has four sets of three parts (start, centre and end section):
// drawn and collision sets of 5 m sections, for roads with half steps, and of
// 15 m sections for all other roads. The parts of both 5 m sets are weighed
// within the z range of the drawn 5 m centre; every other part within the
// range of the drawn 15 m centre.
#pragma once

namespace zarel {

enum railing_section_t : int { RAILING_start = 0, RAILING_centre = 1, RAILING_end = 2 };
inline constexpr int railing_section_count = 3;

inline constexpr const char* railing_visual_5m[railing_section_count] = {"vis5_start", "vis5_centre", "vis5_end"};
inline constexpr const char* railing_visual_15m[railing_section_count] = {"vis15_start", "vis15_centre",
                                                                          "vis15_end"};
inline constexpr const char* railing_collision_5m[railing_section_count] = {"col5_start", "col5_centre",
                                                                            "col5_end"};
inline constexpr const char* railing_collision_15m[railing_section_count] = {"col15_start", "col15_centre",
                                                                             "col15_end"};

inline constexpr const char* railing_short_reference_part = "vis5_centre";
inline constexpr const char* railing_long_reference_part = "vis15_centre";

inline constexpr int railing_short_group_size = 6;
inline constexpr const char* railing_short_group[railing_short_group_size] = {
    "vis5_start", "vis5_centre", "vis5_end", "col5_start", "col5_centre", "col5_end",
};

}  // namespace zarel
