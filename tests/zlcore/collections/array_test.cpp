/*
 * Checks the growing, fixed-capacity and adapter arrays of zlcore, from growth arithmetic to the
 * messages of broken contracts. Arrays are mostly filled by make and read back by items, so
 * expectations compare whole contents. A refused growth is expected to return false or null and
 * change nothing, while a bad index, a bad position or a failed or_abort call has to end the
 * process. logged_t reports destructions through the global destroyed_log, which a test sets and
 * clears around its use. device_setup_t is marked uncopyable between two stretches of the
 * namespace, and the death and move tests after it depend on that mark.
 */
#include "zlcore/collections/adapter/array_adapter.h"
#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/collections/arrays/array_local.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zarel {
namespace {

// Takes the array_t base, so dynamic and local arrays both fit, and returns a vector because
// GoogleTest can compare and print it whole.
template <typename T>
std::vector<T> items(const array_t<T>& a)
{
    return std::vector<T>(a.begin(), a.end());
}

// Appends after the last element each time. On the empty array count() - 1 wraps to the largest
// uint32_t, which append_copy accepts as the place before the first element, so the first value
// needs no special case.
array_dyn_t<int> make(std::initializer_list<int> values)
{
    array_dyn_t<int> a;
    for (int v : values)
        a.append_copy(a.count() - 1, v);
    return a;
}

// A request above the capacity gives twice the request, and one at or below it changes nothing: 7
// gives 14, then 5 and 14 leave it alone, and 15 gives 30. The steps share one array, so their
// order matters.
TEST(array_dyn, capacity_grows_two_times_plus_two)
{
    struct step {
        uint32_t request;
        uint32_t capacity;
    };
    const step steps[] = {{1, 2}, {3, 6}, {7, 14}, {5, 14}, {14, 14}, {15, 30}, {0, 30}};
    array_dyn_t<int> a;
    EXPECT_EQ(a.capacity(), 0u);
    for (const step& s : steps) {
        EXPECT_TRUE(a.reserve(s.request)) << s.request;
        EXPECT_EQ(a.capacity(), s.capacity) << s.request;
    }
    // Growing by zero has to keep the same storage, so pointers held by a caller stay valid.
    const int* before = a.data();
    EXPECT_TRUE(a.grow_by(0));
    EXPECT_EQ(a.data(), before);

    // Appending to a full array asks for one slot more than it has, so a capacity of c becomes 2 *
    // (c + 1): 2, 6, 14, 30, 62. The 31st element forces the last step.
    array_dyn_t<int> appended;
    std::vector<uint32_t> seen;
    for (int i = 0; i < 31; ++i) {
        appended.append_copy(appended.count() - 1, i);
        if (seen.empty() || seen.back() != appended.capacity())
            seen.push_back(appended.capacity());
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{2, 6, 14, 30, 62}));
    appended.shrink_to_fit();
    EXPECT_EQ(appended.capacity(), 31u);
    EXPECT_EQ(appended[30], 30);
}

// Elements too large for any request of four thousand million of them.
struct huge_t {
    char bytes[4096];
};

// Three elements exist first, so that a refused request has a count, a capacity and a data pointer
// it could damage.
TEST(array_dyn, growth_failure_changes_nothing)
{
    array_dyn_t<huge_t> a;
    ASSERT_TRUE(a.set_count(3));
    huge_t* data = a.data();
    uint32_t capacity = a.capacity();
    EXPECT_FALSE(a.reserve(0xFFFFFFFFu));
    EXPECT_FALSE(a.grow_by(0xFFFFFFF0u));
    // The wrapped sum of 2 is below the present count of 3, so a capacity check made on it would
    // report success without growing.
    EXPECT_FALSE(a.grow_by(0xFFFFFFFFu));  // count + delta would wrap to 2
    EXPECT_FALSE(a.set_count(0xFFFFFFF0u));
    EXPECT_EQ(a.count(), 3u);
    EXPECT_EQ(a.capacity(), capacity);
    EXPECT_EQ(a.data(), data);
}

