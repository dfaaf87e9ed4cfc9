// The editor's two settings files (its default items and its weather) and
// the Editor Settings dialog on the scripted back end, in a temporary root
// whose "/home" the files go to.
#include "game/management/editor_settings_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../unit_file_fixture.h"
#include "game/management/edit_ctrl.h"
#include "game/management/editor_weather_settings.h"
#include "game/management/game_editor.h"
#include "game/management/prefab_item.h"
#include "game/management/road_item.h"
#include "game/management/scene_packets.h"
#include "game/weather.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/item/area_items.h"
#include "gamesup/management/item/buildings_item.h"
#include "gamesup/management/item/model_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/sign_item.h"
#include "gamesup/management/item/sound_item.h"
#include "gamesup/management/map_record_context.h"
#include "platform/scripted_dialog_backend.h"
#include "render/resource_unit_tie.h"
#include "support/model_scene.h"
#include "support/shipped_dialog_templates.h"
#include "ufs/buffer_file.h"
#include "zlcore/units/unit_writer.h"

namespace zarel {

// The editor's controller with its start-up weather step in reach.
class settings_edit_ctrl_u : public edit_ctrl_u {
    ZL_UNIT_CLASS(settings_edit_ctrl_u, edit_ctrl_u)

    void apply_weather() { apply_editor_weather(); }
};

// The descriptor this defines is in settings_test_classes(), so both fixtures can make the
// controller with create_default_unit like the other unit types.
ZL_UNIT_ATTRIBUTES(settings_edit_ctrl_u, "settings_edit_ctrl")

namespace {

// Profile p: one slot of a whole day with two states (fog 0.1 and 0.2);
// profile q: one slot with one state (fog 0.3).
constexpr const char* settings_flow_text =
    "weather_flow : .flow {\n profiles[]: flow.p\n profiles[]: flow.q\n}\n"
    "weather_profile : flow.p {\n wstates[]: .a\n difficulty: 0.5\n}\n"
    "weather_profile_state : .a {\n duration: 1440\n states[]: .wa\n states[]: .wb\n}\n"
    "weather_state : .wa {\n fog_density: 0.1\n sun: .sa\n moon: .ma\n}\n"
    "sun_state : .sa {\n}\nmoon_state : .ma {\n}\n"
    "weather_state : .wb {\n fog_density: 0.2\n}\n"
    "weather_profile : flow.q {\n wstates[]: .c\n difficulty: 0.5\n}\n"
    "weather_profile_state : .c {\n duration: 1440\n states[]: .wc\n}\n"
    "weather_state : .wc {\n fog_density: 0.3\n}\n";

// The classes both fixtures register: the weather's own unit types, then the controller, the
// editor, its weather settings and the item classes behind the default items. The list is static
// because the fixture's constructor passes a span over its storage, so it must not grow or shrink
// after the first call.
const std::vector<const unit_descriptor_t*>& settings_test_classes()
{
    static std::vector<const unit_descriptor_t*> list;
    // A filled list is returned as it is. Without this test a second fixture would assign and
    // append again while earlier spans may still point into the storage.
    if (!list.empty())
        return list;
    list.assign(weather_unit_types().begin(), weather_unit_types().end());
    for (const unit_descriptor_t* d :
         {&settings_edit_ctrl_u::descriptor, &editor_u::descriptor, &editor_weather_settings_u::descriptor,
          &buildings_item_u::descriptor, &model_item_u::descriptor, &prefab_item_u::descriptor,
          &road_item_u::descriptor, &sign_item_u::descriptor, &map_overlay_item_u::descriptor,
          &sound_item_u::descriptor, &node_item_u::descriptor})
        list.push_back(d);
    return list;
}

class editor_settings : public test::unit_file_fixture {
protected:
    editor_settings() : unit_file_fixture(std::span<const unit_descriptor_t* const>(settings_test_classes())) {}

    // Builds what the tests share: the folder, the scripted back end, the dialog template, then a
    // controller whose editor is linked back to it and holds default weather settings. No default
    // items and no weather are made here; a test that needs them calls make_defaults() or
    // weather().
    void SetUp() override
    {
        unit_file_fixture::SetUp();
        // put_settings() writes through a plain ofstream, which makes no folders, so without this
        // its writes would fail unnoticed.
        std::filesystem::create_directories(home());
        // The back end is a member of the fixture, so the previous one is kept and must be put
        // back before this object goes, or the global pointer would dangle.
        previous_ = set_dialog_backend(&backend_);
        test::register_shipped_dialog_templates({editor_settings_dialog_t::resource});
        owner_ptr_ret_t<settings_edit_ctrl_u> made = create_default_unit<settings_edit_ctrl_u>();
        controller_.adopt(made);
        editor_ = static_cast<editor_u*>(controller_->get_editor());
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs with a
        // null editor; TearDown still runs.
        ASSERT_NE(editor_, nullptr);
        editor_->map_ctrl.assign(controller_.get());
        owner_ptr_ret_t<editor_weather_settings_u> settings = create_default_unit<editor_weather_settings_u>();
        editor_->weather_settings.adopt(settings);
    }
    // The controller goes first, while the scripted back end and the registered units are still
    // there; the base fixture goes last.
    void TearDown() override
    {
        controller_.reset();
        clear_editor_dialog_templates();
        set_dialog_backend(previous_);
        unit_file_fixture::TearDown();
    }

