/*
 * Checks how the Direct3D, DirectInput and DirectSound entry points are found at run time, and the
 * cache that holds the libraries behind them. register_builtin_library offers a made-up library
 * under a real name, resolve_dll_entry_points then fills the dl_ pointers, and the cache remembers
 * the outcome of a load, failed ones included. A library therefore has to be registered before the
 * first attempt to load it.
 */
#include <gtest/gtest.h>

#include "platform/shared_library.h"
#include "system/dl_library.h"

namespace {

using namespace zarel;

// The fakes are only compared by address and not called, so their bodies do not matter.
void* fake_create9(uint32_t) { return nullptr; }
int32_t fake_begin_event(uint32_t, const wchar_t*) { return 0; }

class dl_library_test : public ::testing::Test {
protected:
    // The cache and the built-in libraries outlive a test. A failed load left in the cache would
    // hide a library that the next test registers.
    void TearDown() override
    {
        library_cache_clear();
        unregister_builtin_library("d3d9.dll");
    }
};

TEST_F(dl_library_test, without_the_runtimes_every_entry_point_is_null_and_each_library_is_tried_once)
{
    resolve_dll_entry_points();
    EXPECT_EQ(dl_Direct3DCreate9, nullptr);
    EXPECT_EQ(dl_Direct3DCreate9Ex, nullptr);
    EXPECT_EQ(dl_D3DPERF_BeginEvent, nullptr);
    EXPECT_EQ(dl_D3DPERF_EndEvent, nullptr);
    EXPECT_EQ(dl_D3DPERF_SetMarker, nullptr);
    EXPECT_EQ(dl_DirectInput8Create, nullptr);
    EXPECT_EQ(dl_DirectSoundCreate8, nullptr);
    EXPECT_EQ(dl_DirectSoundEnumerateA, nullptr);
    // The failed loads are cached under their names, once each.
    EXPECT_EQ(library_cache_size(), 3u);
    ASSERT_NE(library_cache_find("d3d9.dll"), nullptr);
    EXPECT_EQ(library_cache_find("d3d9.dll")->handle(), nullptr);

    // A runtime appearing later is not searched for again.
    library_export_t exports[] = {{"Direct3DCreate9", reinterpret_cast<void*>(&fake_create9)}};
    ASSERT_TRUE(register_builtin_library("d3d9.dll", exports, 1));
    // The cached null counts as an answer, so registering the library now has no effect on the
    // lookup.
    EXPECT_EQ(load_library_cached("d3d9.dll"), nullptr);
}

TEST_F(dl_library_test, a_runtime_without_one_export_leaves_that_pointer_alone_null)
{
    library_export_t exports[] = {
        {"Direct3DCreate9", reinterpret_cast<void*>(&fake_create9)},
        {"D3DPERF_BeginEvent", reinterpret_cast<void*>(&fake_begin_event)},
    };
    ASSERT_TRUE(register_builtin_library("d3d9.dll", exports, 2));
    resolve_dll_entry_points();
    EXPECT_EQ(dl_Direct3DCreate9, &fake_create9);
    EXPECT_EQ(dl_D3DPERF_BeginEvent, &fake_begin_event);
    EXPECT_EQ(dl_Direct3DCreate9Ex, nullptr);
    EXPECT_EQ(dl_D3DPERF_EndEvent, nullptr);
}

TEST_F(dl_library_test, inserting_a_cached_name_fails_and_leaves_the_library_with_the_caller)
{
    library_export_t exports[] = {{"Direct3DCreate9", reinterpret_cast<void*>(&fake_create9)}};
    ASSERT_TRUE(register_builtin_library("d3d9.dll", exports, 1));
    module_handle_t cached = load_library_cached("d3d9.dll");
    ASSERT_NE(cached, nullptr);

    windows::dl_library_t offered(platform_load_library("d3d9.dll"));
    EXPECT_FALSE(library_cache_insert("d3d9.dll", std::move(offered)));
    // std::move by itself moves nothing. The refused insert has to leave its argument alone, so
    // offered still holds the handle, the same one the cache has for this name.
    EXPECT_EQ(offered.handle(), cached);
    EXPECT_EQ(library_cache_size(), 1u);

    // Moving leaves the source empty; removing a name releases its entry.
    windows::dl_library_t moved(std::move(offered));
    EXPECT_EQ(offered.handle(), nullptr);
    EXPECT_EQ(moved.handle(), cached);
    EXPECT_TRUE(library_cache_remove("d3d9.dll"));
    EXPECT_FALSE(library_cache_remove("d3d9.dll"));
    EXPECT_EQ(library_cache_find("d3d9.dll"), nullptr);
}

TEST_F(dl_library_test, shared_objects_come_from_the_system_loader_and_no_name_is_the_empty_name)
{
    // Needs zlib installed on the machine, since no built-in library is registered under this
    // name.
    module_handle_t zlib = load_library_cached("libz.so.1");
    ASSERT_NE(zlib, nullptr);
    EXPECT_NE(platform_library_export(zlib, "zlibVersion"), nullptr);
    EXPECT_EQ(platform_library_export(zlib, "no_such_export"), nullptr);
    EXPECT_EQ(load_library_cached("libz.so.1"), zlib);

    EXPECT_EQ(load_library_cached(nullptr), nullptr);
    EXPECT_NE(library_cache_find(""), nullptr);
    EXPECT_TRUE(library_cache_remove("libz.so.1"));
}

}  // namespace
