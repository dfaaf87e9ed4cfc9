#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_test_support.h"
#include "support/temp_folder.h"
#include "system/resource_item.h"

namespace zarel {
namespace {

using test::small_server_fixture;

TEST(item_name_hash, folds_signed_bytes)
{
    EXPECT_EQ(item_name_hash(""), 0u);
    EXPECT_EQ(item_name_hash("a"), 97u);
    EXPECT_EQ(item_name_hash("ab"), 97u * 29u + 98u);
    // Bytes above 127 count as negative.
    EXPECT_EQ(item_name_hash("\xFF"), 0xFFFFFFFFu + (0xFFFFFFFFu >> 16));
}

// The index hash reads a name's tail in fixed-size loads: every byte of a
// name of any length must count, and no byte after it.
TEST(item_index_hash, every_byte_of_the_name_counts_and_none_after_it)
{
    for (size_t length = 0; length <= 20; ++length) {
        char text[32];
        for (size_t i = 0; i < sizeof text; ++i)
            text[i] = char('a' + i);
        const uint64_t hash = item_index_hash(text, length, 7);
        for (size_t i = length; i < sizeof text; ++i)
            text[i] = '#';
        EXPECT_EQ(item_index_hash(text, length, 7), hash) << "a byte after a name of " << length;
        for (size_t i = 0; i < length; ++i) {
            const char kept = text[i];
            text[i] = '_';
            EXPECT_NE(item_index_hash(text, length, 7), hash) << "byte " << i << " of " << length;
            text[i] = kept;
        }
    }
}

using item_test = small_server_fixture;

TEST_F(item_test, names_find_one_shared_item_private_and_anonymous_items_are_new)
{
    c_item_t* a = get("/a_32.sz");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(get("/a_32.sz"), a);
    EXPECT_EQ(mm().find_item("/a_32.sz"), a);
    EXPECT_EQ(a->reference_count(), 0u);
    EXPECT_FALSE(a->has_flag(item_memory_valid));
    EXPECT_EQ(a->unit->item, a);

    c_item_t* p1 = get("/a_32.sz", 1, item_private);
    c_item_t* p2 = get("/a_32.sz", 1, item_private);
    EXPECT_NE(p1, a);
    EXPECT_NE(p1, p2);
    EXPECT_EQ(mm().find_item("/a_32.sz"), a);

    c_item_t* anonymous = get("", 4);
    ASSERT_NE(anonymous, nullptr);
    EXPECT_STREQ(anonymous->name().c_str(), "anonymous");
    EXPECT_TRUE(anonymous->has_flag(item_private | item_immediate_destroy));
    EXPECT_EQ(anonymous->reference_count(), 1u);

    auto bucket_of = [&](c_item_t* item) {
        for (uint32_t b = 0; b < item_bucket_count; ++b)
            for (c_item_t* i = mm().bucket(b).first(); i; i = elist_t<c_item_t, item_bucket_links>::next_of(i))
                if (i == item)
                    return int(b);
        return -1;
    };
    EXPECT_EQ(bucket_of(a), int(item_name_hash("/a_32.sz") % 101));
    EXPECT_EQ(bucket_of(p1), int(item_private_bucket));
    EXPECT_EQ(bucket_of(p2), int(item_private_bucket));
    EXPECT_EQ(bucket_of(anonymous), int(item_anonymous_bucket));

    // An anonymous item goes with its last reference.
    const uint32_t before = mm().item_count();
    anonymous->release_reference();
    EXPECT_EQ(mm().item_count(), before - 1);
}

// Loaders are asked from the last registered: the suffix decides, letter
// case counts, and a later loader of the same extension wins.
TEST_F(item_test, the_last_registered_loader_that_accepts_the_name_gives_the_class)
{
    extension_loader_t png(".png", &test::other_u::descriptor);
    extension_loader_t tobj(".tobj", &test::other_u::descriptor);
    extension_loader_t later_sz(".sz", &test::other_u::descriptor);
    ASSERT_TRUE(mm().register_loader(&png));
    ASSERT_TRUE(mm().register_loader(&tobj));
    struct {
        const char* name;
        const unit_descriptor_t* expected;
    } const before_later[] = {
        {"/x.png", &test::other_u::descriptor},  {"/a.txt", &plain_u::descriptor},
        {"/x.tga.tobj", &test::other_u::descriptor}, {"/X.PNG", &plain_u::descriptor},
        {"/d.png/file", &plain_u::descriptor},   {"/n_8.sz", &test::sized_u::descriptor},
        {"png", &plain_u::descriptor},
    };
    for (const auto& c : before_later)
        EXPECT_EQ(mm().guess_class(c.name), c.expected) << c.name;
    ASSERT_TRUE(mm().register_loader(&later_sz));
    EXPECT_EQ(mm().guess_class("/n_8.sz"), &test::other_u::descriptor);
    mm().unregister_loader(&later_sz);
    EXPECT_EQ(mm().guess_class("/n_8.sz"), &test::sized_u::descriptor);

    c_item_t* item = get("/pic.png");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->unit->get_descriptor(), &test::other_u::descriptor);
    mm().unregister_loader(&png);
    mm().unregister_loader(&tobj);
}

TEST_F(item_test, loader_registration_faults_leave_the_list_unchanged)
{
    std::vector<std::unique_ptr<extension_loader_t>> loaders;
    // The fall-back and the fixture's loader are there already (the image
    // loaders come with the render core, which this test does not start).
    for (uint32_t i = 2; i < max_resource_loaders; ++i) {
        loaders.push_back(std::make_unique<extension_loader_t>(".x", &test::other_u::descriptor));
        ASSERT_TRUE(mm().register_loader(loaders.back().get()));
    }
    extension_loader_t extra(".y", &test::other_u::descriptor);
    {
        test::recording_handler_t log;
        EXPECT_FALSE(mm().register_loader(&extra));
        EXPECT_TRUE(log.has("[mem] Tried to register too many resource loaders at once (already 64 of them).", 3));
        EXPECT_FALSE(mm().register_loader(loaders[0].get()));
        EXPECT_TRUE(log.has("[mem] Attemp to register a resource loader for second time.", 3));
        mm().unregister_loader(&extra);
        EXPECT_TRUE(log.has("[mem] Attempt to unregister a resource loader for second time.", 3));
        extra.registered = 1;
        mm().unregister_loader(&extra);
        EXPECT_TRUE(log.has("[mem] Attempt to unregister an unknown resource loader.", 3));
        extra.registered = 0;
    }
    for (auto& loader : loaders)
        mm().unregister_loader(loader.get());
}

TEST_F(item_test, creation_failures_leave_no_item)
{
    const uint32_t before = mm().item_count();
    test::recording_handler_t log;
    resource_request_t request;
    request.name = "/abstract";
    request.expected_class = &resource_unit_u::descriptor;
    EXPECT_EQ(mm().get_resource(request), nullptr);
    EXPECT_TRUE(log.has("[mem] The resource '/abstract' unit-creation failed.", 3));
    // Not a resource class at all.
    request.expected_class = &unit_t::descriptor;
    EXPECT_EQ(mm().get_resource(request), nullptr);
    EXPECT_EQ(mm().item_count(), before);
}

// Callers cast the unit to the class they asked for: an item of another
// class is reported and never handed out, in any mode, and keeps its count.
TEST_F(item_test, an_item_of_another_class_is_not_handed_out)
{
    c_item_t* loaded = get("/taken_16.sz", 7);
    ASSERT_NE(loaded, nullptr);
    test::recording_handler_t log;
    for (uint32_t mode : {1u, 2u, 3u, 5u, 7u}) {
        resource_request_t request;
        request.mode = mode;
        request.name = "/taken_16.sz";
        request.expected_class = &test::other_u::descriptor;
        EXPECT_EQ(mm().get_resource(request), nullptr) << mode;
        EXPECT_EQ(loaded->reference_count(), 1u) << mode;
        request.expected_class = &test::sized_u::descriptor;
        EXPECT_EQ(mm().get_resource(request), loaded) << mode;
        if (mode >= 4)
            loaded->release_reference();
    }
    EXPECT_TRUE(log.has_prefix("[mem] The resource '/taken_16.sz' type '"));
    loaded->release_reference();
}

TEST_F(item_test, loading_modes)
{
    // Mode 3: a failed load gives null and leaves nothing.
    EXPECT_EQ(get("/broken.sz", 3), nullptr);
    EXPECT_EQ(mm().find_item("/broken.sz"), nullptr);
    // Mode 2 tolerates it with a warning.
    {
        test::recording_handler_t log;
        c_item_t* broken = get("/broken.sz", 2);
        ASSERT_NE(broken, nullptr);
        EXPECT_TRUE(log.has("[mem] Caching of the resource '/broken.sz' failed.", 1));
        EXPECT_EQ(broken->reference_count(), 0u);
    }
    c_item_t* loaded = get("/good_100.sz", 7);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->reference_count(), 1u);
    EXPECT_TRUE(loaded->has_flag(item_memory_valid | item_in_lru));
    EXPECT_EQ(loaded->data_size, 100u);
    EXPECT_TRUE(test::holds_pattern("/good_100.sz", loaded->data, 100));
    // Loaded once: a second request finds the data.
    EXPECT_EQ(get("/good_100.sz", 3), loaded);
    EXPECT_EQ(test::sized_u::loads, 3);
    loaded->release_reference();
}