    std::filesystem::path home() const { return std::filesystem::path(folder_.path()) / "home"; }

    // The default items as the editor's set-up makes them, each with its
    // own flags so that a test can tell which were read back.
    void make_defaults()
    {
        // ASSERT_TRUE returns from this lambda alone: a kind that cannot be made is reported by
        // its number, its flags are not written through a null slot, and the remaining defaults
        // are still made.
        auto make = [&](owner_ptr_t<kdop_item_u>& slot, uint32_t kind, uint32_t flags) {
            owner_ptr_ret_t<kdop_item_u> made = controller_->new_item(kind);
            slot.adopt(made);
            ASSERT_TRUE(slot) << kind;
            slot->item_flags = flags;
        };
        make(editor_->default_buildings, KIT_buildings, 0x11);
        make(editor_->default_model, KIT_model, 0x44);
        make(editor_->default_prefab, KIT_prefab, 0x33);
        make(editor_->default_road, KIT_road, 0x22);
        make(editor_->default_map_overlay, KIT_map_overlay, 0x1700);
        make(editor_->default_sound, KIT_sound, 0x2000);
        // The sign comes from a call of its own and keeps its number in `flags`, not `item_flags`,
        // so the tests compare it directly and not through the flags() helper.
        owner_ptr_ret_t<sign_item_u> sign = controller_->create_sign_item();
        editor_->default_sign.adopt(sign);
        editor_->default_sign->flags = 5;
    }
    // An empty slot reads as 0xDEAD, a value none of the tests expects, so a lost item shows up as
    // a failed comparison and not as a crash.
    uint32_t flags(const owner_ptr_t<kdop_item_u>& item) const { return item ? item->item_flags : 0xDEAD; }
    // Zero stands for "not read back" in the tests, since make_defaults() gives nonzero flags
    // throughout. The slots are dereferenced unchecked, so make_defaults() must have run. The
    // sound item is not touched, and no test here compares its flags.
    void clear_flags()
    {
        for (auto* slot : {&editor_->default_buildings, &editor_->default_model, &editor_->default_prefab,
                           &editor_->default_road, &editor_->default_map_overlay})
            (*slot)->item_flags = 0;
        editor_->default_sign->flags = 0;
    }
    // The bytes of one item's record as the settings file holds it.
    uint64_t record_size(kdop_item_u& item)
    {
        // The index mode changes what a save writes, so it is switched for the measurement and
        // then set to IM_controller, the mode save_settings() is also expected to leave behind.
        editor_->index_mode = IM_none;
        buffer_file_t bytes("/record");
        EXPECT_TRUE(item.save(&bytes, map_write_context_t(*controller_.get())));
        editor_->index_mode = IM_controller;
        return bytes.size();
    }
    std::string settings_bytes() const { return read_file(home() / "edit.ini"); }
    void put_settings(const std::string& bytes) const
    {
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before the caller goes on to load it.
        std::ofstream(home() / "edit.ini", std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string read_file(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened yields an empty string, not an error, so a test expecting
        // content fails on the comparison.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Overwrites four bytes in place, lowest byte first: 77 becomes 4D 00 00 00. The string must
    // already reach to at + 4; nothing is inserted.
    static void put_u32(std::string& bytes, size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((value >> (8 * i)) & 0xFF);
    }

    // The controller's weather over the flow, daylight 06:00 to 20:00.
    weather_u& weather()
    {
        // Made on first use, so tests that never ask for weather run with a controller that has
        // none. Later calls return the same object with whatever state the test has given it.
        if (!controller_->weather) {
            put_units("/flow.kul", settings_flow_text);
            owner_ptr_ret_t<weather_u> made = create_default_unit<weather_u>();
            controller_->weather.adopt(made);
            owner_ptr_ret_t<weather_flow_u> flow = load_unit_tree<weather_flow_u>("/flow.kul");
            controller_->weather->flow.adopt(flow);
            // Minutes since midnight: 6 * 60 = 360 and 20 * 60 = 1200. The tests pick 720 for day
            // and 60 for night against these limits.
            controller_->weather->day_start = 360;
            controller_->weather->day_end = 1200;
            // A fixed seed makes the choice between the two states of profile p repeatable from
            // run to run.
            controller_->weather->seed(1);
        }
        return *controller_->weather.get();
    }
    // Looked up on every call, so it follows whatever unit the slot holds after editor_->setup().
    editor_weather_settings_u& settings() { return *editor_->weather_settings.get(); }
    // A stored override whose fog is 0.5.
    void store_override()
    {
        owner_ptr_ret_t<weather_state_u> state = create_default_unit<weather_state_u>();
        settings().state_override.adopt(state);
        // No state in the flow has this fog (they have 0.1, 0.2 and 0.3), so a reading of 0.5 can
        // only mean that the override is in force.
        settings().state_override->fog_density = 0.5f;
    }

    // Runs the dialog modally with the steps, each given the dialog and its
    // window; a run the steps leave open ends without Cancel's handler.
    using step_t = std::function<void(editor_settings_dialog_t&, dialog_handle_t)>;
    // Makes a fresh dialog, queues one back-end step per function and returns the modal result.
    // The dialog is destroyed on return, so tests copy what they want to check into variables of
    // their own from within a step.
    int run(std::vector<step_t> steps)
    {
        std::unique_ptr<editor_dialog_t> made = editor_->create_settings_dialog();
        auto* dialog = static_cast<editor_settings_dialog_t*>(made.get());
        // The step is captured by value and the dialog by plain pointer; the pointer holds because
        // `made` outlives run_modal(), which plays the steps.
        for (step_t& step : steps)
            backend_.queue_modal_step(
                [dialog, step](scripted_dialog_backend_t&, dialog_handle_t w) { step(*dialog, w); });
        return dialog->run_modal();
    }
    std::string text(dialog_handle_t w, int control)
    {
        std::string out;
        backend_.get_text(w, control, out);
        return out;
    }

    resource_tie_installer_t ties_;
    scripted_dialog_backend_t backend_;
    dialog_backend_t* previous_ = nullptr;
    owner_ptr_t<settings_edit_ctrl_u> controller_;
    // Not owned: it is got from the controller and must not be used once TearDown has reset
    // controller_.
    editor_u* editor_ = nullptr;
};

// ---- The settings file of the default items --------------------------------

TEST_F(editor_settings, the_default_items_come_back_from_the_settings_file)
{
    make_defaults();
    editor_->background_colour = 0xFF336699;
    editor_->mode = EM_brush;
    editor_->save_settings();
    // Saving works in another index mode, so this checks that the editor is handed back in the
    // usual one.
    EXPECT_EQ(editor_->index_mode, uint32_t(IM_controller));
    const std::string bytes = settings_bytes();
    // The 20 bytes of the header plus thirteen values of four bytes each (52); the item records
    // lie between them. The check also keeps the offsets counted from the end within the string.
    ASSERT_GE(bytes.size(), 20u + 52u);
    // The header, then the thirteen values at the end as the editor held
    // them (the background colour the eighth, the mode the last).
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x61\x02\x00\x00", 4));
    // 0x4e is 78, the format number at offset 16. The explicit length of 4 is needed because the
    // literal holds zero bytes, at which a plain C string would stop.
    EXPECT_EQ(bytes.substr(16, 4), std::string("\x4e\x00\x00\x00", 4));
    // The eighth of thirteen values starts 7 * 4 = 28 bytes into the last 52, which is 24 before
    // the end. 0xFF336699 is stored lowest byte first, hence 99 66 33 ff.
    EXPECT_EQ(bytes.substr(bytes.size() - 24, 4), std::string("\x99\x66\x33\xff", 4));
    EXPECT_EQ(bytes.substr(bytes.size() - 4, 4), std::string("\x08\x00\x00\x00", 4));

    // Wiping the flags and the mode first means that whatever is found after the load must have
    // come from the file.
    clear_flags();
    editor_->mode = EM_none;
    editor_->load_settings();
    EXPECT_EQ(flags(editor_->default_buildings), 0x11u);
    EXPECT_EQ(flags(editor_->default_model), 0x44u);
    EXPECT_EQ(flags(editor_->default_prefab), 0x33u);
    EXPECT_EQ(flags(editor_->default_road), 0x22u);
    EXPECT_EQ(flags(editor_->default_map_overlay), 0x1700u);
    EXPECT_EQ(editor_->default_sign->flags, 5u);
    // Written, never read back.
    EXPECT_EQ(editor_->mode, uint32_t(EM_none));
}

// A file the header refuses applies nothing; one cut inside the road record
// gives back the three whole records before it and leaves the road as it
// was; a missing file changes nothing and says nothing.
TEST_F(editor_settings, a_refused_or_cut_settings_file_applies_only_whole_records)
{
    make_defaults();
    editor_->save_settings();
    const std::string good = settings_bytes();
    // The offset of the road record: the 20 header bytes, then the buildings, model and prefab
    // records in the order the file holds them. The sizes are measured, not written down, so the
    // test keeps working when a record grows.
    const uint64_t road_at = 20 + record_size(*editor_->default_buildings.get()) +
                             record_size(*editor_->default_model.get()) +
                             record_size(*editor_->default_prefab.get());
    const uint64_t road_size = record_size(*editor_->default_road.get());
    // With at least 9 bytes, half the record is 4 or more, so the cut falls inside the road record
    // with some of its bytes present.
    ASSERT_GT(road_size, 8u);

    std::string other_game = good;
    // An exclusive or with a nonzero number is sure to change the byte, whatever game id the file
    // holds.
    other_game[4] ^= 0x5A;
    std::string format_77 = good;
    // One below the 78 that save_settings() writes; everything else in the file stays valid, so
    // the format number alone causes the refusal.
    put_u32(format_77, 16, 77);
    // The last two columns are the flags expected after the load, where 0 means the item was not
    // applied. The prefab follows the buildings column, since both lie before the cut.
    const struct {
        const char* name;
        std::string bytes;
        uint32_t buildings, road;
    } cases[] = {
        {"another game id", other_game, 0, 0},
        {"format 77", format_77, 0, 0},
        {"cut inside the road", good.substr(0, road_at + road_size / 2), 0x11, 0},
        {"cut inside the header", good.substr(0, 10), 0, 0},
    };
    for (const auto& c : cases) {
        put_settings(c.bytes);
        clear_flags();
        // The address is kept to show that a failed read does not swap the road item for a new or
        // half-read one: afterwards the slot must hold the same object with its flags still 0.
        kdop_item_u* road = editor_->default_road.get();
        editor_->load_settings();
        EXPECT_EQ(flags(editor_->default_buildings), c.buildings) << c.name;
        EXPECT_EQ(flags(editor_->default_prefab), c.buildings ? 0x33u : 0u) << c.name;
        EXPECT_EQ(flags(editor_->default_road), c.road) << c.name;
        EXPECT_EQ(editor_->default_road.get(), road) << c.name;
        // Zero in all four cases: a refused header applies nothing, and a read that breaks off in
        // the road never gets as far as the sign.
        EXPECT_EQ(editor_->default_sign->flags, 0u) << c.name;
    }

    std::filesystem::remove(home() / "edit.ini");
    clear_flags();
    // Drops the messages of the broken files above, so that the check below sees what the load of
    // the missing file logs and nothing earlier.
    log_.messages.clear();
    editor_->load_settings();
    EXPECT_EQ(flags(editor_->default_buildings), 0u);
    EXPECT_TRUE(log_.above_info().empty());
}

// Each version a map may have is read up to the format number (here one
// that stops the read); the others stop at the version.
TEST_F(editor_settings, the_settings_file_takes_the_map_versions)
{
    make_defaults();
    editor_->save_settings();
    const std::string good = settings_bytes();
    // Eight accepted versions, then the three refused ones. 506 and 610 lie just outside the range
    // and 608 is a gap within it, so a plain range check would not pass.
    for (uint32_t version : {507u, 508u, 600u, 603u, 605u, 606u, 607u, 609u, 506u, 608u, 610u}) {
        const bool accepted = version != 506 && version != 608 && version != 610;
        std::string bytes = good;
        put_u32(bytes, 0, version);
        // Below 606 the header has no game id and game map version: the
        // format number follows the version.
        if (version < 606)
            bytes.erase(4, 12);
        // For the older versions the twelve erased bytes moved the format number from offset 16 to
        // 4. The number 77 is refused in both layouts, so no item record is read and the rounds do
        // not affect one another.
        put_u32(bytes, version < 606 ? 4 : 16, 77);
        put_settings(bytes);
        // 99 is a marker: a load that gets past the version leaves 0 here, while one that stops at
        // the version leaves the 99 alone.
        controller_->game_map_version = 99;
        editor_->load_settings();
        // The version is stored before it is judged, so this holds for the refused ones too.
        EXPECT_EQ(controller_->current_map_version, version);
        EXPECT_EQ(controller_->game_map_version, accepted ? 0u : 99u) << version;
    }
}

// The old file stays when the new one cannot be made whole.
TEST_F(editor_settings, a_settings_write_without_every_default_keeps_the_old_file)
{
    make_defaults();
    editor_->save_settings();
    const std::string good = settings_bytes();
    // One missing default is enough to make the save give up. The byte-for-byte comparison then
    // shows that the existing file was neither cut short nor partly rewritten.
    editor_->default_sound.reset();
    editor_->save_settings();
    EXPECT_EQ(settings_bytes(), good);
}

// ---- The weather settings --------------------------------------------------

TEST_F(editor_settings, the_weather_settings_load_at_set_up_or_default)
{
    const std::string path = editor_weather_settings_u::path;
    // 720 is the default time, noon, so it shows that the settings fell back; 600 can only come
    // from the file. A missing file is an ordinary start and must stay silent, while a file with
    // the wrong root class is reported.
    const struct {
        const char* name;
        const char* units;  // null: no file
        uint32_t time;
        bool message;
    } cases[] = {
        {"no file", nullptr, 720, false},
        {"a root of another class", "weather_state : .s {\n fog_density: 1\n}\n", 720, true},
        {"a file of its own", "editor_weather_settings : .e {\n time: 600\n profile_name: \"q\"\n}\n", 600, false},
    };
    for (const auto& c : cases) {
        // Each round starts without a file, so the case with none really has none and no round
        // sees its predecessor's.
        std::filesystem::remove(home() / "editor_weather_settings.kul");
        if (c.units)
            put_units(path, c.units);
        log_.messages.clear();
        editor_->setup(controller_.get());
        ASSERT_TRUE(editor_->weather_settings) << c.name;
        EXPECT_EQ(settings().time, c.time) << c.name;
        EXPECT_EQ(settings().state_alt_idx, editor_weather_settings_u::no_state) << c.name;
        EXPECT_FALSE(settings().state_override) << c.name;
        EXPECT_EQ(log_.has("Failed to load weather settings for editor from '/home/editor_weather_settings.kul'!",
                           LOG_ERROR),
                  c.message)
            << c.name;
    }
}

TEST_F(editor_settings, the_weather_settings_keep_an_override_and_report_an_unwritable_home)
{
    // The override, the time and the halo scale all differ from their defaults (none, 720 and
    // 1.0), so finding them after setup() proves that they went through the file.
    store_override();
    settings().time = 1000;
    settings().sun_halo_scale = 2.5f;
    editor_->save_weather_settings();
    editor_->setup(controller_.get());
    EXPECT_EQ(settings().time, 1000u);
    EXPECT_EQ(settings().sun_halo_scale, 2.5f);
    ASSERT_TRUE(settings().state_override);
    EXPECT_EQ(settings().state_override->fog_density, 0.5f);

    // A folder where the write's temporary file would go: the write fails
    // whoever runs the test.
    const std::string before = read_file(home() / "editor_weather_settings.kul");
    // The folder inside keeps the blocking one from being empty, so it cannot be removed or
    // replaced like an empty folder.
    std::filesystem::create_directories(home() / "editor_weather_settings.kul.tmp" / "in_the_way");
    settings().time = 10;
    editor_->save_weather_settings();
    EXPECT_TRUE(log_.has("[editor] Unable to save weather settings '/home/editor_weather_settings.kul'!", LOG_ERROR));
    EXPECT_EQ(read_file(home() / "editor_weather_settings.kul"), before);
    // A failed save leaves the settings in memory as they were edited; the file alone stays
    // behind.
    EXPECT_EQ(settings().time, 10u);
}

// The fog is off over the top camera only; kind 0 switches no camera but
// turns the fog on.
TEST_F(editor_settings, the_fog_follows_the_camera_kind)
{
    weather_u& w = weather();
    // The top camera comes before both of the others, so each expected `true` follows a `false`
    // and cannot be left over from the step before.
    const struct {
        uint32_t kind;
        bool fog;
    } cases[] = {{ECK_top, false}, {ECK_free, true}, {ECK_top, false}, {ECK_base, true}};
    for (const auto& c : cases) {
        editor_->switch_camera(c.kind);
        EXPECT_EQ(w.fog_enabled, c.fog) << c.kind;
    }
}

// A stored state index past the slot keeps the state the time chose.
TEST_F(editor_settings, a_stored_state_index_past_the_slot_keeps_the_time_state)
{
    weather_u& w = weather();
    settings().profile_name.assign_cstr("flow.p");
    // Applies the start-up weather with the given index and returns the resulting fog, or -1 when
    // there is no current state. Seeding again before each call repeats the same random choice,
    // which is what lets the results be compared.
    auto fog_with = [&](uint32_t index) {
        settings().state_alt_idx = index;
        log_.messages.clear();
        w.seed(1);
        controller_->apply_weather();
        return w.state_current ? w.state_current->fog_density : -1.0f;
    };
    const float chosen_by_time = fog_with(editor_weather_settings_u::no_state);
    EXPECT_FLOAT_EQ(fog_with(1), 0.2f);
    EXPECT_FLOAT_EQ(fog_with(0), 0.1f);
    // Profile p has two states, so 7 names none of them. The fog must equal the one chosen without
    // an index, and the warning below tells the user why.
    EXPECT_FLOAT_EQ(fog_with(7), chosen_by_time);
    EXPECT_TRUE(log_.has("[editor] The weather settings name state 7 of a slot with 2 states; the time's state is "
                         "kept.",
                         LOG_WARNING));
}

// ---- The dialog ------------------------------------------------------------

TEST_F(editor_settings, set_takes_the_profile_and_the_typed_time)
{
    weather();
    // "08:30" is 8 * 60 + 30 = 510, a bare "7" is taken as hours (420), and "25:00" wraps round
    // the day: 1500 - 1440 = 60. The minutes differ in every case, so a time left from the round
    // before would fail.
    const struct {
        const char* typed;
        uint32_t minutes;
        const char* shown;
    } cases[] = {{"08:30", 510, "08:30"}, {"7", 420, "07:00"}, {"25:00", 60, "01:00"}};
    for (const auto& c : cases) {
        std::string shown;
        run({[&](editor_settings_dialog_t&, dialog_handle_t w) {
            // Entry 1 of the profile list is flow.q, the second in the flow. A failed ASSERT
            // leaves this step alone; `shown` then stays empty and the comparison after the run
            // fails as well.
            ASSERT_TRUE(backend_.pick(w, 1020, 1));
            ASSERT_TRUE(backend_.type(w, 1000, c.typed));
            ASSERT_TRUE(backend_.click(w, 1051));
            // Read after the click, so it is the time as the dialog wrote it back ("7" becomes
            // "07:00"), not the text that was typed.
            shown = text(w, 1000);
        }});
        EXPECT_EQ(shown, c.shown) << c.typed;
        EXPECT_EQ(settings().time, c.minutes) << c.typed;
        EXPECT_STREQ(settings().profile_name.c_str(), "flow.q") << c.typed;
    }
}

// Without a chosen profile "Set!" does nothing; with a stored override the
// override stays over the new time, without one the controls show the
// flow's state.
TEST_F(editor_settings, set_without_a_profile_or_over_an_override)
{
    weather_u& w = weather();
    run({[&](editor_settings_dialog_t&, dialog_handle_t win) {
        // The default settings name no profile, so nothing is selected, and the time typed next
        // has no profile to go with.
        EXPECT_EQ(backend_.selection(win, 1020), -1);
        backend_.type(win, 1000, "10:00");
        backend_.click(win, 1051);
    }});
    EXPECT_EQ(settings().time, 720u);
    // The weather has not been given a time either: the click stopped before reaching it, not just
    // before the settings.
    EXPECT_TRUE(w.initialising);
    // The editor's own way in runs the same dialog modally.
    clear_editor_dialog_events();
    // The events were cleared just above, so the list compared below is the complete record of
    // this one call, in order. No step is queued, so the run ends by itself.
    editor_->open_settings_dialog();
    const std::vector<editor_dialog_event_t> opened = {
        {111, EDA_opened}, {111, EDA_cursor_shown}, {111, EDA_ran_modal}, {111, EDA_destroyed}};
    EXPECT_EQ(editor_dialog_events(), opened);

    std::string fog_shown;
    run({[&](editor_settings_dialog_t&, dialog_handle_t win) {
        backend_.pick(win, 1020, 1);
        backend_.type(win, 1000, "10:00");
        backend_.click(win, 1051);
        fog_shown = text(win, 1005);
    }});
    // Profile q has a single state, with fog 0.3, so the result does not depend on a random
    // choice; the field shows five decimals.
    EXPECT_EQ(fog_shown, "0.30000");
    EXPECT_FLOAT_EQ(w.state_current->fog_density, 0.3f);

    store_override();
    run({[&](editor_settings_dialog_t&, dialog_handle_t win) {
        backend_.pick(win, 1020, 0);
        backend_.type(win, 1000, "11:00");
        backend_.click(win, 1051);
    }});
    EXPECT_EQ(settings().time, 660u);
    // Profile p alone would give 0.1 or 0.2. The time did change to 11 * 60 = 660, yet the stored
    // override still decides the state.
    EXPECT_FLOAT_EQ(w.state_current->fog_density, 0.5f);
}

// The opacity moves the sun's and the moon's together; a scale typed shows
// at once on both bodies and reaches the settings only with Save And Close;
// an empty field keeps the old number.
TEST_F(editor_settings, opacity_and_scales_edit_live_and_store_on_save)
{
    weather_u& w = weather();
    // Noon lies between 360 and 1200. The update must follow, and the ASSERT makes sure it is day,
    // because the scale fields act on different values by night.
    weather_set_time(w, "p", 720, 1, 1);
    weather_update(w, 0, 1);
    ASSERT_TRUE(w.is_day);
    float stored_while_open = 0.0f;
    std::string caption;
    EXPECT_EQ(run({[&](editor_settings_dialog_t& d, dialog_handle_t win) {
                  // The slider counts in 255ths: 51 / 255 = 0.2. The same number must appear on
                  // both bodies of the edited state and on the live weather.
                  backend_.drag(win, 1120, 51);
                  ASSERT_TRUE(d.edited_state);
                  EXPECT_FLOAT_EQ(d.edited_state->sun->body_color.w, 0.2f);
                  EXPECT_FLOAT_EQ(d.edited_state->moon->body_color.w, 0.2f);
                  EXPECT_FLOAT_EQ(w.state_current->moon->body_color.w, 0.2f);
                  backend_.type(win, 1002, "2.5");
                  EXPECT_EQ(w.celestial.sun_scale, 2.5f);
                  EXPECT_EQ(w.celestial.moon_scale, 2.5f);
                  backend_.type(win, 1003, "");
                  EXPECT_EQ(w.celestial.sun_halo_scale, 1.0f);
                  // Taken while the dialog is open, after 2.5 has reached the live sky: the
                  // settings must still hold 1.0 at this point.
                  stored_while_open = settings().sun_body_scale;
                  caption = backend_.window(win)->caption;
                  // Control 1 is Save And Close, and the modal run returns that same 1. The star
                  // in the caption read just before marks unsaved changes.
                  backend_.click(win, 1);
              }}),
              1);
    EXPECT_EQ(caption, "Editor Settings*");
    EXPECT_EQ(stored_while_open, 1.0f);
    EXPECT_EQ(settings().sun_body_scale, 2.5f);
    EXPECT_EQ(settings().sun_halo_scale, 1.0f);
    ASSERT_TRUE(settings().state_override);
    EXPECT_FLOAT_EQ(settings().state_override->sun->body_color.w, 0.2f);
    EXPECT_TRUE(std::filesystem::exists(home() / "editor_weather_settings.kul"));
}

// At night the third field shows the moon's halo scale: Save And Close keeps
// the sun's overbright scale as it was.
TEST_F(editor_settings, save_at_night_keeps_the_sun_overbright_scale)
{
    weather_u& w = weather();
    weather_set_time(w, "p", 60, 1, 1);
    weather_update(w, 0, 1);
    ASSERT_FALSE(w.is_day);
    // The two scales are given different numbers, so if the moon's 3.0 were stored as the sun's
    // overbright scale, the 1.5 expected below would be gone.
    w.celestial.moon_halo_scale = 3.0f;
    settings().sun_overbright_scale = 1.5f;
    // Starts as true so that the check fails if the step never runs.
    bool enabled = true;
    run({[&](editor_settings_dialog_t&, dialog_handle_t win) {
        enabled = backend_.is_enabled(win, 1004);
        EXPECT_EQ(text(win, 1004), "3.00000");
        // Makes a real edit, so that the save also stores an override: position 16000 comes out as
        // a shadow intensity of 0.5.
        backend_.drag(win, 1123, 16000);
        backend_.click(win, 1);
    }});
    EXPECT_FALSE(enabled);
    EXPECT_EQ(settings().sun_overbright_scale, 1.5f);
    ASSERT_TRUE(settings().state_override);
    EXPECT_FLOAT_EQ(settings().state_override->shadow_intensity, 0.5f);
}

// Cancel puts the stored override back on the weather; Save And Close with
// no edit still writes the file and takes the check box.
TEST_F(editor_settings, cancel_restores_the_override_and_an_unchanged_save_still_writes)
{
    weather_u& w = weather();
    store_override();
    settings().profile_name.assign_cstr("flow.p");
    // Neither the 0 of Cancel nor the 1 of Save And Close, so the result must come from the run.
    int code = -2;
    code = run({[&](editor_settings_dialog_t& d, dialog_handle_t win) {
        backend_.type(win, 1005, "0.9");
        EXPECT_FLOAT_EQ(w.state_current->fog_density, 0.9f);
        d.on_cancel();
    }});
    EXPECT_EQ(code, 0);
    EXPECT_FLOAT_EQ(w.state_current->fog_density, 0.5f);
    // The typed 0.9 reached the live weather but not the stored override, so the dialog edits a
    // state of its own and Cancel has an untouched one to go back to.
    EXPECT_FLOAT_EQ(settings().state_override->fog_density, 0.5f);

    // With the override gone, the check after the next run shows that saving without an edit to
    // the state does not create one.
    settings().state_override.reset();
    EXPECT_EQ(run({[&](editor_settings_dialog_t&, dialog_handle_t win) {
                  backend_.click(win, 1130);
                  backend_.click(win, 1);
              }}),
              1);
    EXPECT_TRUE(editor_->free_camera_to_ground);
    EXPECT_FALSE(settings().state_override);
    EXPECT_TRUE(std::filesystem::exists(home() / "editor_weather_settings.kul"));
}

TEST_F(editor_settings, colours_go_through_the_chooser_in_steps_of_a_255th)
{
    // Packed colours keep red in the lowest byte and blue in the highest of the three. Each part
    // is clamped to 0..1, multiplied by 255 and rounded, halves going to the even number: 2.5 and
    // 1.5 both give 2, while 2.0 gives FF and -1.0 gives 00.
    const struct {
        vec3_t colour;
        uint32_t packed;
    } cases[] = {
        {{0.5f, 0.0f, 1.0f}, 0xFF0080},  // 127.5 to the even 128
        {{2.5f / 255.0f, 1.5f / 255.0f, 2.0f}, 0xFF0202},
        {{-1.0f, 0.2f, 0.0f}, 0x003300},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editor_settings_dialog_t::pack_colour(c.colour), c.packed);
    // The low byte 0x33 becomes x and the high byte 0x99 becomes z, the same order as in packing.
    const vec3_t back = editor_settings_dialog_t::unpack_colour(0x996633);
    EXPECT_EQ(back.x, float(0x33) * (1.0f / 255.0f));
    EXPECT_EQ(back.z, float(0x99) * (1.0f / 255.0f));

    weather();
    // The answers are taken in the order of the clicks in the step: light, body, fog, background.
    // The chooser has red in the highest byte, the reverse of pack_colour(), so 0x33 must end up
    // in x.
    backend_.queue_colour_answer(0x336699);  // the chooser's 0xRRGGBB
    backend_.queue_colour_answer(0x102030);
    backend_.queue_colour_answer(std::nullopt);
    backend_.queue_colour_answer(0x0000FF);
    editor_->background_colour = 0;
    weather_state_u* edited = nullptr;
    run({[&](editor_settings_dialog_t& d, dialog_handle_t win) {
        // Starting values that differ from the answers, with an opacity of 0.25 that a chooser
        // without an opacity must not overwrite.
        d.edited_state->light_diffuse = {0.5f, 0.5f, 0.5f};
        d.edited_state->moon->body_color = {0.0f, 0.0f, 0.0f, 0.25f};
        backend_.click(win, 1053);
        backend_.click(win, 1060);
        backend_.click(win, 1055);
        backend_.click(win, 1050);
        edited = d.edited_state.get();
        EXPECT_EQ(edited->light_diffuse.x, float(0x33) * (1.0f / 255.0f));
        EXPECT_EQ(edited->light_diffuse.z, float(0x99) * (1.0f / 255.0f));
        // Night: the moon's body; its opacity stays.
        EXPECT_EQ(edited->moon->body_color.x, float(0x10) * (1.0f / 255.0f));
        EXPECT_EQ(edited->moon->body_color.w, 0.25f);
        // A cancelled chooser leaves the colour exactly as it was.
        EXPECT_EQ(edited->fog_color.x, 1.0f);
    }});
    // The chooser's blue, 0x0000FF, moves to the third byte when packed, and the top byte is set
    // to FF: 0xFFFF0000.
    EXPECT_EQ(editor_->background_colour, 0xFFFF0000u);
}

TEST_F(editor_settings, export_makes_the_export_folder)
{
    weather();
    run({[&](editor_settings_dialog_t& d, dialog_handle_t win) {
        // Changed in the dialog's own state and never saved, so finding it in the file shows that
        // the export writes what is being edited.
        d.edited_state->fog_density = 0.75f;
        backend_.click(win, 1064);
    }});
    // SetUp makes "/home" but not the folder "export", so an empty string here would mean that the
    // dialog did not create it. The sun's state must be in the same file as its parent.
    const std::string exported = read_file(home() / "export" / "weather_state.kul");
    EXPECT_NE(exported.find("weather_state"), std::string::npos);
    EXPECT_NE(exported.find("sun_state"), std::string::npos);
    // 0.75, as the writer keeps floats: their bits.
    EXPECT_NE(exported.find("fog_density: &3f400000"), std::string::npos) << exported;
    EXPECT_FALSE(log_.has_prefix("Settings dialog is unable to export"));
}

// The look lists over the sky models our model tool makes (each with the
// looks "default" and "pale"), with the weather started.
class editor_settings_looks : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene_.make_fixtures());
        // This fixture does not build on unit_file_fixture, so the classes have to be registered
        // with the scene's unit bank by hand before any of them is made or loaded.
        for (const unit_descriptor_t* descriptor : settings_test_classes())
            register_unit_type(scene_.units()->bank(), descriptor);
        create_global_packets();
        scene_.folder.put("def/weather/def.kul", "KulNunit {\nweather_def : .def {\n}\n}\n");
        ASSERT_TRUE(weather_init());
        previous_ = set_dialog_backend(&backend_);
        test::register_shipped_dialog_templates({editor_settings_dialog_t::resource});
        owner_ptr_ret_t<settings_edit_ctrl_u> made = create_default_unit<settings_edit_ctrl_u>();
        controller_.adopt(made);
        editor_ = static_cast<editor_u*>(controller_->get_editor());
        editor_->map_ctrl.assign(controller_.get());
        owner_ptr_ret_t<editor_weather_settings_u> settings = create_default_unit<editor_weather_settings_u>();
        editor_->weather_settings.adopt(settings);
        // The scene's folder writes text as given, so the enclosing block is added here.
        scene_.folder.put("flow.kul", std::string("KulNunit {\n") + settings_flow_text + "}\n");
        owner_ptr_ret_t<weather_u> weather = create_default_unit<weather_u>();
        controller_->weather.adopt(weather);
        owner_ptr_ret_t<weather_flow_u> flow = load_unit_tree<weather_flow_u>("/flow.kul");
        controller_->weather->flow.adopt(flow);
        // Stops the set-up if the flow did not load, so that the test does not run against a
        // weather without profiles.
        ASSERT_TRUE(controller_->weather->flow);
        controller_->weather->day_start = 360;
        controller_->weather->day_end = 1200;
    }
    void TearDown() override
    {
        controller_.reset();
        clear_editor_dialog_templates();
        set_dialog_backend(previous_);
        // Units released with the controller may still be waiting for destruction; they have to go
        // before the weather and the global packets are taken down, in the reverse order of SetUp.
        run_deferred_unit_destruction();
        weather_shutdown();
        destroy_global_packets();
    }

