/*
 * Checks the chained hash table, the typed hash_map_t on top of it and the linear map_t. Entries
 * of all buckets share one list, in which a bucket is a consecutive run starting at its head;
 * expect_chains_consecutive verifies this after insertions, rehashes and a removal. Keys are byte
 * ranges with a length, and their hash modulo the bucket count picks the bucket. Several tests
 * choose keys by their hash, through a search or by arithmetic, to force collisions and reach a
 * chosen chain length.
 */
#include "zlcore/collections/hash/hash_map.h"
#include "zlcore/collections/map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zarel {
namespace {

std::string key_of(int i)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "key_%d", i);
    return buffer;
}

// Every bucket's entries are consecutive, start at the bucket's head and sit
// in the bucket their hash names.
void expect_chains_consecutive(const hash_table_t& table)
{
    // Entries are counted per bucket over the whole list first, then compared with the run found
    // at each bucket head. A bucket split into two runs would show a run shorter than its count.
    std::map<uint32_t, uint32_t> per_bucket;
    for (auto* e = table.entries().head(); e; e = e->next) {
        EXPECT_EQ(e->value.bucket, hash_table_t::hash(hash_table_t::key_data(e), e->value.length) % table.bucket_count());
        ++per_bucket[e->value.bucket];
    }
    for (auto [bucket, n] : per_bucket) {
        auto* head = table.bucket_head(bucket);
        // A failing ASSERT returns from this helper only, and the calling test goes on.
        ASSERT_NE(head, nullptr);
        EXPECT_TRUE(!head->prev || head->prev->value.bucket != bucket);
        uint32_t run = 0;
        for (auto* e = head; e && e->value.bucket == bucket; e = e->next)
            ++run;
        EXPECT_EQ(run, n) << bucket;
    }
}

// The hash doubles and then adds the next byte as a signed value, in 32-bit unsigned arithmetic.
// The bytes 0x80 0x01 give -128 * 2 + 1 = -255, which wraps to uint32_t(-255).
TEST(hash_table, hash_doubles_and_adds_signed_bytes)
{
    struct hash_case {
        std::string key;
        uint32_t hash;
    };
    const hash_case cases[] = {
        {"", 0},
        {"ab", 2 * 97 + 98},
        {"\xff", 0xFFFFFFFFu},
        {std::string("\x80\x01", 2), uint32_t(-255)},
        {std::string(40, 'z'), 0},
    };
    // The 0 listed for the 40-character key is not used; this value takes its place. The doubling
    // wraps at 32 bits, so the first eight characters are shifted out whatever they are.
    uint32_t long_hash = 0;
    for (int i = 0; i < 40; ++i)
        long_hash = long_hash * 2 + 'z';
    for (const hash_case& c : cases) {
        uint32_t expected = c.key.size() == 40 ? long_hash : c.hash;
        EXPECT_EQ(hash_table_t::hash(c.key.data(), uint32_t(c.key.size())), expected) << c.key;
    }
}

TEST(hash_table, find_on_a_fresh_table_creates_no_buckets)
{
    hash_map_t<int> table;
    EXPECT_EQ(table.find("a", 1), nullptr);
    EXPECT_EQ(table.find_value("a", 1), nullptr);
    // No bucket size is chosen yet, so find has to return before taking a hash modulo the bucket
    // count, which would divide by zero.
    EXPECT_EQ(table.bucket_size_index(), -1);
    EXPECT_EQ(table.bucket_count(), 0u);
    table.set("a", 1, 1);
    EXPECT_EQ(table.bucket_count(), 17u);
}

TEST(hash_table, every_key_survives_the_prime_sizes)
{
    hash_map_t<int> table;
    std::vector<int> sizes_seen;
    for (int i = 0; i < 20000; ++i) {
        std::string key = key_of(i);
        ASSERT_NE(table.set(key.data(), uint32_t(key.size()), i), nullptr);
        if (sizes_seen.empty() || sizes_seen.back() != int(table.bucket_count()))
            sizes_seen.push_back(int(table.bucket_count()));
    }
    // The sizes seen have to match bucket_sizes from its first entry without a gap, so a rehash
    // moves up one size at a time.
    EXPECT_GE(sizes_seen.size(), 5u);
    for (size_t i = 0; i < sizes_seen.size(); ++i)
        EXPECT_EQ(uint32_t(sizes_seen[i]), hash_table_t::bucket_sizes[i]);
    EXPECT_EQ(table.count(), 20000u);
    EXPECT_EQ(table.values().count(), 20000u);
    for (int i = 0; i < 20000; ++i) {
        std::string key = key_of(i);
        int* v = table.find_value(key.data(), uint32_t(key.size()));
        ASSERT_NE(v, nullptr) << key;
        EXPECT_EQ(*v, i);
    }
    expect_chains_consecutive(table);
    // One number past the last key inserted, so it looks like the others but has to be missing.
    EXPECT_EQ(table.find("key_20000", 9), nullptr);
}