// The pair holds a reference and a lock: the data stays put and the item
// stays in the cache until the pair is released.
TEST_F(item_test, item_data_references_lock_and_release_in_pairs)
{
    c_item_t* item = get("/pair_48.sz");
    item_data_ref_t first = buffer_ref_init(item);
    ASSERT_NE(first.data, nullptr);
    EXPECT_TRUE(test::holds_pattern("/pair_48.sz", first.data, 48));
    item_data_ref_t second = buffer_ref_lock(first);
    EXPECT_EQ(second.data, first.data);
    EXPECT_EQ(item->reference_count(), 2u);
    EXPECT_EQ(item->fix_count, 2);
    buffer_ref_release(second);
    buffer_ref_release(first);
    EXPECT_EQ(first.item, nullptr);
    EXPECT_EQ(item->reference_count(), 0u);
    EXPECT_EQ(item->fix_count, 0);

    // A file that cannot be read gives a pair without data that still releases cleanly.
    item_data_ref_t broken = buffer_ref_init(get("/broken.sz"));
    EXPECT_EQ(broken.data, nullptr);
    buffer_ref_release(broken);
    EXPECT_EQ(buffer_ref_init(nullptr).item, nullptr);
}

TEST_F(item_test, attach_hooks_see_every_bind_and_unbind)
{
    static int bound = 0;
    resource_attach_hooks().attached = [](c_item_t*) { ++bound; };
    resource_attach_hooks().detached = [](c_item_t*) { --bound; };
    bound = 0;
    get("/one_16.sz");
    get("/two_16.sz");
    EXPECT_EQ(bound, 2);
    mm().flush(nullptr);
    EXPECT_EQ(bound, 0);
    resource_attach_hooks() = resource_attach_hooks_t();
}

