/*
 * Checks how a road's stamp finds its definition and keeps its fields across the record forms. Old
 * records, versions 507 and 508, name the definition by its place in the resource server's list;
 * from version 600 on it is named by a token. The fixture therefore reads four named definitions
 * and moves them into that list in a known order. A definition that cannot be found leaves an
 * empty link and an error line while the load succeeds; a record cut short fails.
 */
#include "gamesup/management/item/stamp_item.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../map_test_support.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/world/model_defs.h"
#include "support/record_bytes.h"
#include "system/log.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

// Four named stamp definitions, read from text, which the controller's
// resource server lists in that order.
class stamp_item : public test::map_fixture {
protected:
    void SetUp() override
    {
        map_fixture::SetUp();
        register_unit_type(bank, &stamp_data_u::descriptor);
        const std::string text = "KulNunit {\n"
                                 "stamp_data : stamp.mud {\n}\nstamp_data : stamp.gravel {\n}\n"
                                 "stamp_data : stamp.grass {\n}\nstamp_data : stamp.sand {\n}\n}\n";
        file_ = std::make_unique<mem_file_t>(text.data(), uint32_t(text.size()));
        definitions_ = std::make_unique<unit_load_context_t>(file_.get(), system, "stamps.kul");
        ASSERT_TRUE(read_unit_file(*definitions_));
        controller->resource_server = owner_ptr_t<core_resource_server_u>(create_default_unit<core_resource_server_u>());
        owner_array_t<stamp_data_u>& stamps = controller->resource_server->stamps;
        // Checked before the loop, which takes four roots by index.
        ASSERT_EQ(definitions_->roots.count(), 4u);
        stamps.set_count(4);
        // Ownership passes from the load context to the server's list, in the order of the text:
        // mud 0, gravel 1, grass 2, sand 3. Old records depend on that order; the definitions can
        // still be found by name afterwards.
        for (uint32_t i = 0; i < 4; ++i)
            definitions_->roots[i].move_to(stamps[i]);
        log.messages.clear();
    }
    void TearDown() override
    {
        definitions_.reset();
        map_fixture::TearDown();
    }

    stamp_data_u* definition(const char* name) const { return dynamic_cast<stamp_data_u*>(find_unit_by_name(name)); }
    // Each call opens the record afresh with its own context, so a record can be changed and
    // loaded again. The version decides which form is read.
    bool load(stamp_item_u& stamp, const test::record_bytes_t& record, uint32_t version)
    {
        auto in = record.file();
        map_read_context_t context = read_context(version);
        return stamp.load(in.get(), context);
    }

    std::unique_ptr<mem_file_t> file_;
    std::unique_ptr<unit_load_context_t> definitions_;
};

test::record_bytes_t old_record(uint32_t material, uint32_t index, uint32_t row, uint32_t column)
{
    // Four 32-bit words, 16 bytes in all. A negative column is passed as its unsigned equivalent.
    test::record_bytes_t bytes;
    bytes.u32(material).u32(index).u32(row).u32(column);
    return bytes;
}

// A version-507 road's stamp (1, 3, 7, -2 as u32) is material 1, the fourth
// definition, row 7, column -2; version 508 reads the same way.
TEST_F(stamp_item, an_old_record_names_its_definition_by_its_place_in_the_list)
{
    for (uint32_t version : {507u, 508u}) {
        SCOPED_TRACE(version);
        owner_ptr_t<stamp_item_u> stamp(create_default_unit<stamp_item_u>());
        ASSERT_TRUE(load(*stamp.get(), old_record(1, 3, 7, uint32_t(-2)), version));
        EXPECT_EQ(stamp->material, 1);
        EXPECT_EQ(stamp->stamp.get(), definition("stamp.sand"));
        EXPECT_EQ(stamp->row, 7u);
        EXPECT_EQ(stamp->column, -2);
    }
    // The high halves of the words are dropped.
    owner_ptr_t<stamp_item_u> stamp(create_default_unit<stamp_item_u>());
    // The low half of 0x1FFFF is 0xFFFF, which is -1 as a signed 16-bit number; 0x20005 leaves 5
    // and 0x30004 leaves 4.
    ASSERT_TRUE(load(*stamp.get(), old_record(0x1FFFF, 0, 0x20005, 0x30004), 507));
    EXPECT_EQ(stamp->material, -1);
    EXPECT_EQ(stamp->row, 5u);
    EXPECT_EQ(stamp->column, 4);
    EXPECT_EQ(stamp->stamp.get(), definition("stamp.mud"));
}

