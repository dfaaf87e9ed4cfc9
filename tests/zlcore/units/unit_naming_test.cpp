/*
 * Checks how units get, show, share, pass on and lose their dotted names. A name goes through
 * register_unit_name into a unit's name_node; find_unit_by_name leads from text back to the unit
 * and get_name from the unit back to text, so the cases compare both directions. Registered names
 * hang in one shared directory tree, whose nodes unit_directory_node_count counts. Where a
 * deletion should empty a directory, run_deferred_unit_destruction has to run before the count is
 * checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit_test_classes.h"

namespace zarel::test {
namespace {

using unit_naming = unit_fixture;

// Returns a copy, as the buffer is local; a failing get_name marks the test as failed but does not
// stop it.
std::string name_of(const unit_base_t* unit)
{
    string_dyn_t name;
    EXPECT_TRUE(unit->get_name(name));
    return name.c_str();
}

TEST(unit_name_syntax, validation)
{
    struct name_case {
        const char* name;
        bool valid;
        // The result with the refusing flag set. It differs from valid in one row, the one whose
        // first part is the nameless prefix.
        bool valid_refusing_nameless;
    };
    // Twelve characters is the longest part: "abcdefghijkl" passes, one more letter fails, in a
    // later part too. Empty parts between dots are skipped, but one real part must remain, so
    // "..a..b." passes and "..." does not. The nameless prefix is matched without regard to case
    // and as the first part, so "x._nameless" stays valid.
    const name_case cases[] = {
        {"a", true, true},
        {"a.b.c", true, true},
        {"..a..b.", true, true},
        {"A.B", true, true},
        {"abcdefghijkl", true, true},
        {"abcdefghijklm", false, false},
        {"x.abcdefghijklm", false, false},
        {"", false, false},
        {"...", false, false},
        {"a-b", false, false},
        {"a b", false, false},
        {"_NAMELESS.00ab", true, false},
        {"x._nameless", true, true},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validate_unit_name(c.name, false), c.valid);
        EXPECT_EQ(validate_unit_name(c.name, true), c.valid_refusing_nameless);
    }
    EXPECT_FALSE(validate_unit_name(nullptr, false));
}

TEST_F(unit_naming, dotted_names_are_case_insensitive_paths)
{
    owner_ptr_t<lane_u> a(make<lane_u>());
    owner_ptr_t<lane_u> b(make<lane_u>());
    ASSERT_TRUE(register_unit_name(true, "Roads.Main.Lane1", a->name_node));
    EXPECT_EQ(name_of(a.get()), "roads.main.lane1");
    EXPECT_FALSE(a->is_nameless());
    EXPECT_EQ(find_unit_by_name("roads.MAIN.lane1"), a.get());
    EXPECT_EQ(find_unit_by_name(".roads..main.lane1."), a.get());
    // A path that stops at a directory names no unit, and neither does one that goes on past a
    // unit, as the last look-up here tries.
    EXPECT_EQ(find_unit_by_name("roads.main"), nullptr);
    EXPECT_EQ(find_unit_by_name("roads.main.lane2"), nullptr);
    EXPECT_EQ(find_unit_by_name("roads.main.lane1.x"), nullptr);

    // The same name again for the same unit: fine; for another unit: refused,
    // quietly, and both keep what they had.
    EXPECT_TRUE(register_unit_name(true, "roads.main.lane1", a->name_node));
    // b gets a name first, so that a refusal which had already dropped the old name would show
    // below.
    ASSERT_TRUE(register_unit_name(true, "lane2", b->name_node));
    EXPECT_FALSE(register_unit_name(true, "ROADS.main.lane1", b->name_node));
    EXPECT_EQ(name_of(a.get()), "roads.main.lane1");
    EXPECT_EQ(name_of(b.get()), "lane2");
    EXPECT_EQ(find_unit_by_name("lane2"), b.get());
}

TEST_F(unit_naming, siblings_share_directories_and_empty_directories_go)
{
    owner_ptr_t<lane_u> a(make<lane_u>());
    owner_ptr_t<lane_u> b(make<lane_u>());
    owner_ptr_t<lane_u> c(make<lane_u>());
    ASSERT_TRUE(register_unit_name(true, "x.y.a", a->name_node));
    ASSERT_TRUE(register_unit_name(true, "x.y.b", b->name_node));
    ASSERT_TRUE(register_unit_name(true, "x.c", c->name_node));
    // x and y are the two; the last part of a name belongs to the unit and makes no directory.
    EXPECT_EQ(unit_directory_node_count(), 2u);
    EXPECT_EQ(find_unit_by_name("x.y.a"), a.get());
    EXPECT_EQ(find_unit_by_name("x.y.b"), b.get());

    ASSERT_TRUE(register_unit_name(true, "z", a->name_node));
    EXPECT_EQ(unit_directory_node_count(), 2u);  // b still lives below x.y
    ASSERT_TRUE(register_unit_name(true, "w", b->name_node));
    EXPECT_EQ(unit_directory_node_count(), 1u);  // y went; x keeps c
    c.reset();
    run_deferred_unit_destruction();  // deleting c unlinks its name
    EXPECT_EQ(unit_directory_node_count(), 0u);
    EXPECT_EQ(find_unit_by_name("x.c"), nullptr);
    EXPECT_EQ(find_unit_by_name("z"), a.get());
}

TEST_F(unit_naming, nameless_names_come_from_the_address)
{
    string_dyn_t text;
    // Sixteen hex digits in groups of four keep each part within the 12 characters a name part may
    // have.
    ASSERT_TRUE(format_nameless_name(text, uintptr_t(0x00ABCDEF)));
    EXPECT_STREQ(text.c_str(), "_nameless.0000.0000.00AB.CDEF");
    token_t cdef;
    ASSERT_TRUE(token_t::from_string("cdef", cdef));
    // The token is the last group, the low 16 bits: 0x00ABCDEF gives CDEF, and tokens ignore case.
    EXPECT_EQ(nameless_token_of(0x00ABCDEF), cdef);

    owner_ptr_t<lane_u> lane(make<lane_u>());
    EXPECT_TRUE(lane->is_nameless());
    std::string name = name_of(lane.get());
    // With position 0, rfind can match at the start alone, so this tests a prefix.
    EXPECT_EQ(name.rfind("_nameless.", 0), 0u);
    EXPECT_EQ(lane->get_name_token(), nameless_unit_token(lane.get()));
    // A nameless name can be registered only with the refusing flag clear.
    EXPECT_FALSE(register_unit_name(true, name.c_str(), lane->name_node));
    EXPECT_TRUE(register_unit_name(false, name.c_str(), lane->name_node));
    EXPECT_EQ(find_unit_by_name(name.c_str()), lane.get());

    // Classes that cannot carry a name answer their nameless name too.
    owner_ptr_t<unit_base_t> base(unit_system_t::create_unit(system, &unit_base_t::descriptor));
    EXPECT_TRUE(base->is_nameless_kind());
    EXPECT_FALSE(lane->is_nameless_kind());
    EXPECT_EQ(name_of(base.get()).rfind("_nameless.", 0), 0u);
}

TEST_F(unit_naming, transfer_moves_the_name_and_its_ring_place)
{
    owner_ptr_t<lane_u> proxy(make<lane_u>());
    owner_ptr_t<lane_u> sibling(make<lane_u>());
    owner_ptr_t<lane_u> target(make<lane_u>());
    ASSERT_TRUE(register_unit_name(true, "d.proxy", proxy->name_node));
    ASSERT_TRUE(register_unit_name(true, "d.sibling", sibling->name_node));
    ASSERT_TRUE(register_unit_name(true, "own.name", target->name_node));

    // The target's own name gives way to the moved one, and the directory "own" goes with it; d
    // stays for the target and the sibling, which leaves a count of 1.
    transfer_unit_name(proxy->name_node, target->name_node);
    EXPECT_TRUE(proxy->is_nameless());
    EXPECT_EQ(name_of(target.get()), "d.proxy");
    EXPECT_EQ(find_unit_by_name("d.proxy"), target.get());
    EXPECT_EQ(find_unit_by_name("d.sibling"), sibling.get());
    EXPECT_EQ(find_unit_by_name("own.name"), nullptr);
    EXPECT_EQ(unit_directory_node_count(), 1u);
    // Source and target are one node here: clearing the target before taking the name over would
    // lose it.
    transfer_unit_name(target->name_node, target->name_node);
    EXPECT_EQ(name_of(target.get()), "d.proxy");
}

TEST_F(unit_naming, a_dead_unit_gives_its_name_up_while_it_waits)
{
    owner_ptr_t<lane_u> old(make<lane_u>());
    ASSERT_TRUE(register_unit_name(true, "depot.gate", old->name_node));
    // The link is let go after the successor has registered, so the old unit's deletion comes when
    // the name already has a new holder.
    link_ptr_t<lane_u> keep(old.get());
    old.reset();
    EXPECT_EQ(find_unit_by_name("depot.gate"), nullptr);

    owner_ptr_t<lane_u> successor(make<lane_u>());
    ASSERT_TRUE(register_unit_name(true, "depot.gate", successor->name_node));
    EXPECT_EQ(find_unit_by_name("depot.gate"), successor.get());
    // The dead unit's deletion unlinks its own node only.
    keep.reset();
    run_deferred_unit_destruction();
    EXPECT_EQ(find_unit_by_name("depot.gate"), successor.get());
}

TEST_F(unit_naming, many_siblings)
{
    std::vector<owner_ptr_t<lane_u>> lanes(3000);
    for (size_t i = 0; i < lanes.size(); ++i) {
        lanes[i].assign(make<lane_u>());
        ASSERT_TRUE(register_unit_name(true, ("yard.l" + std::to_string(i)).c_str(), lanes[i]->name_node));
    }
    for (size_t i = 0; i < lanes.size(); i += 7)
        EXPECT_EQ(find_unit_by_name(("YARD.L" + std::to_string(i)).c_str()), lanes[i].get());
    // Even entries go and odd ones stay: l0 must vanish while l1, in the same directory, is still
    // found.
    for (size_t i = 0; i < lanes.size(); i += 2)
        lanes[i].reset();
    run_deferred_unit_destruction();
    EXPECT_EQ(find_unit_by_name("yard.l0"), nullptr);
    EXPECT_EQ(find_unit_by_name("yard.l1"), lanes[1].get());
    lanes.clear();
    run_deferred_unit_destruction();
    EXPECT_EQ(unit_directory_node_count(), 0u);
}

TEST_F(unit_naming, get_name_reports_a_name_that_does_not_fit)
{
    owner_ptr_t<lane_u> lane(make<lane_u>());
    ASSERT_TRUE(register_unit_name(true, "abcdef.ghijkl", lane->name_node));
    // The full name has 13 characters, too long for a buffer of 8, and the result must tell the
    // caller so.
    string_local_t<8> small;
    EXPECT_FALSE(lane->get_name(small));
    string_local_t<32> room;
    EXPECT_TRUE(lane->get_name(room));
    EXPECT_STREQ(room.c_str(), "abcdef.ghijkl");
}

}  // namespace
}  // namespace zarel::test