    test::model_scene_t scene_;
    test::recording_handler_t log_;
    scripted_dialog_backend_t backend_;
    dialog_backend_t* previous_ = nullptr;
    owner_ptr_t<settings_edit_ctrl_u> controller_;
    editor_u* editor_ = nullptr;
};

std::string look_name(token_t look)
{
    char text[token_t::text_capacity];
    token_t::to_string(look, text);
    return text;
}

// A body look chosen by day clears the moon's, by night the sun's; the live
// weather takes it at once.
TEST_F(editor_settings_looks, a_body_look_of_one_body_clears_the_others)
{
    weather_u& w = *controller_->weather.get();
    // The names are the looks expected after the run, in the edited state and, for the sun, in the
    // live weather.
    const struct {
        uint32_t minute;
        const char* sun, *moon;
    } cases[] = {{720, "pale", ""}, {60, "", "pale"}};
    for (const auto& c : cases) {
        weather_set_time(w, "flow.p", c.minute, 1, 1);
        weather_update(w, 0, 1);
        std::unique_ptr<editor_dialog_t> made = editor_->create_settings_dialog();
        auto* dialog = static_cast<editor_settings_dialog_t*>(made.get());
        backend_.queue_modal_step([&](scripted_dialog_backend_t& b, dialog_handle_t win) {
            ASSERT_EQ(b.entry_count(win, 1022), 2) << c.minute;
            // Gives the body that is to be cleared a look to lose: by day the moon has "default"
            // and the sun none, by night both have "default". Otherwise an already empty look
            // would pass unnoticed.
            dialog->edited_state->sun->body_look = token_t{};
            token_t::from_string("default", dialog->edited_state->moon->body_look);
            if (c.minute < 360)
                token_t::from_string("default", dialog->edited_state->sun->body_look);
            // Found by name, so the test does not depend on the order in which the sky model lists
            // its looks.
            const int pale = b.find_prefix(win, 1022, "pale");
            ASSERT_GE(pale, 0);
            b.pick(win, 1022, pale);
        });
        // Unlike in run(), the dialog is owned by this loop body, so its edited state can still be
        // read after the modal run.
        dialog->run_modal();
        EXPECT_EQ(look_name(dialog->edited_state->sun->body_look), c.sun) << c.minute;
        EXPECT_EQ(look_name(dialog->edited_state->moon->body_look), c.moon) << c.minute;
        ASSERT_TRUE(w.state_current && w.state_current->sun) << c.minute;
        EXPECT_EQ(look_name(w.state_current->sun->body_look), c.sun) << c.minute;
    }
}

}  // namespace
}  // namespace zarel