TEST(hash_table, fifth_key_in_one_chain_rehashes_to_31)
{
    std::vector<std::string> keys;
    // Collects five keys whose hash leaves 3 modulo 17, so they share one bucket at the first
    // size. Four of them fit in the chain; the fifth makes the table step up to 31, where each key
    // has to be found under its new remainder.
    for (int i = 0; keys.size() < 5; ++i) {
        std::string key = key_of(i);
        if (hash_table_t::hash(key.data(), uint32_t(key.size())) % 17 == 3)
            keys.push_back(key);
    }
    hash_map_t<int> table;
    for (int i = 0; i < 4; ++i)
        table.set(keys[i].data(), uint32_t(keys[i].size()), i);
    EXPECT_EQ(table.bucket_count(), 17u);
    table.set(keys[4].data(), uint32_t(keys[4].size()), 4);
    EXPECT_EQ(table.bucket_count(), 31u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(*table.find_value(keys[i].data(), uint32_t(keys[i].size())), i);
    expect_chains_consecutive(table);
}

TEST(hash_table, largest_size_lets_chains_grow)
{
    hash_table_t table;
    // rehash works on an empty table and returns false once no larger size is left, so the loop
    // ends at the last index.
    while (table.rehash()) {
    }
    EXPECT_EQ(table.bucket_count(), 65537u);
    EXPECT_EQ(table.bucket_size_index(), 12);
    // Three-byte keys 4a + 2b + c all hashing to 2.
    const signed char keys[][3] = {{0, 1, 0}, {0, 0, 2}, {1, 0, -2}, {1, -1, 0}, {0, 2, -2}, {2, -3, 0}};
    // For {2, -3, 0} the sum is 8 - 6 + 0 = 2. Six keys in one chain are more than the four
    // allowed at 17 buckets, but with no larger size left the insertion has to succeed anyway.
    for (const auto& key : keys)
        ASSERT_NE(table.insert_key(key, 3), nullptr);
    EXPECT_EQ(table.bucket_count(), 65537u);
    for (const auto& key : keys) {
        // All six keys agree in hash and length, so only a comparison of their bytes can tell them
        // apart.
        auto* e = table.find(key, 3);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(std::memcmp(hash_table_t::key_data(e), key, 3), 0);
    }
    expect_chains_consecutive(table);
}

TEST(hash_table, colliding_keys_are_told_apart)
{
    const char one_zero[] = {1, 0};
    const char zero_two[] = {0, 2};
    const char one_zero_zero[] = {1, 0, 0};
    // Both keys hash to 2, as 2 * 1 + 0 and as 2 * 0 + 2. They contain zero bytes, so the table
    // has to go by the given length and not stop at a terminator. {1, 0, 0} hashes to 4 and {1}
    // alone to 1.
    ASSERT_EQ(hash_table_t::hash(one_zero, 2), hash_table_t::hash(zero_two, 2));
    hash_map_t<std::string> table;
    table.set(one_zero, 2, "first");
    table.set(zero_two, 2, "second");
    EXPECT_EQ(*table.find_value(one_zero, 2), "first");
    EXPECT_EQ(*table.find_value(zero_two, 2), "second");
    EXPECT_EQ(table.find(one_zero_zero, 3), nullptr);
    EXPECT_EQ(table.find(one_zero, 1), nullptr);

    // The later key heads the shared chain; removing it keeps the other.
    auto* head = table.bucket_head(table.find(zero_two, 2)->value.bucket);
    ASSERT_EQ(head, table.find(zero_two, 2));
    table.remove_entry(head);
    EXPECT_EQ(table.count(), 1u);
    EXPECT_EQ(table.find(zero_two, 2), nullptr);
    EXPECT_EQ(*table.find_value(one_zero, 2), "first");
    expect_chains_consecutive(table);
}

TEST(hash_table, values_set_replaced_and_removed)
{
    hash_map_t<std::string> table;
    table.set("alpha", 5, "a");
    table.set("beta", 4, "b");
    // Setting a key that is present replaces its value and adds neither an entry nor a value node,
    // so both counts stay at 2.
    table.set("alpha", 5, "A");
    EXPECT_EQ(table.count(), 2u);
    EXPECT_EQ(table.values().count(), 2u);
    EXPECT_EQ(*table.find_value("alpha", 5), "A");

    // A missing key gets a default-constructed value that the caller fills through the pointer.
    // Asking again has to return the same address, and the newest value node sits at the tail of
    // the list.
    std::string* gamma = table.get_or_insert("gamma", 5);
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(*gamma, "");
    *gamma = "g";
    EXPECT_EQ(table.get_or_insert("gamma", 5), gamma);
    EXPECT_EQ(table.values().tail()->value, "g");

    // Of two entries with the same value, the first in entry-list order goes
    // (not necessarily the first inserted: a chain grows at its front).
    table.set("delta", 5, "b");
    // Finds out which key comes first in the entry list instead of assuming it, since that depends
    // on the buckets. The cast is needed because the entry stores its value node without the value
    // type.
    std::string first_holder;
    for (auto* e = table.entries().head(); e && first_holder.empty(); e = e->next)
        if (static_cast<hash_map_t<std::string>::value_node_t*>(e->value.value_node)->value == "b")
            first_holder.assign(hash_table_t::key_data(e), e->value.length);
    std::string second_holder = first_holder == "beta" ? "delta" : "beta";
    EXPECT_TRUE(table.remove_value("b"));
    EXPECT_EQ(table.find(first_holder.data(), uint32_t(first_holder.size())), nullptr);
    EXPECT_NE(table.find(second_holder.data(), uint32_t(second_holder.size())), nullptr);
    EXPECT_FALSE(table.remove_value("zzz"));
    EXPECT_EQ(table.values().count(), 3u);

    // The 17 buckets survive clear, but their heads have to be reset, or find would follow one to
    // an entry that is gone.
    table.clear();
    EXPECT_EQ(table.count(), 0u);
    EXPECT_EQ(table.values().count(), 0u);
    EXPECT_EQ(table.find("alpha", 5), nullptr);
    EXPECT_EQ(table.bucket_count(), 17u);
    table.set("alpha", 5, "again");
    EXPECT_EQ(*table.find_value("alpha", 5), "again");
}

// A caller that wants unique keys has to call find first. The newer duplicate goes to the front of
// its chain and hides the older one from find.
TEST(hash_table, insert_key_does_not_look_first)
{
    hash_table_t table;
    auto* first = table.insert_key("dup", 3);
    auto* second = table.insert_key("dup", 3);
    EXPECT_NE(first, second);
    EXPECT_EQ(table.count(), 2u);
    EXPECT_EQ(table.find("dup", 3), second);
    // A key of length zero is an ordinary key with hash 0.
    EXPECT_NE(table.insert_key("", 0), nullptr);
    EXPECT_NE(table.find("", 0), nullptr);
}

// find returns an index into the map, or -1 for a missing key. Keys of type const char* are
// compared as text, other pointers as addresses.
TEST(map, linear_lookup_by_value_or_text)
{
    map_t<const char*, int> names;
    std::string a = "wheel", b = "engine";
    names.set(a.c_str(), 1);
    names.set(b.c_str(), 2);
    // The same text in another buffer, so a comparison of addresses would miss it.
    std::string again = "wheel";
    EXPECT_EQ(names.find(again.c_str()), 0);
    EXPECT_EQ(names.find("engine"), 1);
    EXPECT_EQ(names.find("cabin"), -1);
    names.set(again.c_str(), 5);
    EXPECT_EQ(names.count(), 2u);
    EXPECT_EQ(*names.value("wheel"), 5);

    // x and y hold equal values, so finding nothing for &y shows that the pointed-to values are
    // not compared.
    int x = 0, y = 0;
    map_t<const int*, const char*> pointers;
    pointers.set(&x, "x");
    EXPECT_EQ(pointers.find(&y), -1);
    EXPECT_EQ(pointers.find(&x), 0);
    EXPECT_STREQ(pointers.values()[0], "x");
}

}  // namespace
}  // namespace zarel
