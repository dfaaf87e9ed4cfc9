/*
 * Builds small trees of units in memory, writes them as KulNunit text and compares the bytes, the
 * log and the files on disk with what is expected. The path through the code is the same in most
 * tests: create and name units, hang them together through owner and link pointers, write with
 * write_units, unit_save_t or save_unit_tree, then often read the file back. Unit names are shared
 * state, so a test drops its own units before it reads a file that declares the same names. A
 * saver also marks the units it has collected, so clear has to run before another saver can take
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

#include "game/profile_manager.h"
#include "unit_text_fixture.h"
#include "zlcore/units/unit_attr_access.h"

namespace zarel::test {
namespace {

using unit_writer = unit_text_fixture;

// Returns the unit it was given, so a call can stand directly inside assign or append_owner. The
// check is EXPECT and not ASSERT because a fatal GoogleTest assertion can not be used in a
// function that returns a value.
template <typename T>
T* named(T* unit, const char* name)
{
    EXPECT_TRUE(register_unit_name(true, name, unit->name_node)) << name;
    return unit;
}

// Grows the array by one and gives the new last slot ownership of the unit; elements already there
// keep their place, which the traversal test depends on for its order.
void append_owner(array_t<owner_ptr_t<unit_base_t>>& array, unit_base_t* unit)
{
    uint32_t n = array.count();
    array.set_count(n + 1);
    array[n].assign(unit);
}

TEST_F(unit_writer, writes_the_canonical_layout)
{
    owner_ptr_t<road_u> road(named(make<road_u>(), "r"));
    road->title.assign_cstr("Main St.");
    road->heights.set_count(2);
    road->heights[0] = 1.5f;
    road->heights[1] = 2.0f;
    // Nothing is set on l1, so its block shows the defaults of a lane: an empty label and the
    // width &40600000, which is the bit pattern of 3.5.
    road->main_lane.assign(named(make<lane_u>(), "l1"));
    lane_u* second = named(make<lane_u>(), "l2");
    second->width = 3.0f;
    second->label.assign_cstr("left");
    append_owner(road->lanes, second);
    // An owner writes just the names of the units it owns; their bodies follow as blocks of their
    // own, in the order in which the attributes name them. The number 1.5 appears as its bits,
    // 3fc00000, while the whole number 2 stays decimal. The title is quoted for its space and dot,
    // whereas left is a plain word and goes bare.
    const std::string expected =
        "KulNunit\r\n{\r\n"
        "road : r {\r\n"
        " title: \"Main St.\"\r\n"
        " heights: 2\r\n"
        " heights[0]: &3fc00000\r\n"
        " heights[1]: 2\r\n"
        " main_lane: l1\r\n"
        " lanes: 1\r\n"
        " lanes[0]: l2\r\n"
        " next: null\r\n"
        " neighbours: 0\r\n"
        "}\r\n\r\n"
        "lane : l1 {\r\n"
        " width: &40600000\r\n"
        " label: \"\"\r\n"
        "}\r\n\r\n"
        "lane : l2 {\r\n"
        " width: 3\r\n"
        " label: left\r\n"
        "}\r\n\r\n"
        "}\r\n";
    EXPECT_EQ(write_units({road.get()}), expected);

    // A derived class writes its own table first, then its parent's.
    owner_ptr_t<toll_road_u> toll(named(make<toll_road_u>(), "t"));
    toll->toll = 7;
    const std::string text = write_units({toll.get()});
    // The searched text stops at title, an attribute road has too, which is enough to show that
    // toll comes before the inherited part. The values 80 and the empty operator are defaults, as
    // the test sets toll alone.
    EXPECT_NE(text.find("toll_road : t {\r\n toll: 7\r\n speed_limit: 80\r\n operator: \"\"\r\n title: \"\"\r\n"),
              std::string::npos)
        << text;
}

TEST_F(unit_writer, value_texts)
{
    struct float_case {
        float value;
        const char* text;
    };
    // Whole numbers that survive a short decimal form are written in decimal, the others as & and
    // eight hexadecimal digits of their bits. So 8000000 becomes 8e+06, but 8000001 would round to
    // the same text at six digits and is written as bits. A fraction such as 0.5 takes the bit
    // form even though its decimal text would be exact.
    const float_case floats[] = {
        {0.0f, "0"},       {-3.0f, "-3"},         {250.0f, "250"},         {8000000.0f, "8e+06"},
        {0.5f, "&3f000000"}, {8000001.0f, "&4af42402"}, {1234567.0f, "&4996b438"},
        {std::numeric_limits<float>::infinity(), "&7f800000"},
    };
    owner_ptr_t<lane_u> lane(named(make<lane_u>(), "l"));
    for (const float_case& c : floats) {
        // The leading space and the line end are part of the search, so a longer number that
        // merely starts with the expected text does not match.
        lane->width = c.value;
        EXPECT_NE(write_units({lane.get()}).find(std::string(" width: ") + c.text + "\r\n"), std::string::npos)
            << c.text;
    }
    struct string_case {
        const char* value;
        const char* text;
    };
    // Letters, digits and underscores go bare; a dot, an empty string or a control character
    // brings quotes. Inside quotes, the quote, backslash, line feed and carriage return have short
    // escapes, and other bytes outside printable ASCII become \x with two lowercase digits, as tab
    // does with \x09.
    const string_case strings[] = {
        {"plain_1", "plain_1"}, {"a.b", "\"a.b\""}, {"", "\"\""}, {"a\tb", "\"a\\x09b\""},
        {"q\"\\\n\r\xE9", "\"q\\\"\\\\\\n\\r\\xe9\""},
    };
    for (const string_case& c : strings) {
        lane->label.assign_cstr(c.value);
        EXPECT_NE(write_units({lane.get()}).find(std::string(" label: ") + c.text + "\r\n"), std::string::npos)
            << c.text;
    }
}

// Every attribute type written, read back and written again gives the same
// bytes; the values read equal the values written.
TEST_F(unit_writer, round_trips_every_type)
{
    // Lives outside the inner block, because the links in the file name this unit and must find it
    // still registered when the file is read.
    owner_ptr_t<road_u> outside(named(make<road_u>(), "world.road"));
    {
        // The block ends the life of this first copy before the read, which creates units under
        // the same names e, e.lane and e.lanes.a.
        owner_ptr_t<every_type_u> e(named(make<every_type_u>(), "e"));
        e->s.assign_cstr("text with \"quotes\"\n");
        token_t::from_string("tok_1", e->tok);
        // Has no exact binary form, so the later equality check holds only if the bits themselves
        // make the trip.
        e->f = 0.1f;
        e->f_a.set_count(2);
        // Negative zero compares equal to zero and a NaN is unequal even to itself, so the checks
        // below use signbit and isnan instead of comparing.
        e->f_a[0] = -0.0f;
        e->f_a[1] = std::numeric_limits<float>::quiet_NaN();
        e->v2 = {1.25f, -2.0f};
        e->v3 = {1.0f, 2.0f, 3.0f};
        e->v4 = {1.0f, 2.0f, 3.0f, 1e-30f};
        // Thirds do not end in binary either; element 7, which is 7/3, is compared exactly after
        // the read.
        for (int i = 0; i < 16; ++i)
            e->m.m[i] = float(i) / 3.0f;
        e->m_a.set_count(1);
        e->q = {0.5f, 0.5f, 0.5f, 0.5f};
        e->p.position = {1.0f, 2.0f, 3.0f};
        e->ps.scale = 2.5f;
        e->pn.scale = {1.0f, 2.0f, 3.0f};
        e->pl = plane_t{{0.0f, 1.0f, 0.0f}, -4.5f};
        e->sp = sphere_t{{1.0f, 2.0f, 3.0f}, 9.0f};
        e->box.minimum = {-1.0f, -1.0f, -1.0f};
        e->box.maximum = {1.0f, 1.0f, 1.0f};
        // The integer attributes take the ends of their ranges, where a wrong sign or a narrower
        // type on the way would show.
        e->i32 = INT32_MIN;
        e->u32 = UINT32_MAX;
        e->u32_a.set_count(2);
        e->u32_a[0] = UINT32_MAX;
        e->u32_a[1] = 12;
        e->i32b = -1;
        e->u32b = 4000000000u;
        e->i64 = INT64_MIN;
        e->u64 = UINT64_MAX;
        e->plain = UINT32_MAX;
        e->b = true;
        e->b_a.set_count(1);
        e->surface = surface_t::mud;
        e->surface_a.set_count(1);
        // The array stores plain int32_t elements, hence the cast; at gives the enumeration value
        // back.
        e->surface_a[0] = int32_t(surface_t::gravel);
        e->own.assign(named(make<lane_u>(), "e.lane"));
        append_owner(e->own_a, named(make<lane_u>(), "e.lanes.a"));
        e->link.assign(outside.get());
        e->link_a.set_count(1);
        e->link_a[0].assign(outside.get());
        write_units({e.get()}, "first.kul");
    }
    // Fatal on failure, since the lines below dereference the unit that was read. The count of one
    // also shows that the owned lanes do not become roots.
    ASSERT_TRUE(read("first.kul")) << log_text() << get("first.kul");
    ASSERT_EQ(root_count(), 1u);
    auto* e = static_cast<every_type_u*>(root(0));
    EXPECT_STREQ(e->s.c_str(), "text with \"quotes\"\n");
    EXPECT_EQ(e->f, 0.1f);
    EXPECT_TRUE(std::signbit(e->f_a[0]));
    EXPECT_TRUE(std::isnan(e->f_a[1]));
    EXPECT_EQ(e->m.m[7], 7.0f / 3.0f);
    EXPECT_EQ(e->u32_a[0], UINT32_MAX);
    EXPECT_EQ(e->i64, INT64_MIN);
    EXPECT_EQ(e->u64, UINT64_MAX);
    EXPECT_EQ(e->surface_a.at(0), surface_t::gravel);
    // The link was written as the name world.road and resolves to the very unit that has been
    // alive all along, not to a copy.
    EXPECT_EQ(e->link.get(), outside.get());
    EXPECT_EQ(find_unit_by_name("e.lanes.a"), e->own_a.at(0));
    // Comparing the two texts covers the attributes that have no check of their own above, such as
    // the quaternion, the box and the placements.
    EXPECT_EQ(write_units({e}, "second.kul"), get("first.kul"));
}

TEST_F(unit_writer, resource_names_are_escaped_so_they_read_back)
{
    owner_ptr_t<skin_u> skin(named(make<skin_u>(), "s"));
    // Holds a quote and a backslash, the two characters that would end or distort a quoted text if
    // they were written unescaped.
    const char* name = "tex/q\"b\\c.tobj";
    skin->texture.assign(static_cast<texture_u*>(ties->obtain_resource(name, nullptr, nullptr)));
    owner_ptr_t<crate_u> crate(named(make<crate_u>(), "c"));
    unit_base_t* blob = create_resource_data_in_default_system(&blob_u::descriptor, "x \"y\"\\.bin");
    crate->blob.assign(static_cast<blob_u*>(blob));
    // Has no blob, to show that an absent resource is written as the quoted word "null", unlike an
    // empty owner pointer, which is written as a bare null.
    owner_ptr_t<crate_u> empty(named(make<crate_u>(), "c2"));
    const std::string text = write_units({skin.get(), crate.get(), empty.get()});
    EXPECT_NE(text.find(" texture: \"tex/q\\\"b\\\\c.tobj\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" blob: \"x \\\"y\\\"\\\\.bin\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" blob: \"null\"\r\n"), std::string::npos) << text;
    // Kept for its address, so that the end of the test can show that the name leads back to the
    // same texture object.
    texture_u* texture = skin->texture.get();
    // The three units go, and their deferred destruction is run, so that s, c and c2 are free
    // names when out.kul is read.
    skin = owner_ptr_t<skin_u>();
    crate = owner_ptr_t<crate_u>();
    empty = owner_ptr_t<crate_u>();
    run_deferred_unit_destruction();
    ASSERT_TRUE(read("out.kul")) << log_text();
    EXPECT_EQ(static_cast<skin_u*>(root(0))->texture.get(), texture);
    EXPECT_STREQ(static_cast<crate_u*>(root(1))->blob->file_name(), "x \"y\"\\.bin");
    EXPECT_EQ(static_cast<crate_u*>(root(2))->blob.get(), nullptr);
}

// A value the reader would refuse is written as the format says, but the
// write fails: a save keeps the good file it would have replaced, and the
// text written really is refused by the reader.
TEST_F(unit_writer, values_the_reader_refuses_fail_the_write)
{
    // One row per kind of refusal: how to build the unit, the line expected in the file, the
    // message from writing and the message from reading that file back.
    struct refused_case {
        const char* what;
        // Builds a fresh unit on each call; the fixture is passed in because the lambdas capture
        // nothing and need its make.
        std::function<unit_base_t*(unit_writer&)> make_unit;
        const char* written;
        const char* logged;
        const char* read_error;
    };
    const refused_case cases[] = {
        {"an enumeration value outside the domain",
         [](unit_writer& f) {
             auto* e = named(f.make<every_type_u>(), "e");
             // The cast puts a number into the enumeration that is not one of its declared values;
             // the writer has to notice it at run time.
             e->surface = surface_t(3);
             return e;
         },
         " surface: 3\r\n", "[unit] Unit 'e' (type 'every_type') attribute 'surface' value is outside its domain - 3!",
         "[unit] The requested value '3' is outside the domain"},
        {"an enumeration element outside the domain",
         [](unit_writer& f) {
             auto* e = named(f.make<every_type_u>(), "e");
             e->surface_a.set_count(1);
             // Elements are raw integers, so -2 can be stored without a cast.
             e->surface_a[0] = -2;
             return e;
         },
         " surface_a[0]: -2\r\n", "value is outside its domain - -2!", "[unit] The requested value '-2' is outside"},
        {"a float outside its range",
         [](unit_writer& f) {
             auto* t = named(f.make<toll_road_u>(), "t");
             t->speed_limit = 200.0f;
             return t;
         },
         " speed_limit: 200\r\n",
         "[unit] Unit 't' (type 'toll_road') attribute 'speed_limit' holds a value that can not be read back.",
         "[unit] The requested value '200' of the attribute 'speed_limit'"},
        {"a link to a unit of another class",
         [](unit_writer& f) {
             auto* e = named(f.make<every_type_u>(), "e");
             // Viewing the link as one to the base class gets a lane past the compile-time type
             // check. The lookup needs stray to be registered already, which is why it is created
             // before the loop.
             static_cast<link_ptr_t<unit_base_t>&>(e->link).assign(find_unit_by_name("stray"));
             return e;
         },
         " link: stray\r\n", "attribute 'link' holds a value that can not be read back.",
         "[unit] The requested value 'stray' of the attribute 'link'"},
    };
    owner_ptr_t<lane_u> stray(named(make<lane_u>(), "stray"));
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stands in for an earlier good save; its content must be the same after the failed one.
        put("save.kul", "kept");
        owner_ptr_t<unit_base_t> unit(c.make_unit(*this));
        // Starts as true so that a false afterwards must come from the writer.
        bool written = true;
        const std::string text = write_units({unit.get()}, "out.kul", &written);
        EXPECT_FALSE(written);
        EXPECT_NE(text.find(c.written), std::string::npos) << text;
        EXPECT_TRUE(logged(c.logged)) << log_text();
        EXPECT_TRUE(logged("hold values that can not be read back.")) << log_text();
        // The same unit goes through the saving path as well: it must report failure, leave
        // save.kul alone and remove its temporary file.
        EXPECT_FALSE(save_unit_tree("/data/save.kul", unit.get()));
        EXPECT_EQ(get("save.kul"), "kept");
        EXPECT_FALSE(std::filesystem::exists(folder / "save.kul.tmp"));
        // The unit has to be gone before the read. Otherwise its name would still be taken and the
        // read could fail for that reason instead of for the value.
        unit.reset();
        run_deferred_unit_destruction();
        EXPECT_FALSE(read("out.kul"));
        EXPECT_TRUE(logged(c.read_error)) << log_text();
        // Without this, a message from one case could satisfy the check of the next.
        log->messages.clear();
    }
}

// The tree is a with children b and c, where b owns d and c owns e. The links from a to d and from
// b back to a are there to show that they neither change the order nor lead to a second visit.
TEST_F(unit_writer, traversal_is_depth_first_and_adds_each_unit_once)
{
    owner_ptr_t<tracked_u> a(named(make<tracked_u>(), "a"));
    tracked_u* b = named(make<tracked_u>(), "b");
    tracked_u* c = named(make<tracked_u>(), "c");
    tracked_u* d = named(make<tracked_u>(), "d");
    tracked_u* e = named(make<tracked_u>(), "e");
    append_owner(a->own_a, b);
    append_owner(a->own_a, c);
    b->own.assign(d);
    c->own.assign(e);
    a->link.assign(d);
    b->link.assign(a.get());
    // Without a file the saver serves just to collect units, which is all that the checks of order
    // and count need.
    unit_save_t saver(nullptr, utm_owned_all_systems);
    saver.add(a.get());
    // Already collected through a, so this call adds nothing and the count stays at 5.
    saver.add(b);
    ASSERT_EQ(saver.count(), 5u);
    // After a comes its first child b, then d, which b owns, before the second child c and its e.
    const unit_base_t* order[] = {a.get(), b, d, c, e};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(saver.unit_at(i), order[i]) << i;
    EXPECT_TRUE(b->flags() & unit_flag_in_writer_set);
    // A marked unit is ignored by every other writer.
    unit_save_t other(nullptr, utm_owned_all_systems);
    other.add(b);
    EXPECT_EQ(other.count(), 0u);
    // Takes the mark off the units again; the savers below would otherwise ignore b, as the one
    // above did.
    saver.clear();
    EXPECT_FALSE(b->flags() & unit_flag_in_writer_set);

    // Mode 0 writes an owned unit that is not in the set as a reference,
    // which reading back refuses.
    unit_save_t single(nullptr, utm_unit);
    single.add(b);
    EXPECT_EQ(single.count(), 1u);
    single.clear();
    std::unique_ptr<file_t> out = fs_open_create("/data/single.kul");
    unit_save_t mode0(out.get(), utm_unit);
    mode0.add(b);
    // Succeeds although d is outside the set, because d has a name that can stand in the file.
    EXPECT_TRUE(mode0.write());
    mode0.clear();
    out.reset();
    // Taken out of b before the tree is dropped, so d outlives it and keeps its name. The file
    // claims d as owned by b, and that clash is what the read reports.
    owner_ptr_t<tracked_u> kept_d(b->own.release());
    a = owner_ptr_t<tracked_u>();
    EXPECT_FALSE(read("single.kul"));
    EXPECT_TRUE(logged("[unit] The unit name 'd', referenced in the attribute 'own' of unit 'b' (of type 'tracked') "
                       "is already taken."))
        << log_text();
}

TEST_F(unit_writer, same_system_modes_leave_other_systems_out)
{
    // A second system over the same bank, so that a can own a unit which lives in another system.
    unit_system_t second(bank);
    owner_ptr_t<tracked_u> a(named(make<tracked_u>(), "a"));
    auto* foreign = static_cast<tracked_u*>(unit_system_t::create_unit(&second, &tracked_u::descriptor));
    a->own.assign(foreign);
    unit_save_t same(nullptr, utm_owned);
    same.add(a.get());
    EXPECT_EQ(same.count(), 1u);
    // Needed between savers: a would still be marked and the next saver would pass over it.
    same.clear();
    // The foreign unit has no name: the reference could not be read back.
    std::unique_ptr<file_t> out = fs_open_create("/data/same.kul");
    unit_save_t writer(out.get(), utm_owned);
    writer.add(a.get());
    // The foreign unit is outside the set and has no name, so there is nothing to write for the
    // attribute own. The file stays empty rather than holding half a tree.
    EXPECT_FALSE(writer.write());
    writer.clear();
    out.reset();
    EXPECT_TRUE(logged("[unit] Attempt to serialise nameless unit - attribute 'own' of unit 'a'")) << log_text();
    EXPECT_EQ(get("same.kul"), "");
    unit_save_t all(nullptr, utm_owned_all_systems);
    all.add(a.get());
    EXPECT_EQ(all.count(), 2u);
    all.clear();
    // The owned unit belongs to second, a local of this test, so destruction is run here while
    // that system still exists.
    a = owner_ptr_t<tracked_u>();
    run_deferred_unit_destruction();
}

TEST_F(unit_writer, links_outside_the_set_need_names)
{
    owner_ptr_t<tracked_u> a(named(make<tracked_u>(), "a"));
    owner_ptr_t<tracked_u> nameless(make<tracked_u>());
    owner_ptr_t<tracked_u> other(named(make<tracked_u>(), "other"));
    a->link.assign(other.get());
    // A link never needs its target in the set as long as the target has a name to write.
    EXPECT_NE(write_units({a.get()}).find(" link: other\r\n"), std::string::npos);
    a->link_a.set_count(1);
    a->link_a[0].assign(nameless.get());
    bool result = true;
    // One element without a usable name is enough to fail the write, and no text reaches the file.
    EXPECT_EQ(write_units({a.get()}, "nameless.kul", &result), "");
    EXPECT_FALSE(result);
    EXPECT_TRUE(logged("[unit] Attempt to serialise nameless unit - attribute 'link_a' of unit 'a'"));
    // With links followed, the nameless unit is in the set and written by its nameless name.
    std::unique_ptr<file_t> out = fs_open_create("/data/linked.kul");
    // This mode follows links too, so the nameless unit joins the set and gets a generated name
    // starting with _nameless. for both its block and the reference.
    unit_save_t linked(out.get(), utm_owned_and_linked_all_systems);
    linked.add(a.get());
    EXPECT_TRUE(linked.write());
    linked.clear();
    out.reset();
    EXPECT_NE(get("linked.kul").find(" link_a[0]: _nameless."), std::string::npos);
}

// Preparation runs in the order of the traversal and stops at the first failure. Here a is
// prepared, b refuses and c is not reached; finishing then runs for a and b, including the one
// that refused, and not for c.
TEST_F(unit_writer, a_unit_that_cannot_prepare_stops_the_write)
{
    owner_ptr_t<tracked_u> a(named(make<tracked_u>(), "a"));
    tracked_u* b = named(make<tracked_u>(), "b");
    tracked_u* c = named(make<tracked_u>(), "c");
    append_owner(a->own_a, b);
    append_owner(a->own_a, c);
    b->fail_prepare = true;
    bool result = true;
    EXPECT_EQ(write_units({a.get()}, "out.kul", &result), "");
    EXPECT_FALSE(result);
    EXPECT_TRUE(logged("[unit] The unit 'b' (of type 'tracked') failed to prepare itself for saving."));
    EXPECT_EQ(a->finished, 1);
    EXPECT_EQ(b->finished, 1);
    EXPECT_EQ(c->prepared, 0);
    EXPECT_EQ(c->finished, 0);
}

TEST_F(unit_writer, an_unknown_traversal_mode_ends_the_program)
{
    // In this style GoogleTest starts the test program anew for the death check instead of
    // continuing in a forked copy.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    owner_ptr_t<tracked_u> a(make<tracked_u>());
    // The constructor accepts the unknown mode; the program ends in add, where the mode is first
    // used.
    unit_save_t saver(nullptr, unit_traversal_t(7));
    EXPECT_DEATH(saver.add(a.get()), "unit_save_t::add\\(\\): Unknown unit traversal mode\\.");
}

// A device that never manages to write: the disk is full.
class full_disk_file_t final : public file_t {
public:
    explicit full_disk_file_t(std::string path) : file_t(std::move(path)) {}
    // A null request means that the write could not even be started, which the saver has to treat
    // as an error.
    fs_request_t write_async(const void*, uint64_t, uint64_t, uint8_t) override { return nullptr; }
};

// Passes everything to the wrapped device except create, whose files refuse to be written, and
// counts the renames so that a test can tell whether a failed save tried to replace the old file.
class full_disk_device_t final : public fs_device_t {
public:
    explicit full_disk_device_t(fs_device_t* inner) : inner_(inner) {}
    std::unique_ptr<file_t> open_read(const char* path) override { return inner_->open_read(path); }
    std::unique_ptr<file_t> create(const char* path) override { return std::make_unique<full_disk_file_t>(path); }
    bool stat(const char* path, fs_stat_t* out) override { return inner_->stat(path, out); }
    bool remove(const char* path) override { return inner_->remove(path); }
    bool rename(const char* from, const char* to) override
    {
        ++renames;
        return inner_->rename(from, to);
    }
    int renames = 0;

private:
    // Borrowed, not owned: the wrapped device has to outlive this one.
    fs_device_t* inner_;
};

TEST_F(unit_writer, saves_replace_the_old_file_only_when_complete)
{
    owner_ptr_t<tracked_u> a(named(make<tracked_u>(), "a"));
    a->n = 1;
    ASSERT_TRUE(save_unit_tree("/data/save.kul", a.get())) << log_text();
    const std::string saved = get("save.kul");
    EXPECT_NE(saved.find(" n: 1\r\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "save.kul.tmp"));

    // Changed so that the new content differs from the saved one; an unwanted overwrite would show
    // in the comparison.
    a->n = 2;
    a->fail_prepare = true;
    EXPECT_FALSE(save_unit_tree("/data/save.kul", a.get()));
    EXPECT_EQ(get("save.kul"), saved);
    EXPECT_FALSE(std::filesystem::exists(folder / "save.kul.tmp"));
    EXPECT_TRUE(logged("[unit] Saving units to '/data/save.kul' failed; the old file is kept."));

    a->fail_prepare = false;
    // Wraps the device behind /data, so /full/save.kul is the same file on disk as the one saved
    // above.
    full_disk_device_t full(data_device.get());
    fs_uberfs_device()->mount(&full, "/full", 200);
    EXPECT_FALSE(save_unit_tree("/full/save.kul", a.get()));
    // The mount holds a pointer to a local device, so it is undone before that local goes away.
    fs_uberfs_device()->unmount(&full);
    EXPECT_EQ(full.renames, 0);
    EXPECT_EQ(get("save.kul"), saved);
    EXPECT_TRUE(logged("[unit] Error while writing units to file")) << log_text();
}

// A chain of owners far longer than a recursion per link could follow is
// read, saved, read back and destroyed.
TEST_F(unit_writer, a_long_chain_reads_writes_and_dies)
{
    constexpr int length = 50000;
    std::string text = "KulNunit {\n";
    // Each unit owns the next, and u49999 ends the chain with null. The names are used before the
    // units they refer to are declared.
    for (int i = 0; i < length; ++i)
        text += "tracked : u" + std::to_string(i) + " { n: " + std::to_string(i) + " own: " +
                (i + 1 < length ? "u" + std::to_string(i + 1) : std::string("null")) + " }\n";
    text += "}\n";
    ASSERT_TRUE(read_text(text, "chain.kul")) << log_text();
    // Just u0 is a root, since the other units are owned by their predecessors.
    ASSERT_EQ(root_count(), 1u);
    owner_ptr_t<unit_base_t> first;
    // Ownership moves out of the reading context, so that resetting first is what destroys the
    // chain.
    context->roots[0].move_to(first);
    ASSERT_TRUE(save_unit_tree("/data/saved.kul", first.get())) << log_text();
    first.reset();
    run_deferred_unit_destruction();
    EXPECT_EQ(tracked_u::alive, 0);
    ASSERT_TRUE(read("saved.kul")) << log_text();
    ASSERT_EQ(root_count(), 1u);
    const tracked_u* unit = static_cast<tracked_u*>(root(0));
    int count = 0;
    // Walks the chain in a loop and checks that n counts up from 0, which proves that order and
    // length survived.
    for (; unit; unit = unit->own.get())
        EXPECT_EQ(unit->n, count++);
    EXPECT_EQ(count, length);
    context.reset();
    run_deferred_unit_destruction();
    EXPECT_EQ(tracked_u::alive, 0);
}

TEST_F(unit_writer, profile_trees_live_in_the_active_profile_folder)
{
    // Writing a file into it is what creates the folder of profile 7; the file itself is not used.
    folder.put("home/profile07/.keep", "");
    native_device_t home(fs_io_system(), folder / "home");
    fs_uberfs_device()->mount(&home, "/home", 300);
    profile_manager_t list;
    auto* profile = make<profile_u>();
    profile->id = 7;
    append_owner(list.profiles, profile);

    // A recognisable content shows that the path is left as it was when there is no active
    // profile, and again when the active id 9 matches no profile in the list.
    string_dyn_t path("unchanged");
    profile_manager_t::profile_file_path<tracked_u>(&list, path);
    EXPECT_STREQ(path.c_str(), "unchanged");
    list.active_profile_id = 9;
    profile_manager_t::profile_file_path<tracked_u>(&list, path);
    EXPECT_STREQ(path.c_str(), "unchanged");
    EXPECT_EQ(load_profile_unit_tree<tracked_u>(&list).get(), nullptr);
    list.active_profile_id = 7;
    profile_manager_t::profile_file_path<tracked_u>(&list, path);
    // The id is padded to two digits and the file is called after the unit class.
    EXPECT_STREQ(path.c_str(), "/home/profile07/tracked.kul");

    owner_ptr_t<tracked_u> a(named(make<tracked_u>(), "state"));
    a->n = 42;
    EXPECT_TRUE(save_profile_unit_tree(&list, a.get())) << log_text();
    const std::string saved = read_text_file(folder / "home/profile07/tracked.kul");
    a->fail_prepare = true;
    EXPECT_FALSE(save_profile_unit_tree(&list, a.get()));
    EXPECT_EQ(read_text_file(folder / "home/profile07/tracked.kul"), saved);
    // Nothing to save (a drive without that unit) keeps the file as it is.
    EXPECT_FALSE(save_profile_unit_tree<tracked_u>(&list, nullptr));
    EXPECT_EQ(read_text_file(folder / "home/profile07/tracked.kul"), saved);
    EXPECT_NE(log_text().find("[profile] There is no tracked to save; the profile keeps its file."),
              std::string::npos);
    // The saved unit must be gone before loading, because the file declares the name state again.
    a = owner_ptr_t<tracked_u>();
    run_deferred_unit_destruction();

    owner_ptr_t<tracked_u> loaded(load_profile_unit_tree<tracked_u>(&list));
    ASSERT_NE(loaded.get(), nullptr) << log_text();
    EXPECT_EQ(loaded->n, 42);
    // With no matching active profile there is no folder to save to, so the save reports failure.
    list.active_profile_id = 0;
    EXPECT_FALSE(save_profile_unit_tree(&list, loaded.get()));
    loaded = owner_ptr_t<tracked_u>();
    fs_uberfs_device()->unmount(&home);
}

}  // namespace
}  // namespace zarel::test
