/*
 * Exercises a doubly linked list whose nodes come from a chunked pool, the pool's own sizing, and
 * both of them together with a hash table under several threads. The single-threaded tests give
 * the list a local pool, so chunk_count() reflects that test's nodes alone. Two helpers read a
 * list back, one by values and one by walking the links. In the threaded tests each thread writes
 * its own slot of a shared vector, which the main thread reads after the joins.
 */
#include "zlcore/collections/hash/hash_map.h"
#include "zlcore/collections/node_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <atomic>
#include <thread>
#include <vector>

namespace zarel {
namespace {

template <typename T>
std::vector<T> items(const node_list_t<T>& list)
{
    std::vector<T> out;
    list.for_each([&](const T& v) { out.push_back(v); });
    return out;
}

// Follows next from the head and checks each prev against the node just visited. An empty list
// must pass too: prev stays null, so the tail must be null and the count 0.
template <typename T>
void expect_consistent(const node_list_t<T>& list)
{
    uint32_t n = 0;
    typename node_list_t<T>::node_t* prev = nullptr;
    for (auto* node = list.head(); node; node = node->next, ++n) {
        EXPECT_EQ(node->prev, prev);
        prev = node;
    }
    EXPECT_EQ(prev, list.tail());
    EXPECT_EQ(n, list.count());
}

TEST(node_list, placement_operations)
{
    node_pool_t pool(sizeof(list_node_t<int>), 4);
    node_list_t<int> list(&pool);
    auto* three = list.push_back(3);
    list.push_front(1);
    list.insert_before(three, 2);
    // A null position means the end of the list for insert_before and the front for insert_after,
    // so 5 lands last and, two lines on, 0 lands first.
    list.insert_before(nullptr, 5);
    list.insert_after(three, 4);
    list.insert_after(nullptr, 0);
    EXPECT_EQ(items(list), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    expect_consistent(list);

    // unlink takes the node out but does not give it back to the pool, so the same pointer can be
    // linked in again below.
    list.unlink(three);
    EXPECT_EQ(list.count(), 5u);
    list.link_before(three, nullptr);
    EXPECT_EQ(items(list), (std::vector<int>{0, 1, 2, 4, 5, 3}));
    list.unlink(three);
    list.link_after(three, nullptr);
    EXPECT_EQ(items(list), (std::vector<int>{3, 0, 1, 2, 4, 5}));
    list.unlink(three);
    // 3 goes after the head 0, giving 0, 3, 1, 2, 4, 5; unlinking the tail then drops 5.
    list.link_after(three, list.head());
    list.unlink(list.tail());
    EXPECT_EQ(items(list), (std::vector<int>{0, 3, 1, 2, 4}));
    expect_consistent(list);

    EXPECT_EQ(list.erase(list.head()), 0);
    EXPECT_EQ(list.count(), 4u);
    list.list_clear();
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.head(), nullptr);
    EXPECT_EQ(list.tail(), nullptr);
    // 6 nodes were out at once (one is still unlinked above, leaked to the
    // pool's chunks), so two chunks of four.
    EXPECT_EQ(pool.chunk_count(), 2u);
}

// The sort hands over pointers to array slots that hold node pointers, hence the double
// indirection. Comparing instead of subtracting keeps extreme ints from overflowing.
int compare_ints(const void* a, const void* b)
{
    int x = (*static_cast<list_node_t<int>* const*>(a))->value;
    int y = (*static_cast<list_node_t<int>* const*>(b))->value;
    return x < y ? -1 : x > y ? 1 : 0;
}

// 200000 draws from 100000 possible values must contain duplicates. The node addresses noted
// before the sort must follow in the same order after it, so a node pointer held across list_sort
// stays at its position but may show another value.
TEST(node_list, sort_of_a_long_list_moves_values_not_nodes)
{
    node_pool_t pool(sizeof(list_node_t<int>), 256);
    node_list_t<int> list(&pool);
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i)
        list.push_back(int(random() % 100000));
    std::vector<list_node_t<int>*> nodes;
    for (auto* n = list.head(); n; n = n->next)
        nodes.push_back(n);

    list.list_sort(compare_ints);

