// UI scripts for the tests only: a list with its slider child, a
// multi-column list and a drop list holding a list. Each window is the
// reference size; the ids are the ones the tests look the views up by.
#pragma once

namespace zarel::test {

// List 10 (three lines of 32) keeps slider 11 at its right edge.
inline constexpr const char* list_with_slider_script = R"(KulNunit {
ui::window : .w {
 coords_r: 1024
 coords_t: 768
 my_children[]: .list
}
ui::list : .list {
 id: 10
 coords_l: 100
 coords_r: 300
 coords_t: 600
 coords_b: 504
 slider_management: true
 n_zml: "%s"
 my_children[]: .bar
}
ui::slider : .bar {
 id: 11
 coords_r: 16
 coords_t: 40
 dynamic_handle: true
}
}
)";

// List 20: two lines of two columns, 80 wide with a gap of 4.
inline constexpr const char* multi_column_list_script = R"(KulNunit {
ui::window : .w {
 coords_r: 1024
 coords_t: 768
 my_children[]: .grid
}
ui::list : .grid {
 id: 20
 coords_l: 100
 coords_r: 264
 coords_t: 600
 coords_b: 532
 multi_column: true
 item_width: 80
 item_height: 32
 item_gap: 4
}
}
)";

// Drop list 30 (a caption in brackets) keeps list 31 below itself.
inline constexpr const char* droplist_with_list_script = R"(KulNunit {
ui::window : .w {
 coords_r: 1024
 coords_t: 768
 my_children[]: .drop
}
ui::droplist : .drop {
 id: 30
 coords_l: 100
 coords_r: 300
 coords_t: 700
 coords_b: 668
 list_management: true
 n_zml: "[%s]"
 my_children[]: .choices
}
ui::list : .choices {
 id: 31
 coords_r: 50
 coords_t: 96
}
}
)";

}  // namespace zarel::test