// An item is purged only once nobody references it; its cached data keeps it
// alive past its last reference.
TEST_F(item_test, flush_purges_only_unreferenced_items)
{
    c_item_t* held = take("/held_64.sz");
    c_item_t* cached = take("/cached_64.sz");
    cached->release_reference();
    ASSERT_EQ(mm().find_item("/cached_64.sz"), cached);
    EXPECT_TRUE(cached->has_flag(item_memory_valid));

    EXPECT_EQ(mm().flush(&test::other_u::descriptor), 0u);
    EXPECT_EQ(mm().flush(nullptr), 1u);
    EXPECT_EQ(mm().find_item("/cached_64.sz"), nullptr);
    EXPECT_EQ(mm().find_item("/held_64.sz"), held);

    held->release_reference();
    EXPECT_EQ(mm().flush(&test::sized_u::descriptor), 1u);
    EXPECT_EQ(mm().item_count(), 0u);
}

// The name index through growth and removals: removing an item moves the
// items after it in their probe runs, and every other name must still be
// found, none of the removed ones.
TEST_F(item_test, the_name_index_finds_every_name_through_growth_and_removals)
{
    std::vector<std::string> names;
    std::vector<c_item_t*> items;
    for (int i = 0; i < 1500; ++i) {
        names.push_back("/index/" + std::string(size_t(i % 23), 'x') + std::to_string(i) + "_16.sz");
        items.push_back(get(names.back(), 5));
        ASSERT_NE(items.back(), nullptr);
    }
    // An item without data goes with its last reference.
    for (size_t i = 0; i < items.size(); i += 3)
        items[i]->release_reference();
    mm().flush(nullptr);
    EXPECT_EQ(mm().item_count(), 1000u);
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(mm().find_item(names[i].c_str()), i % 3 ? items[i] : nullptr) << names[i];
    // A name's prefix or a longer name is another name.
    EXPECT_EQ(mm().find_item(names[1].substr(0, names[1].size() - 1).c_str()), nullptr);
    EXPECT_EQ(mm().find_item((names[1] + "0").c_str()), nullptr);
    for (size_t i = 0; i < items.size(); ++i)
        if (i % 3)
            items[i]->release_reference();
    mm().flush(nullptr);
    EXPECT_EQ(mm().find_item(names[1].c_str()), nullptr);
    EXPECT_EQ(mm().item_count(), 0u);
}