// A place past the list is an empty link with its error line, not the end
// of the program; the stamp keeps its other fields and the road reads on.
TEST_F(stamp_item, an_old_record_past_the_list_keeps_an_empty_link)
{
    // With four definitions 4 is the first place past the end. 0xFFFFFFFF shows that the index is
    // compared and reported as a whole unsigned word, not cut to 16 bits like the other fields.
    for (uint32_t index : {4u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        log.messages.clear();
        owner_ptr_t<stamp_item_u> stamp(create_default_unit<stamp_item_u>());
        ASSERT_TRUE(load(*stamp.get(), old_record(2, index, 9, 1), 508));
        EXPECT_EQ(stamp->stamp.get(), nullptr);
        EXPECT_EQ(stamp->row, 9u);
        EXPECT_TRUE(log.has("The stamp definition " + std::to_string(index) +
                                " of the map is not defined (4 are); it is left out.",
                            LOG_ERROR));
    }
    // Without a resource server there is no list at all, so even place 0 is missing; the load must
    // still succeed.
    controller->resource_server.reset();
    owner_ptr_t<stamp_item_u> stamp(create_default_unit<stamp_item_u>());
    ASSERT_TRUE(load(*stamp.get(), old_record(2, 0, 9, 1), 508));
    EXPECT_EQ(stamp->stamp.get(), nullptr);
    EXPECT_TRUE(log.has_prefix("The stamp definition 0 of the map is not defined"));
}

// Saved in the form of version 600 whatever it was read from, and read back
// the same from it.
TEST_F(stamp_item, a_stamp_is_saved_in_the_new_form_and_reads_back)
{
    owner_ptr_t<stamp_item_u> stamp(create_default_unit<stamp_item_u>());
    ASSERT_TRUE(load(*stamp.get(), old_record(1, 2, 7, uint32_t(-2)), 507));
    mem_file_t out;
    ASSERT_TRUE(stamp->save(&out));
    token_t grass;
    // The token is made from the name after the dot, without the "stamp." kind.
    token_t::from_string("grass", grass);
    test::record_bytes_t expected;
    // Material, token, row and column take 2 + 8 + 2 + 2 = 14 bytes, low byte first: the column -2
    // is 0xFFFE and so is written FE FF.
    expected.u8(1).u8(0).u64(grass.value).u8(7).u8(0).u8(0xFE).u8(0xFF);
    EXPECT_EQ(test::file_bytes(out), expected.bytes);
    ASSERT_EQ(expected.bytes.size(), stamp_item_u::record_size);

    owner_ptr_t<stamp_item_u> again(create_default_unit<stamp_item_u>());
    test::record_bytes_t record;
    record.bytes = expected.bytes;
    // Version 609 reads the same form as 600.
    ASSERT_TRUE(load(*again.get(), record, 609));
    EXPECT_EQ(again->material, 1);
    EXPECT_EQ(again->stamp.get(), definition("stamp.grass"));
    EXPECT_EQ(again->row, 7u);
    EXPECT_EQ(again->column, -2);

    owner_ptr_t<stamp_item_u> copy(create_default_unit<stamp_item_u>());
    copy->copy_from(again.get());
    EXPECT_EQ(copy->stamp.get(), definition("stamp.grass"));
    EXPECT_EQ(copy->column, -2);
    // The clone comes back as a plain pointer of a more general type, so it is cast and put
    // straight into an owner, which deletes it.
    owner_ptr_t<stamp_item_u> cloned(static_cast<stamp_item_u*>(again->clone()));
    ASSERT_NE(cloned.get(), nullptr);
    EXPECT_EQ(cloned->stamp.get(), definition("stamp.grass"));
    EXPECT_EQ(cloned->row, 7u);

    // A stamp without a definition stores token 0 and the default -1.
    owner_ptr_t<stamp_item_u> bare(create_default_unit<stamp_item_u>());
    mem_file_t bare_out;
    ASSERT_TRUE(bare->save(&bare_out));
    test::record_bytes_t bare_expected;
    // The two FF bytes are the material -1; row and column start at 0.
    bare_expected.u8(0xFF).u8(0xFF).u64(0).u8(0).u8(0).u8(0).u8(0);
    EXPECT_EQ(test::file_bytes(bare_out), bare_expected.bytes);
}

TEST_F(stamp_item, an_unknown_name_keeps_an_empty_link_and_a_short_record_fails)
{
    token_t nothing;
    token_t::from_string("nothing", nothing);
    test::record_bytes_t record;
    record.u8(3).u8(0).u64(nothing.value).u8(1).u8(0).u8(2).u8(0);
    owner_ptr_t<stamp_item_u> stamp(create_default_unit<stamp_item_u>());
    ASSERT_TRUE(load(*stamp.get(), record, 600));
    EXPECT_EQ(stamp->stamp.get(), nullptr);
    // The material stands before the token and is kept although the name was not found.
    EXPECT_EQ(stamp->material, 3);
    EXPECT_TRUE(log.has("Unable to find unit: stamp.nothing", LOG_ERROR));

    // Drops the high byte of the column, leaving 13 of 14 bytes. The old form below is likewise
    // one byte short, with 15 of 16, so neither form accepts a partial last field.
    record.bytes.pop_back();
    EXPECT_FALSE(load(*stamp.get(), record, 600));
    test::record_bytes_t old = old_record(1, 0, 0, 0);
    old.bytes.pop_back();
    EXPECT_FALSE(load(*stamp.get(), old, 507));
}

}  // namespace
}  // namespace zarel