TEST(array_local, holds_n_and_refuses_more)
{
    array_local_t<int, 8> a;
    EXPECT_EQ(a.capacity(), 8u);
    EXPECT_TRUE(a.reserve(8));
    EXPECT_FALSE(a.reserve(9));
    for (int i = 0; i < 8; ++i)
        ASSERT_NE(a.append_copy(a.count() - 1, i), nullptr) << i;
    EXPECT_EQ(a.append_copy(a.count() - 1, 8), nullptr);
    EXPECT_EQ(a.prepend_copy(0, 8), nullptr);
    EXPECT_FALSE(a.set_count(9));
    EXPECT_EQ(a.count(), 8u);
    EXPECT_EQ(items(a), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // The elements have to lie inside the object itself. The addresses are compared as integers
    // because the order of pointers into unrelated objects is not specified by the language.
    auto storage = reinterpret_cast<uintptr_t>(a.data());
    EXPECT_TRUE(storage >= reinterpret_cast<uintptr_t>(&a) && storage < reinterpret_cast<uintptr_t>(&a + 1));

    // The first assignment takes a dynamic array and leaves two elements, so the second one has to
    // replace old contents as well as raise the count from 2 to 8.
    array_local_t<int, 8> copy;
    copy = make({5, 6});
    copy = a;
    EXPECT_EQ(items(copy), items(a));
}

// A pointer array takes one null more, until its storage is full.
TEST(array_local, append_null_adds_one_empty_slot)
{
    int value = 3;
    array_local_t<int*, 2> a;
    ASSERT_TRUE(append_null(a));
    a[0] = &value;
    ASSERT_TRUE(append_null(a));
    EXPECT_EQ(a[0], &value);
    EXPECT_EQ(a[1], nullptr);
    EXPECT_FALSE(append_null(a));
    EXPECT_EQ(a.count(), 2u);
}

// append inserts after the given index and prepend before it, so on {1, 2, 3} append at 0 and
// prepend at 1 both give {1, 9, 2, 3}. npos lets append reach the front, and prepend at the count,
// 3, reaches the end.
TEST(array, insertion_positions)
{
    struct insert_case {
        bool append;
        uint32_t index;
        std::vector<int> expected;
    };
    const insert_case cases[] = {
        {true, array_t<int>::npos, {9, 1, 2, 3}},
        {true, 0, {1, 9, 2, 3}},
        {true, 2, {1, 2, 3, 9}},
        {false, 0, {9, 1, 2, 3}},
        {false, 1, {1, 9, 2, 3}},
        {false, 3, {1, 2, 3, 9}},
    };
    for (const insert_case& c : cases) {
        array_dyn_t<int> a = make({1, 2, 3});
        int* at = c.append ? a.append_copy(c.index, 9) : a.prepend_copy(c.index, 9);
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(*at, 9);
        EXPECT_EQ(items(a), c.expected) << (c.append ? "append " : "prepend ") << int(c.index);
    }
    // An empty array has a single place for an element: append names it uint32_t(-1) and prepend
    // names it 0.
    array_dyn_t<int> empty;
    EXPECT_NE(empty.append_copy(uint32_t(-1), 4), nullptr);
    array_dyn_t<int> empty2;
    EXPECT_NE(empty2.prepend_copy(0, 4), nullptr);
    EXPECT_EQ(items(empty), items(empty2));
}

TEST(array, value_taken_from_the_array_survives_growth)
{
    array_dyn_t<std::string> a;
    a.append_copy(a.count() - 1, std::string(40, 'x'));
    a.append_copy(a.count() - 1, std::string(40, 'y'));
    // With both slots taken the next append has to reallocate, while its argument a[0] still
    // refers to the old storage.
    ASSERT_EQ(a.capacity(), 2u);
    a.append_copy(a.count() - 1, a[0]);
    // No growth happens here, as 3 of 6 slots are in use, but the elements shift up by one.
    // Reading slot 2 after the shift would yield the y string instead of the x string.
    a.prepend_copy(0, a[2]);
    EXPECT_EQ(a.count(), 4u);
    EXPECT_EQ(a[0], std::string(40, 'x'));
    EXPECT_EQ(a[3], std::string(40, 'x'));
    EXPECT_EQ(a[1], a[0]);
}

TEST(array, remove_returns_the_position_before)
{
    array_dyn_t<int> a = make({10, 11, 12});
    // The suffix in 0u selects the index overload; a plain 0 would fit the pointer overload
    // equally well. Removing the first element returns the address one int below data(), which is
    // compared as an integer and not dereferenced.
    int* before = a.remove(0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(before) + sizeof(int), reinterpret_cast<uintptr_t>(a.data()));
    EXPECT_EQ(items(a), (std::vector<int>{11, 12}));

    // The usual loop: advance after a removal and still see every element.
    array_dyn_t<int> b = make({1, 2, 2, 3, 4, 4, 5});
    // Removing the first 2 puts p back on the 1, so ++p lands on the second 2, which has moved
    // into the gap. end() is read again on each pass because a removal shortens the array.
    for (int* p = b.begin(); p != b.end(); ++p)
        if (*p % 2 == 0)
            p = b.remove(p);
    EXPECT_EQ(items(b), (std::vector<int>{1, 3, 5}));

    array_dyn_t<int> c = make({0, 1, 2, 3, 4, 5, 6});
    // The indices ascend and name positions as they were before any removal.
    const uint32_t gone[] = {0, 2, 3, 6};
    c._remove_subset(4, gone);
    EXPECT_EQ(items(c), (std::vector<int>{1, 4, 5}));
}

// w starts at 1, so an array that merely zeroed its new slots would be caught by a 0 there.
struct with_default_t {
    float x = 0.0f;
    float w = 1.0f;
};

// Null means that destructions go unrecorded. While it is set, the vector it points to has to
// outlive the logged_t objects being watched.
std::vector<int>* destroyed_log = nullptr;

// Objects still at id -1 leave no trace in the log, so only elements numbered by the test appear
// there.
struct logged_t {
    int id = -1;
    ~logged_t()
    {
        if (destroyed_log && id >= 0)
            destroyed_log->push_back(id);
    }
};

TEST(array, count_changes_construct_and_destroy)
{
    array_dyn_t<int*> pointers;
    ASSERT_TRUE(pointers.set_count(5));
    for (int* p : pointers)
        EXPECT_EQ(p, nullptr);

    array_local_t<with_default_t, 4> placements;
    ASSERT_TRUE(placements.set_count(3));
    EXPECT_EQ(placements[2].w, 1.0f);

    std::vector<int> log;
    destroyed_log = &log;
    {
        array_dyn_t<logged_t> a;
        ASSERT_TRUE(a.set_count(4));
        for (uint32_t i = 0; i < 4; ++i)
            a[i].id = int(i);
        // Elements are destroyed from the back: shrinking from 4 to 1 logs 3, 2, 1 and leaves
        // element 0 for the end of the scope.
        a.set_count(1);
        EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
        log.clear();
    }
    // log is local, so the global has to be cleared before the test returns, or a later logged_t
    // destructor would write to a dead vector.
    destroyed_log = nullptr;
    EXPECT_EQ(log, (std::vector<int>{0}));
}

TEST(array, block_copy_and_copies)
{
    array_dyn_t<std::string> a;
    for (const char* s : {"one", "two", "three"})
        a.append_copy(a.count() - 1, s);
    EXPECT_TRUE(a.append_block_copy(array_dyn_t<std::string>()));
    // Source and target are the same array, so the number of elements to copy has to be fixed at 3
    // before the count rises to 6.
    a.append_block_copy_or_abort(a);
    EXPECT_EQ(items(a), (std::vector<std::string>{"one", "two", "three", "one", "two", "three"}));

    array_dyn_t<std::string> copy(a);
    EXPECT_EQ(items(copy), items(a));
    copy.copy_in(0u, std::string("uno"));
    copy.move_in(copy.element_at(1), std::string("dos"));
    EXPECT_EQ(copy[0], "uno");
    EXPECT_EQ(copy[1], "dos");
    EXPECT_EQ(a[0], "one");

    // unique_ptr cannot be copied, so this part compiles only as long as the move calls need no
    // copy constructor.
    array_dyn_t<std::unique_ptr<int>> owners;
    owners.append_move(uint32_t(-1), std::make_unique<int>(1));
    owners.prepend_move(0, std::make_unique<int>(0));
    owners.move_in(1u, std::make_unique<int>(7));
    EXPECT_EQ(*owners[0], 0);
    EXPECT_EQ(*owners[1], 7);
}

// The compiler itself would copy this struct freely. The mark below turns a copy made through the
// arrays into a fatal error at run time, which is why the copying calls in the death cases still
// compile.
struct device_setup_t {
    int id = 0;
};

}  // namespace
}  // namespace zarel