// Eviction goes strictly from the least recently used item; use moves an
// item to the recent end, pins keep it out.
TEST_F(item_test, the_lru_orders_by_last_use_and_eviction_takes_the_oldest)
{
    for (const char* name : {"/a_1000.sz", "/b_1000.sz", "/c_1000.sz", "/d_1000.sz"})
        ASSERT_NE(get(name, 2), nullptr);
    auto order = [&] {
        std::string names;
        for (c_item_t* i = mm().lru().first(); i; i = elist_t<c_item_t, item_lru_links>::next_of(i))
            names += i->name().c_str()[1];
        return names;
    };
    EXPECT_EQ(order(), "abcd");
    get("/a_1000.sz", 2);
    EXPECT_EQ(order(), "bcda");
    // Pinning and taking a reference are uses too.
    c_item_t* c = mm().find_item("/c_1000.sz");
    ASSERT_NE(c->lock_data(), nullptr);
    EXPECT_EQ(order(), "bdac");
    c_item_t* d = take("/d_1000.sz");
    EXPECT_EQ(order(), "bacd");
    // The most recent item used again stays where it is.
    get("/d_1000.sz", 2);
    EXPECT_EQ(order(), "bacd");

    ASSERT_TRUE(mm().evict_one());
    EXPECT_EQ(mm().find_item("/b_1000.sz"), nullptr);
    EXPECT_EQ(order(), "acd");
    ASSERT_TRUE(mm().evict_one());
    EXPECT_EQ(order(), "cd");
    // The pinned c leaves the LRU; d, referenced, only loses its data.
    ASSERT_TRUE(mm().evict_one());
    EXPECT_EQ(order(), "");
    EXPECT_TRUE(c->has_flag(item_memory_valid));
    EXPECT_FALSE(d->has_flag(item_memory_valid));
    EXPECT_EQ(mm().find_item("/d_1000.sz"), d);
    EXPECT_FALSE(mm().evict_one());

    // Unpinned by everybody, c comes back as the most recent item.
    get("/e_1000.sz", 2);
    c->unlock_data();
    EXPECT_EQ(order(), "ec");
    d->release_reference();
    EXPECT_EQ(mm().find_item("/d_1000.sz"), nullptr);
}

// A pool too small for everything: the oldest cached items go first, pinned
// and referenced data stay, and what survives is intact.
TEST_F(item_test, allocation_evicts_under_a_small_pool)
{
    c_item_t* pinned = get("/pinned_8000.sz", 2);
    ASSERT_NE(pinned->lock_data(), nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back("/r" + std::to_string(i) + "_4000.sz");
        ASSERT_NE(get(names.back(), 2), nullptr);
    }
    // 64 KiB hold about fourteen of these: the first ones were evicted.
    EXPECT_EQ(mm().find_item(names[0].c_str()), nullptr);
    EXPECT_NE(mm().find_item(names.back().c_str()), nullptr);
    for (const std::string& name : names) {
        c_item_t* item = mm().find_item(name.c_str());
        if (!item)
            continue;
        EXPECT_TRUE(test::holds_pattern(name, item->data, 4000)) << name;
    }
    EXPECT_TRUE(test::holds_pattern("/pinned_8000.sz", pinned->data, 8000));
    // Survivors are the most recent ones, without a gap.
    size_t first_alive = 0;
    while (!mm().find_item(names[first_alive].c_str()))
        ++first_alive;
    for (size_t i = first_alive; i < names.size(); ++i)
        EXPECT_NE(mm().find_item(names[i].c_str()), nullptr) << names[i];
    pinned->unlock_data();
    test::recording_handler_t log;
    EXPECT_TRUE(mm().check_integrity());
}

