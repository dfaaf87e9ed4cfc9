/*
 * Checks how voice-over units are read from text, written back and given their random generator. A
 * set names its tables and a table names its lines, by references to units in the same file, so
 * loading the file gives one owner for the whole tree. The save test sends such a tree through a
 * second file and compares lines by table and position. The last test compares the draws of two
 * sets with those of a generator seeded in the test.
 */
#include "game/world/voice_overs.h"

#include <gtest/gtest.h>

#include <string>

#include "../unit_file_fixture.h"
#include "zlcore/units/unit_writer.h"

namespace zarel {
namespace {

class voice_over_files : public test::unit_file_fixture {
protected:
    voice_over_files()
        : unit_file_fixture({&voice_data_u::descriptor, &voice_table_u::descriptor, &voice_overs_u::descriptor})
    {
    }
};

// References point forward: the set names tables that come later, and these name lines later
// still. The .late line has no len, so the default must survive saving as well.
constexpr const char* two_tables =
    "voice_overs : .all {\n voice_tables[]: .arrival\n voice_tables[]: .fuel\n}\n"
    "voice_table : .arrival {\n table[]: .arrived\n table[]: .late\n}\n"
    "voice_table : .fuel {\n table[]: .low\n}\n"
    "voice_data : .arrived {\n text: \"You have arrived.\"\n snd: \"/sound/voice/arrived.ogg\"\n len: 1.5\n}\n"
    "voice_data : .late {\n text: \"You are late.\"\n snd: \"/sound/voice/late.ogg\"\n}\n"
    "voice_data : .low {\n text: \"Fuel is low.\"\n snd: \"/sound/voice/fuel.ogg\"\n len: 3.25\n}\n";

// A line without its length lasts two seconds.
TEST_F(voice_over_files, a_line_written_without_its_length_reads_back_two_seconds)
{
    put_units("/voice.kul", "voice_data : .line {\n text: \"Turn left.\"\n snd: \"/sound/voice/left.ogg\"\n}\n");
    owner_ptr_t<voice_data_u> line = load<voice_data_u>("/voice.kul");
    ASSERT_NE(line.get(), nullptr);
    EXPECT_EQ(line->len, 2.0f);
    EXPECT_STREQ(line->text.c_str(), "Turn left.");
    EXPECT_STREQ(line->snd.c_str(), "/sound/voice/left.ogg");
    // Leaving out len is valid input, so nothing may be logged for it.
    EXPECT_TRUE(log_.messages.empty());
}

// Two tables saved and read again hold the same lines in the same order.
TEST_F(voice_over_files, two_tables_saved_and_read_again_are_unchanged)
{
    put_units("/voice.kul", two_tables);
    owner_ptr_t<voice_overs_u> read = load<voice_overs_u>("/voice.kul");
    ASSERT_NE(read.get(), nullptr);
    ASSERT_TRUE(save_unit_tree("/saved.kul", read.get()));
    // The first tree is released and its deferred destruction run before the second load, so that
    // load cannot meet units of the first tree that are still alive.
    read.reset();
    run_deferred_unit_destruction();

    owner_ptr_t<voice_overs_u> again = load<voice_overs_u>("/saved.kul");
    ASSERT_NE(again.get(), nullptr);
    const struct {
        uint32_t table;
        uint32_t line;
        const char* text;
        const char* snd;
        float len;
    } lines[] = {{0, 0, "You have arrived.", "/sound/voice/arrived.ogg", 1.5f},
                 {0, 1, "You are late.", "/sound/voice/late.ogg", 2.0f},
                 {1, 0, "Fuel is low.", "/sound/voice/fuel.ogg", 3.25f}};
    ASSERT_EQ(again->voice_tables.count(), 2u);
    EXPECT_EQ(again->voice_tables.at(0)->table.count(), 2u);
    EXPECT_EQ(again->voice_tables.at(1)->table.count(), 1u);
    for (const auto& l : lines) {
        const voice_table_u* table = again->voice_tables.at(l.table);
        ASSERT_NE(table, nullptr);
        const voice_data_u* line = table->table.at(l.line);
        ASSERT_NE(line, nullptr) << l.text;
        EXPECT_STREQ(line->text.c_str(), l.text);
        EXPECT_STREQ(line->snd.c_str(), l.snd);
        EXPECT_EQ(line->len, l.len) << l.text;
    }
    EXPECT_TRUE(log_.messages.empty());
}

// Every set of voice-overs starts its own generator, the engine's, from the
// same seed, however it was made.
TEST_F(voice_over_files, every_set_draws_the_same_sequence_from_its_seed)
{
    put_units("/voice.kul", two_tables);
    owner_ptr_t<voice_overs_u> read = load<voice_overs_u>("/voice.kul");
    ASSERT_NE(read.get(), nullptr);
    // One set comes from a file and the other from the defaults, and both must end up with the
    // same seed.
    owner_ptr_ret_t<voice_overs_u> made = create_default_unit<voice_overs_u>();
    owner_ptr_t<voice_overs_u> built;
    built.adopt(made);
    ASSERT_NE(built.get(), nullptr);
    mt_random_t expected;
    mt_random_t::seed(expected, 1953781u);
    for (int i = 0; i < 3; ++i) {
        // Each call to next moves its generator on, so the expected value is drawn once a round
        // and kept for both comparisons.
        const uint32_t next = mt_random_t::next(expected);
        EXPECT_EQ(mt_random_t::next(read->random), next) << i;
        EXPECT_EQ(mt_random_t::next(built->random), next) << i;
    }
}

}  // namespace
}  // namespace zarel