    std::vector<int> values = items(list);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    size_t i = 0;
    for (auto* n = list.head(); n; n = n->next)
        ASSERT_EQ(n, nodes[i++]);
    EXPECT_EQ(i, nodes.size());
}

TEST(node_list, cleared_nodes_return_to_the_pool)
{
    node_pool_t pool(sizeof(list_node_t<std::string>), 8);
    node_list_t<std::string> list(&pool);
    for (int round = 0; round < 3; ++round) {
        // 20 nodes at 8 to a chunk take 3 chunks, or 24 slots; later rounds must reuse them.
        for (int i = 0; i < 20; ++i)
            list.push_back(std::string(32, char('a' + i)));
        EXPECT_EQ(pool.chunk_count(), 3u) << round;
        list.list_clear();
        EXPECT_EQ(list.count(), 0u);
    }
    // 24 nodes fill the three chunks exactly, so a single node not returned would force a fourth.
    node_list_t<std::string> other(&pool);
    for (int i = 0; i < 24; ++i)
        other.push_back("x");
    EXPECT_EQ(pool.chunk_count(), 3u);
}

TEST(node_pool, setup_widens_only_before_the_first_chunk)
{
    node_pool_t pool;
    pool.setup(24, 4);
    // The smaller node size changes nothing, and the count of 8 is not taken either; a larger size
    // is accepted below.
    pool.setup(16, 8);
    EXPECT_EQ(pool.node_size(), 24u);
    EXPECT_EQ(pool.nodes_per_chunk(), 4u);
    pool.setup(40, 8);
    EXPECT_EQ(pool.node_size(), 40u);
    // The allocation creates the first chunk, which fixes the node size even though the node is
    // handed back at once.
    pool.free(pool.alloc());
    pool.setup(64, 8);
    EXPECT_EQ(pool.node_size(), 40u);
}

// The first users of a pool that no one has set up may come on several
// threads at once: each takes nodes of its size and none sees the pool half
// set up (ThreadSanitizer watches this one).
TEST(node_pool_threads, first_use_on_several_threads)
{
    // A pool has only one first use, so every round needs a new one.
    for (int round = 0; round < 20; ++round) {
        node_pool_t pool;
        std::atomic<int> ready{0};
        std::vector<std::thread> users;
        std::vector<uint32_t> counts(4, 0);
        for (int t = 0; t < 4; ++t) {
            users.emplace_back([&, t] {
                ready.fetch_add(1);
                // Spins until all four threads run, so that their first allocations fall close
                // together.
                while (ready.load() < 4) {
                }
                node_list_t<int> list(&pool);
                for (int i = 0; i < 100; ++i)
                    list.push_back(i);
                counts[t] = list.count();
            });
        }
        for (auto& user : users)
            user.join();
        for (uint32_t count : counts)
            EXPECT_EQ(count, 100u);
        EXPECT_EQ(pool.node_size(), sizeof(list_node_t<int>));
    }
}

// Lists and hash tables on several threads share the global pools; each
// thread owns its own containers.
TEST(node_pool_threads, shared_pools_serve_several_threads)
{
    constexpr int threads = 6;
    constexpr int rounds = 3000;
    std::vector<std::thread> workers;
    // One int per thread, so the threads write to separate elements without a lock.
    std::vector<int> failures(threads, 0);
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, &failures] {
            node_list_t<int> list;
            hash_map_t<int> table;
            std::vector<bool> present(rounds, false);
            char key[32];
            for (int i = 0; i < rounds; ++i) {
                list.push_back(i);
                int n = std::snprintf(key, sizeof key, "t%d_%d", t, i);
                table.set(key, uint32_t(n), i);
                present[i] = true;
                // i / 2 runs through 0, 1, 3, 4, 6, 7 and so on without repeats, up to 1498. Keys
                // such as 2, 5 and 8, and all from 1499 up, must survive.
                if (i % 3 == 0) {
                    list.erase(list.head());
                    if (table.remove_value(i / 2) != present[i / 2])
                        ++failures[t];
                    present[i / 2] = false;
                }
            }
            for (int i = 0; i < rounds; ++i) {
                int n = std::snprintf(key, sizeof key, "t%d_%d", t, i);
                int* v = table.find_value(key, uint32_t(n));
                if ((v != nullptr) != present[i] || (v && *v != i))
                    ++failures[t];
            }
            // Of 3000 values, (3000 + 2) / 3 = 1000 were erased from the front, leaving 2000 with
            // 1000 at the head.
            if (list.count() != uint32_t(rounds - (rounds + 2) / 3) || list.head()->value != (rounds + 2) / 3)
                ++failures[t];
        });
    }
    for (auto& w : workers)
        w.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(failures[t], 0) << t;
}

}  // namespace
}  // namespace zarel
