/*
 * Checks how the memory server sizes, obtains, locks and gives back its pool, then drives its
 * console commands, its stopping steps and its handling of items that outlive it. The allocation
 * tests replace the operating system's calls with recording fakes, which must be in place before a
 * server is constructed, because construction claims the pool. The command tests run on a small
 * server from the shared fixture and judge the outcome by recorded log messages and the manager's
 * state. Servers often live in an inner scope so that the effects of their destruction can be
 * counted afterwards.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "memory_test_support.h"
#include "platform/virtual_memory.h"
#include "support/temp_folder.h"
#include "system/command_line.h"
#include "system/console.h"
#include "system/memory_server.h"

namespace zarel {
namespace {

constexpr uint64_t mib = uint64_t(1) << 20;

// Puts a command line in place for the length of a scope. The strings and the pointer array are
// members, so both stay valid until the destructor's body has withdrawn the command line; members
// are destroyed only after that.
class command_line_scope_t {
public:
    explicit command_line_scope_t(std::vector<std::string> words) : words_(std::move(words))
    {
        // The pointers are taken from the stored strings once words_ is complete. A short string
        // may keep its characters inside the object itself, so growing words_ afterwards could
        // leave pointers_ dangling.
        for (const std::string& w : words_)
            pointers_.push_back(w.c_str());
        set_command_line(pointers_.data(), uint32_t(pointers_.size()));
    }
    ~command_line_scope_t() { set_command_line(nullptr, 0); }

private:
    std::vector<std::string> words_;
    std::vector<const char*> pointers_;
};

TEST(memory_server, pool_size_follows_the_option_and_the_physical_memory)
{
    // Without a usable option the request is 500 MiB, and half the physical memory caps it: 512
    // gives 256 and 200 gives 100. An option of 100 is raised to 128, yet the 200 MiB row shows
    // that the cap may still end lower. The prefix picks the number base: 0x400 is 1024, and 0400
    // is octal for 256. A missing value or two values in a row fall back to the default, while a
    // following option such as -x merely ends the value.
    struct {
        std::vector<std::string> words;
        uint64_t physical;
        uint64_t expected;
    } const cases[] = {
        {{"trovik"}, 2048 * mib, 500 * mib},
        {{"trovik"}, 512 * mib, 256 * mib},
        {{"trovik"}, 200 * mib, 100 * mib},
        {{"trovik", "-mm_pool_size", "100"}, 512 * mib, 128 * mib},
        {{"trovik", "-mm_pool_size", "0x400"}, 8192 * mib, 1024 * mib},
        {{"trovik", "-mm_pool_size", "0400"}, 8192 * mib, 256 * mib},
        {{"trovik", "-mm_pool_size"}, 8192 * mib, 500 * mib},
        {{"trovik", "-mm_pool_size", "200", "300"}, 8192 * mib, 500 * mib},
        {{"trovik", "-mm_pool_size", "200", "-x"}, 8192 * mib, 200 * mib},
        // Sizes a 32-bit count of bytes cannot hold are clamped, never wrapped.
        {{"trovik", "-mm_pool_size", "4096"}, 65536 * mib, 4095 * mib},
        {{"trovik", "-mm_pool_size", "0x100000000001"}, 65536 * mib, 4095 * mib},
        {{"trovik", "-mm_pool_size", "99999999999999999999999"}, 65536 * mib, 4095 * mib},
        {{"trovik", "-mm_pool_size", "4095"}, 65536 * mib, 4095 * mib},
    };
    for (const auto& c : cases) {
        command_line_scope_t line(c.words);
        test::recording_handler_t log;
        EXPECT_EQ(requested_pool_size(c.physical), c.expected) << c.words.size() << " words, " << c.physical / mib;
        // The warning is expected only where the given size had to be reduced. 4095 MiB still fits
        // in 32 bits, while 4096 MiB is exactly 2^32 bytes and would wrap to 0. The long
        // hexadecimal row is 2^44 + 1 MiB, or 2^64 + 2^20 bytes, which would wrap to 1 MiB even in
        // 64 bits.
        const bool clamped = c.words.size() == 3 && c.expected == 4095 * mib && c.words[2] != "4095";
        EXPECT_EQ(log.has("[mem] The pool size '" + (clamped ? c.words[2] : std::string()) +
                              "' MiB is out of range; 4095 MiB is used.",
                          LOG_WARNING),
                  clamped)
            << c.words.back();
    }
}

// The operating system as the tests want it: every call recorded, a small
// buffer standing in for whatever size succeeds (the manager writes only the
// first block's header and links into a fresh pool).
struct fake_os_t {
    // The state is static because the replacement calls below are lambdas without captures and can
    // reach no instance. It carries over from one test to the next until reset() runs.
    static inline std::vector<uint64_t> vm_sizes;
    static inline std::vector<uint64_t> heap_sizes;
    // A request succeeds only at exactly this many bytes, so zero makes every real pool size fail.
    static inline uint64_t vm_succeeds_at = 0;
    static inline uint64_t heap_succeeds_at = 0;
    static inline bool lock_ok = true;
    static inline int unlocks = 0;
    static inline int vm_frees = 0;
    static inline int heap_frees = 0;
    static inline uint64_t physical = 2048 * mib;
    alignas(16) static inline uint8_t buffer[4096];

    static void reset()
    {
        vm_sizes.clear();
        heap_sizes.clear();
        vm_succeeds_at = heap_succeeds_at = 0;
        lock_ok = true;
        unlocks = vm_frees = heap_frees = 0;
        physical = 2048 * mib;
    }
    static pool_memory_ops_t ops()
    {
        pool_memory_ops_t o;
        o.read_status = [](memory_status_t& out) {
            // The second figure is half the first, so the default of 2048 MiB appears in the log
            // as 2097152K/1048576K.
            out = memory_status_t{physical, physical / 2, 1ull << 47, 1ull << 46};
            return true;
        };
        o.vm_alloc = [](size_t size, int& error) -> void* {
            vm_sizes.push_back(size);
            // The error is set on success as well, so the returned pointer alone tells the
            // outcome. ENOMEM is 12 on Linux, the number the expected messages carry.
            error = ENOMEM;
            return size == vm_succeeds_at ? buffer : nullptr;
        };
        o.vm_lock = [](void*, size_t, int& error) {
            error = lock_ok ? 0 : ENOMEM;
            return lock_ok;
        };
        o.vm_unlock = [](void*, size_t) { ++unlocks; };
        o.vm_free = [](void*, size_t) { ++vm_frees; };
        o.heap_alloc = [](size_t size) -> void* {
            heap_sizes.push_back(size);
            return size == heap_succeeds_at ? buffer : nullptr;
        };
        o.heap_free = [](void*) { ++heap_frees; };
        return o;
    }
};

class pool_allocation_test : public testing::Test {
protected:
    void SetUp() override
    {
        fake_os_t::reset();
        ops_ = fake_os_t::ops();
        // The address of a member is handed over, so TearDown has to withdraw it before ops_ is
        // destroyed. The tests finish with their servers inside the test body, while the fakes are
        // still in place.
        set_pool_memory_ops(&ops_);
    }
    void TearDown() override { set_pool_memory_ops(nullptr); }
    pool_memory_ops_t ops_;
};

TEST_F(pool_allocation_test, failed_attempts_step_down_by_16_mib_and_fall_back_to_the_heap)
{
    // Virtual memory succeeds at no size and the heap only at 132 MiB, which is 23 steps of 16
    // below 500. Both lists must hold the same 24 sizes, 132 included, so virtual memory is tried
    // at a size before the heap is accepted for it.
    fake_os_t::heap_succeeds_at = 132 * mib;
    test::recording_handler_t log;
    {
        memory_server_t server;
        EXPECT_TRUE(server.malloc_fallback());
        EXPECT_EQ(server.pool_size(), 132 * mib);
        EXPECT_EQ(server.pool_memory(), fake_os_t::buffer);
        // An untouched pool is one free block, so the space on offer is the whole size less a
        // single header.
        EXPECT_EQ(server.manager().largest_free(), 132 * mib - memory_manager_t::header_size);
    }
    std::vector<uint64_t> expected;
    for (uint64_t size = 500; size >= 132; size -= 16)
        expected.push_back(size * mib);
    EXPECT_EQ(fake_os_t::vm_sizes, expected);
    EXPECT_EQ(fake_os_t::heap_sizes, expected);
    // The pool has to go back by the route it came from: one heap free and no virtual free.
    EXPECT_EQ(fake_os_t::heap_frees, 1);
    EXPECT_EQ(fake_os_t::vm_frees, 0);
    EXPECT_TRUE(log.has("[mem] physical memory detected (2097152K/1048576K)", 0));
    EXPECT_TRUE(log.has("[mem] Trying to allocate memory pool (512000K)", 0));
    EXPECT_TRUE(log.has("[mem] Virtual memory allocation failed... error code 12", 3));
    EXPECT_TRUE(log.has("Using malloc fallback.", 0));
}

// Without the right to lock this much, the pool stays unlocked and works.
TEST_F(pool_allocation_test, a_refused_lock_leaves_the_pool_unlocked_with_a_warning)
{
    fake_os_t::vm_succeeds_at = 500 * mib;
    fake_os_t::lock_ok = false;
    test::recording_handler_t log;
    {
        memory_server_t server;
        EXPECT_FALSE(server.malloc_fallback());
        EXPECT_FALSE(server.pool_locked());
        EXPECT_EQ(server.pool_size(), 500 * mib);
    }
    EXPECT_TRUE(log.has("[mem] Could not lock the memory pool in physical memory (error code 12); it may page.", 1));
    // A lock that never took hold must not be undone, but the mapping itself is still freed.
    EXPECT_EQ(fake_os_t::unlocks, 0);
    EXPECT_EQ(fake_os_t::vm_frees, 1);

    fake_os_t::lock_ok = true;
    {
        memory_server_t server;
        EXPECT_TRUE(server.pool_locked());
    }
    // The counters run on from the first server, so this one adds the only unlock and the second
    // free.
    EXPECT_EQ(fake_os_t::unlocks, 1);
    EXPECT_EQ(fake_os_t::vm_frees, 2);
}

TEST_F(pool_allocation_test, no_pool_of_the_least_size_ends_the_process)
{
    // The threadsafe style starts the test program anew for the child, which passes through SetUp
    // again and so has the fakes installed. No size succeeds after reset(), so the attempts go
    // down to 132 MiB, logged as 135168K, and the process then exits with 255. The handler is made
    // inside the statement because only the child's error stream is matched.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            test::stderr_handler_t out;
            memory_server_t server;
        },
        testing::ExitedWithCode(255), "\\[mem\\] Trying to allocate memory pool \\(135168K\\)\n(.|\n)*"
                                      "\\[mem\\] Memory allocation failed\\.");
}

// The platform's pool: a real mapping, locked where the limits allow.
TEST(memory_server, a_small_platform_pool_is_mapped_and_given_back)
{
    // The size is in bytes and is taken as given: 1 MiB stands, although an option on the command
    // line would be raised to 128 MiB.
    memory_server_t server(1u << 20);
    EXPECT_FALSE(server.malloc_fallback());
    EXPECT_EQ(server.pool_size(), 1u << 20);
    EXPECT_EQ(current_memory_server(), &server);
    EXPECT_STREQ(server.name(), "mm");
    test::recording_handler_t log;
    EXPECT_TRUE(server.manager().check_integrity());
}

class memory_commands_test : public test::small_server_fixture {
protected:
    // The recorder lives only for this call, so the result holds the messages of one command. A
    // command that does not complete fails the test but still returns what it logged.
    std::vector<std::string> run(const char* line)
    {
        test::recording_handler_t log;
        EXPECT_EQ(execute_command(line, -1), command_done) << line;
        std::vector<std::string> texts;
        // The console echoes the line first.
        for (const auto& m : log.messages)
            if (m.first != line)
                texts.push_back(m.first);
        return texts;
    }
    static bool starts(const std::vector<std::string>& lines, const std::string& prefix)
    {
        // Searching backwards from position 0 can match only at the very start of the line.
        for (const std::string& l : lines)
            if (l.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
};

TEST_F(memory_commands_test, mm_dump_chooses_its_dump_by_the_last_letter)
{
    // The reference is kept through all the dumps and released at the end, before the fixture
    // destroys the server.
    c_item_t* item = take("/dumped_32.sz");
    struct {
        const char* line;
        const char* first;  // the first line's start
    } const cases[] = {
        {"mm_dump", "Items in memory manager "},
        {"mm_dump b", "Blocks in memory manager "},
        {"mm_dump i", "Items in memory manager "},
        {"mm_dump m", "Items in memory-LRU for memory manager "},
        {"mm_dump bi", "Items in memory manager "},
        {"mm_dump b m", "Items in memory-LRU for memory manager "},
        {"mm_dump c", "Usage: mm_dump [?bim] (help, blocks, items, mlru) [c] (children)"},
        {"mm_dump bx", "Usage: mm_dump [?bim] (help, blocks, items, mlru) [c] (children)"},
        {"mm_dump ?", "Flags:"},
    };
    // Letters from separate words count as one run, so "b m" ends in m just as "bi" ends in i. The
    // letter c chooses no dump of its own, so alone it leads to the usage line, as the unknown x
    // does.
    for (const auto& c : cases) {
        std::vector<std::string> lines = run(c.line);
        ASSERT_FALSE(lines.empty()) << c.line;
        EXPECT_EQ(lines[0].rfind(c.first, 0), 0u) << c.line << ": " << lines[0];
    }
    std::vector<std::string> help = run("mm_dump ?");
    EXPECT_EQ(help, (std::vector<std::string>{
                        "Flags:", " m - memory-valid    h - HW valid",
                        " d - imm-destroy     M - in memory-LRU   D - memory-LRU disal", " s - shared",
                        " r - referenced      f - fixed           l - locked"}));
    EXPECT_EQ(run("mm_dump c").size(), 1u);
    item->release_reference();
}

TEST_F(memory_commands_test, flush_check_defrag_and_sys)
{
    // A chain of held aliases: each flush frees one link and leaves its
    // target cached and unreferenced for the next.
    std::vector<c_item_t*> chain;
    for (int i = 0; i < 4; ++i)
        chain.push_back(take("/link" + std::to_string(i) + "_64.sz"));
    // Items 0, 1 and 2 each point to the next, and item 3 ends the chain. The links are set while
    // the test still holds its references, since an item may not be used after its reference is
    // given up.
    for (int i = 0; i + 1 < 4; ++i)
        chain[size_t(i)]->set_alias(chain[size_t(i) + 1]);
    for (c_item_t* item : chain)
        item->release_reference();
    run("mm_flush");
    EXPECT_GT(mm().item_count(), 0u);
    run("mm_flush_repeatedly");
    EXPECT_EQ(mm().item_count(), 0u);

    EXPECT_TRUE(starts(run("mm_check"), "[mem] integrity check passed!"));
    EXPECT_TRUE(starts(run("mm_sys"), "system memory usage : "));

    // Gaps between held items close up; the data goes along.
    std::vector<c_item_t*> held;
    for (int i = 0; i < 8; ++i) {
        c_item_t* item = take("/d" + std::to_string(i) + "_1024.sz");
        if (i % 2)
            item->release_reference();
        else
            held.push_back(item);
    }
    // Items 0, 2, 4 and 6 are held and the odd ones released, which leaves 1024-byte items that
    // nobody needs among the held ones. The command must drop those four and leave a larger free
    // block than the one measured here.
    const size_t before = mm().largest_free();
    run("mm_defrag");
    EXPECT_EQ(mm().item_count(), 4u);
    EXPECT_GT(mm().largest_free(), before);
    for (c_item_t* item : held) {
        EXPECT_FALSE(item->has_flag(item_memory_valid));
        item->release_reference();
    }
}

TEST_F(memory_commands_test, commands_come_and_go_with_the_server)
{
    for (const char* name : {"mm_dump", "mm_flush", "mm_flush_repeatedly", "mm_check", "mm_defrag", "mm_sys"})
        EXPECT_NE(find_command(name), nullptr) << name;
    // The commands must vanish with the server, or the console would go on offering them for a
    // manager that is gone. The fixture's TearDown accepts that server_ is already empty.
    server_.reset();
    EXPECT_EQ(find_command("mm_dump"), nullptr);
    EXPECT_EQ(current_memory_server(), nullptr);
}

// While stopping, the server flushes every frame and gives up after 101
// steps, listing what is left.
TEST_F(memory_commands_test, stopping_flushes_and_gives_up_after_101_steps)
{
    // An item without references stays cached while the server is running; the first step in the
    // stopping state removes it.
    take("/cached_16.sz")->release_reference();
    server_->system();
    EXPECT_EQ(mm().item_count(), 1u);
    server_->state = PROCESS_STOPPING;
    server_->system();
    EXPECT_EQ(mm().item_count(), 0u);
    c_item_t* held = take("/held_16.sz");
    // One stopping step has been counted already, so these 100 bring the total to 101. The held
    // item cannot be flushed, which makes the next step the fatal one. That step is taken in the
    // death test's child, so the parent stays at 101 and can still release the item.
    for (int i = 1; i < 101; ++i)
        server_->system();
    EXPECT_EQ(server_->stopping_steps(), 101u);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            test::stderr_handler_t out;
            server_->system();
        },
        "/held_16.sz(.|\n)*1 entries, 16 bytes occupied(.|\n)*"
        "\\[mem\\] Number of safe iterations exceeded, aborting\\.\\.\\.");
    held->release_reference();
    server_->state = PROCESS_RUNNING;
}

// Items still alive at the end keep the pool: it is reported by name and not
// given back under them.
TEST_F(pool_allocation_test, live_items_keep_the_pool_and_are_named)
{
    fake_os_t::vm_succeeds_at = 132 * mib;
    // Half of 264 MiB is 132 MiB, so the first attempt already asks for the size that succeeds.
    fake_os_t::physical = 264 * mib;
    test::recording_handler_t log;
    auto* server = new memory_server_t;
    resource_request_t request;
    request.mode = 5;
    request.name = "/still/here.txt";
    c_item_t* item = server->manager().get_resource(request);
    ASSERT_NE(item, nullptr);
    // Pinned data survives the shutdown sweeps.
    ASSERT_NE(item->alloc_data(64), nullptr);
    delete server;
    EXPECT_TRUE(log.has("[mem] Leaked resource '/still/here.txt' (1 references, 64 bytes).", 3));
    EXPECT_TRUE(log.has("[mem] 1 resource(s) still alive: the memory pool is not freed.", 3));
    EXPECT_TRUE(log.has("1 entries, 64 bytes occupied", 0));
    EXPECT_EQ(fake_os_t::vm_frees, 0);

    // The item outlived its manager: every later call is reported and does
    // nothing, where it used to reach the destroyed manager.
    log.messages.clear();
    item->unlock_data();
    EXPECT_EQ(item->lock_data(), nullptr);
    EXPECT_FALSE(item->ensure_resident());
    EXPECT_EQ(item->alloc_data(16), nullptr);
    item->release_reference();
    // Five calls were made on the orphaned item, and each must add one message; a silent call or a
    // doubled report would change the count.
    EXPECT_EQ(log.messages.size(), 5u);
    EXPECT_TRUE(log.has("[mem] The resource '/still/here.txt' is used after its memory manager was destroyed.", 3));
}

}  // namespace
}  // namespace zarel