// Written at global scope with the qualified name, so both namespaces are closed before it and
// opened again after it.
ZL_UNCOPYABLE(zarel::device_setup_t);

namespace zarel {
namespace {

TEST(array_adapter, reads_foreign_memory)
{
    const uint16_t indices[] = {4, 5, 6};
    array_adapter_t<uint16_t> view(indices, 3);
    EXPECT_EQ(view.count(), 3u);
    EXPECT_EQ(view[2], 6);
}

TEST(array_death, broken_contracts_end_the_program)
{
    // The threadsafe style starts the test binary again for each death check, and that child runs
    // this test from its beginning up to the check.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // [0-9]+ accepts any line number in the message, so moving code within the named source does
    // not break the patterns.
    const std::string base = "collections/arrays/arrays_base_impl\\([0-9]+\\): .*: ";
    struct death_case {
        const char* name;
        std::function<void()> action;
        std::string pattern;
    };
    // The indices sit just past the permitted ranges where possible. With two elements append
    // takes at most 1, so 2 fails, while prepend also takes 2, so only 3 fails. The uncopyable
    // cases that call set_count(1) do so to have an element to overwrite or to copy.
    const death_case cases[] = {
        {"operator[]", [] { make({1})[1] = 0; }, base + "Index outside array boundaries\\."},
        {"const operator[]", [] { const array_dyn_t<int> a = make({1}); (void)a[5]; }, base + "Index outside array boundaries\\."},
        {"element_at", [] { array_dyn_t<int> a; a.element_at(0); }, base + "Index outside array boundaries\\."},
        {"remove", [] { make({1, 2}).remove(2u); }, base + "Index outside array boundaries\\."},
        {"copy_in", [] { make({1}).copy_in(1u, 3); }, base + "Index outside array boundaries\\."},
        {"move_in", [] { make({1}).move_in(4u, 3); }, base + "Index outside array boundaries\\."},
        {"_remove_subset", [] { const uint32_t i[] = {0, 3}; make({1, 2, 3})._remove_subset(2, i); }, base + "Index outside array boundaries\\."},
        {"index_of", [] { array_dyn_t<int> a = make({1, 2}); (void)a.index_of(a.end()); }, base + "Iterator outside array boundaries\\."},
        {"remove position", [] { array_dyn_t<int> a = make({1}); int x; a.remove(&x); }, base + "Iterator outside array boundaries\\."},
        {"copy_in position", [] { array_dyn_t<int> a = make({1}); int x; a.copy_in(&x, 2); }, base + "Iterator outside array boundaries\\."},
        {"append on empty", [] { array_dyn_t<int> a; a.append_copy(0, 1); }, base + "Cannot append to array at given index\\."},
        {"append past end", [] { make({1, 2}).append_move(2, 1); }, base + "Cannot append to array at given index\\."},
        {"prepend past end", [] { make({1, 2}).prepend_copy(3, 1); }, base + "Cannot prepend to array at given index\\."},
        {"block copy", [] { array_local_t<int, 2> a; a.append_block_copy_or_abort(make({1, 2, 3})); }, base + "Failed to append_block_copy array\\."},
        {"local assign", [] { array_local_t<int, 8> a; a = make({1, 2, 3, 4, 5, 6, 7, 8, 9}); },
         "collections/arrays/arrays_local_impl\\([0-9]+\\): .*Failed to allocate enough elements to accommodate elements of rhs array\\."},
        {"adapter", [] { const int v[] = {1}; (void)array_adapter_t<int>(v, 1)[1]; },
         "collections/adapter/array_adapter\\([0-9]+\\): .*Index outside array adapter boundaries\\."},
        {"uncopyable copy_in", [] { array_dyn_t<device_setup_t> a; a.set_count(1); a.copy_in(0u, device_setup_t{}); },
         "collections/traits/trait_copy\\([0-9]+\\): .*Attempt to copy an uncopyable object\\."},
        {"uncopyable block copy", [] { array_dyn_t<device_setup_t> a; a.set_count(1); array_dyn_t<device_setup_t> b; b.append_block_copy(a); },
         "collections/traits/trait_copy\\([0-9]+\\): .*Attempt to copy an uncopyable object\\."},
        {"uncopyable append", [] { array_dyn_t<device_setup_t> a; copy_trait_t<device_setup_t>::array_append_copy(a, device_setup_t{}); },
         "collections/traits/trait_copy\\([0-9]+\\): .*Attempt to copy an uncopyable object\\."},
    };
    for (const death_case& c : cases)
        EXPECT_DEATH(c.action(), c.pattern) << c.name;
}

// The prepend shifts an element that is already there, so moving within the array has to get by
// without copying too.
TEST(array, uncopyable_elements_still_move)
{
    array_dyn_t<device_setup_t> a;
    a.append_move(uint32_t(-1), device_setup_t{3});
    a.prepend_move(0, device_setup_t{2});
    EXPECT_EQ(a[0].id, 2);
    EXPECT_EQ(a[1].id, 3);
}

}  // namespace
}  // namespace zarel