TEST_F(item_test, compaction_announces_moves_to_the_units)
{
    std::vector<c_item_t*> items;
    for (int i = 0; i < 6; ++i)
        items.push_back(take("/m" + std::to_string(i) + "_512.sz"));
    items[1]->release_reference();
    items[3]->release_reference();
    mm().flush(nullptr);
    items[4]->lock_data();
    mm().defragment(defragment_all);
    // Items 2 and 5 slid down; 4 is pinned.
    EXPECT_EQ(test::sized_u::moves.size(), 2u);
    for (int i : {0, 2, 4, 5})
        EXPECT_TRUE(test::holds_pattern(items[size_t(i)]->name().c_str(), items[size_t(i)]->data, 512));
    items[4]->unlock_data();
    for (int i : {0, 2, 4, 5})
        items[size_t(i)]->release_reference();
}

TEST_F(item_test, release_and_idle_sweeps)
{
    c_item_t* held = take("/held_64.sz");
    c_item_t* cached = take("/cached_64.sz");
    cached->release_reference();
    c_item_t* disallowed = get("/kept_64.sz", 6, item_lru_disallowed);
    EXPECT_FALSE(disallowed->has_flag(item_in_lru));

    // Referenced items lose their data too; unreferenced ones go with it.
    EXPECT_EQ(mm().release_memory_data(), 2u);
    EXPECT_FALSE(held->has_flag(item_memory_valid));
    EXPECT_EQ(mm().find_item("/cached_64.sz"), nullptr);
    EXPECT_TRUE(disallowed->has_flag(item_memory_valid));

    c_item_t* idle = get("/idle_64.sz", 1);
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(mm().destroy_idle_items(), 1u);
    EXPECT_EQ(mm().find_item("/idle_64.sz"), nullptr);
    held->release_reference();
    disallowed->release_reference();
}

TEST_F(item_test, aliases_hold_their_target)
{
    c_item_t* target = get("/target_16.sz", 1);
    c_item_t* alias = take("/alias_16.sz");
    alias->set_alias(target);
    EXPECT_EQ(target->reference_count(), 1u);
    EXPECT_EQ(alias->resolve_alias(), target);
    EXPECT_EQ(alias->reload(), reload_alias);
    alias->set_alias(alias);
    EXPECT_EQ(alias->resolve_alias(), alias);
    // The target had no data: its last reference destroyed it.
    EXPECT_EQ(mm().find_item("/target_16.sz"), nullptr);
    EXPECT_EQ(alias->reload(), reload_unsupported);
    alias->release_reference();
}

// The hardware side goes through the current render context; the sweep that
// frees all hardware data reaches every item that has some.
TEST_F(item_test, hardware_objects_come_and_go_through_the_render_context)
{
    test::fake_context_t context;
    set_current_render_context(&context);
    c_item_t* item = take("/hw_64.sz");
    item->unit->hw_load();
    EXPECT_TRUE(item->has_flag(item_hw_valid));
    EXPECT_EQ(item->hw_handle, item);
    EXPECT_EQ(mm().free_all_hw_data(), 1u);
    EXPECT_FALSE(item->has_flag(item_hw_valid));
    EXPECT_EQ(context.frees, 1);

    // A hardware-valid item loses its hardware object when destroyed.
    item->unit->hw_load();
    item->release_reference();
    EXPECT_EQ(mm().flush(nullptr), 1u);
    EXPECT_EQ(context.frees, 2);
    set_current_render_context(nullptr);
}

TEST_F(item_test, dumps_list_items_with_their_flags)
{
    c_item_t* item = take("/dir/" + std::string(60, 'n') + "_48.sz");
    get("/plain.txt", 1);
    test::recording_handler_t log;
    uint32_t count = 0;
    size_t total = 0;
    mm().dump(1, count, total);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(total, 48u);
    EXPECT_TRUE(log.has("2 entries, 48 bytes occupied", 0));
    bool long_name = false;
    for (const auto& m : log.messages)
        if (m.first.rfind("..." + std::string(41, 'n') + "_48.sz ", 0) == 0) {
            long_name = true;
            EXPECT_NE(m.first.find(" sized "), std::string::npos) << m.first;
            EXPECT_EQ(m.first.substr(m.first.size() - 10), "m   M sr  ") << m.first;
        }
    EXPECT_TRUE(long_name);
    mm().dump(2, count, total);
    EXPECT_TRUE(log.has("Memory LRU contains 1 entries, 48 bytes occupied", 0));
    mm().dump(7, count, total);
    EXPECT_TRUE(log.has("[mem] Unknown log_dump mode 7", 3));
    item->release_reference();
}

}  // namespace
}  // namespace zarel
