// The radio's playlist and its way through it, with Ogg entries on the sound
// system (the ds8 device on a fake output whose clock the test moves) and a
// media player of the test's own for every other entry.
#include "media/radio.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "media/live_stream_def.h"
#include "sound/ds8_device.h"
#include "sound/ds8_module.h"
#include "sound/sound_system.h"
#include "sound/sound_unit.h"
#include "radio_fixture.h"
#include "support/fake_dsound.h"
#include "support/temp_folder.h"
#include "support/test_sound.h"
#include "system/cvar.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// What the fake players were asked, the entries they refuse at once, those
// that take polls to open and those that fail while they open.
struct player_script_t {
    std::set<std::string> refused;
    std::map<std::string, int> polls_to_open;
    std::set<std::string> fail_opening;
    std::vector<std::string> opened;
};
player_script_t& script()
{
    static player_script_t s;
    return s;
}

class fake_player_t : public media::media_player_t {
public:
    bool open_file(const char* native_path, std::string& error) override { return open("file " + std::string(native_path), error); }
    bool open_url(const char* url, std::string& error) override { return open("url " + std::string(url), error); }
    media::media_open_t poll_open(std::string& error) override
    {
        ++polls;
        if (script().fail_opening.count(what)) {
            error = "it did not start in time";
            return media::media_open_t::failed;
        }
        const auto wait = script().polls_to_open.find(what);
        return wait != script().polls_to_open.end() && polls <= wait->second ? media::media_open_t::opening
                                                                               : media::media_open_t::ready;
    }
    bool run() override
    {
        running = true;
        ++runs;
        return true;
    }
    bool pause() override
    {
        running = false;
        ++pauses;
        return true;
    }
    bool is_running() const override { return running; }
    media::media_completion_t poll_completion() override { return completion; }
    void set_volume(int32_t hundredths_of_decibel) override { volume = hundredths_of_decibel; }
    std::string chain() const override { return "source -> decoder -> sink"; }
    uint64_t frames_delivered() const override { return 0; }

    bool running = false;
    int runs = 0;
    int pauses = 0;
    int polls = 0;
    std::string what;
    int32_t volume = 1;
    media::media_completion_t completion = media::media_completion_t::none;

private:
    bool open(const std::string& asked, std::string& error)
    {
        what = asked;
        script().opened.push_back(what);
        if (!script().refused.count(what))
            return true;
        error = "refused by the test";
        return false;
    }
};

std::unique_ptr<media::media_player_t> make_fake_player(dsound::sound_t*, std::chrono::milliseconds)
{
    return std::make_unique<fake_player_t>();
}

class radio_test : public test::radio_fixture {
protected:
    void SetUp() override
    {
        script() = player_script_t();
        radio_fixture::SetUp();
        radio_->player_factory = &make_fake_player;
    }
    void TearDown() override
    {
        destroy_unit(game_streams_.get());
        game_streams_ = link_ptr_t<live_stream_def_u>();
        radio_fixture::TearDown();
    }

    // One frame of the game: the sound device, the sound system, the radio;
    // then that much time is heard.
    void frame(bool active = true, double seconds = 0.0)
    {
        device_->update();
        sound_update();
        radio_->update(active);
        run_deferred_unit_destruction();
        fake_.advance(seconds);
    }
    fake_player_t* player() const { return dynamic_cast<fake_player_t*>(radio_->player.get()); }
    void set_music(const char* enabled) { cvar_set_value(find_cvar("s_music_enabled"), enabled); }
    live_stream_def_u* game_streams(std::initializer_list<const char*> lines)
    {
        owner_ptr_ret_t<live_stream_def_u> made = create_default_unit<live_stream_def_u>();
        game_streams_.assign(static_cast<live_stream_def_u*>(made.take()));
        for (const char* line : lines) {
            const uint32_t n = game_streams_->stream_data.count();
            game_streams_->stream_data.set_count(n + 1);
            game_streams_->stream_data[n] = string_dyn_t(line);
        }
        return game_streams_.get();
    }

    // Installed before the fixture makes its device.
    test::fake_dsound_t fake_;
    // Held by no owner, so that a test can destroy it.
    link_ptr_t<live_stream_def_u> game_streams_;
};

TEST_F(radio_test, the_name_shown_is_the_text_after_the_last_bar_or_separator)
{
    const struct {
        const char* entry;
        const char* name;
    } cases[] = {
        {"http://radio.example/live.mp3|My Radio", "My Radio"},
        {"http://a/b|c|Last", "Last"},
        {" http://a/b | spaced ", " spaced "},
        {"/home/music/rock/song.mp3", "song.mp3"},
        {"C:\\music\\song.ogg", "song.ogg"},
        {"/home/music/a\\b.mp3", "b.mp3"},
        {"plain", "plain"},
        {"http://a/b|", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(radio_parse_stream_url(c.entry), c.name) << c.entry;
}

// A list shows a stream by the name after its first bar, blank kept, and a
// file by its name after the last separator.
TEST_F(radio_test, the_listed_name_is_the_text_after_the_first_bar_or_separator)
{
    const struct {
        const char* entry;
        const char* name;
    } cases[] = {
        {"http://x|  Rock", "  Rock"},
        {"http://a/b|c|Last", "c|Last"},
        {"/home/music/a.ogg", "a.ogg"},
        {"C:\\music\\b.ogg", "b.ogg"},
        {"plain", "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(radio_entry_display_name(c.entry), c.name) << c.entry;
}

// Music files first (each folder in name order, the folders after the files
// of the folder above), then the player's streams, then the game's.
TEST_F(radio_test, the_playlist_holds_the_music_files_of_the_listed_extensions_then_the_streams)
{
    for (const char* name : {"home/music/b.ogg", "home/music/A.MP3", "home/music/c.wav", "home/music/d.FLAC",
                             "home/music/e.flac", "home/music/rock/f.mp3", "home/music/rock.mp3/g.txt",
                             "home/music/noext"})
        folder_.put(name, "x");
    folder_.put("home/live_streams.kul", "KulNunit {\nlive_stream_def : .mine {\n stream_data[]: \"http://own/a|Own\"\n"
                                         " stream_data[]: \"http://own/b|Own B\"\n}\n}\n");
    live_stream_def_u* game = game_streams({"http://game/x|Game"});

    const struct {
        const char* extensions;
        std::vector<std::string> files;
    } cases[] = {
        {".ogg;.mp3", {"/home/music/A.MP3", "/home/music/b.ogg", "/home/music/rock/f.mp3"}},
        // Capitals in the setting never match: file extensions are lower-cased.
        {".FLAC", {"/home/music/A.MP3", "/home/music/b.ogg", "/home/music/rock/f.mp3"}},
        {".flac;;.ogg",
         {"/home/music/A.MP3", "/home/music/b.ogg", "/home/music/d.FLAC", "/home/music/e.flac",
          "/home/music/rock/f.mp3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extensions);
        cvar_set_value(&radio_stream_exts_cvar(), c.extensions);
        radio_->load_playlist(game);
        std::vector<std::string> expected = c.files;
        for (const char* stream : {"http://own/a|Own", "http://own/b|Own B", "http://game/x|Game"})
            expected.push_back(stream);
        EXPECT_EQ(radio_->playlist, expected);
    }
    // Without the game's list, and after it died.
    radio_->load_playlist(nullptr);
    EXPECT_EQ(radio_->playlist.back(), "http://own/b|Own B");
    destroy_unit(game);
    radio_->load_playlist(game_streams_.get());
    EXPECT_EQ(radio_->playlist.back(), "http://own/b|Own B");
}

// A folder that links back into itself is listed within the bound, once a
// level, not once for every way down.
TEST_F(radio_test, a_music_folder_that_links_back_into_itself_is_listed_within_the_bound)
{
    folder_.put("home/music/song.mp3", "x");
    std::filesystem::create_directory_symlink(".", folder_ / "home/music/again");
    std::filesystem::create_directory_symlink(".", folder_ / "home/music/more");
    radio_->load_playlist(nullptr);
    EXPECT_LE(radio_->playlist.size(), size_t(radio_u::max_music_folders));
    EXPECT_EQ(radio_->playlist.front(), "/home/music/song.mp3");
    EXPECT_TRUE(log_.has_prefix("[radio] /home/music holds more than 4096 folders"));
}

TEST_F(radio_test, the_default_player_list_is_written_when_missing_and_adds_no_stream)
{
    ASSERT_TRUE(write_default_live_streams());
    const std::string written = test::read_text_file(folder_ / "home/live_streams.kul");
    EXPECT_EQ(written,
              "KulNunit\r\n{\r\n\t#\r\n"
              "\t#\tStream data format: \"URL of the live stream | Name for the radio as listed in Radio screen\"\r\n"
              "\t#\r\n\t#\t!!! WARNING !!!  mms streams are not supported!\r\n\t#\r\n"
              "\t#\tremove the leading '#' character on the \"stream_data[]\" line below and enter\r\n"
              "\t#\ta correct URL of the stream to have the Internet radio offered in the Radio screen\r\n"
              "\t#\tyou can enter multiple lines in the same format, each defining additional radios\r\n"
              "\t#\r\n\r\nlive_stream_def : .live_streams {\r\n"
              "#\tstream_data[]: \"URL of mp3 live stream|My Radio\"\r\n}\r\n}\r\n");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "home/live_streams.kul.tmp"));
    log_.messages.clear();
    radio_->load_playlist(nullptr);
    EXPECT_TRUE(radio_->playlist.empty());
    EXPECT_TRUE(log_.messages.empty()) << log_.messages.front().first;

    // The player's own list is never written over.
    folder_.put("home/live_streams.kul", "mine");
    ASSERT_TRUE(write_default_live_streams());
    EXPECT_EQ(test::read_text_file(folder_ / "home/live_streams.kul"), "mine");
}

// A stream line plays the URL before its last bar, whatever its name ends
// with; an entry without a bar is a file the player opens by its path on
// disk.
TEST_F(radio_test, stream_lines_play_their_url_and_other_entries_their_file)
{
    folder_.put("home/music/song.mp3", "x");
    const struct {
        std::string entry;
        std::string opened;
    } cases[] = {
        {"http://radio.example/a|b|Name", "url http://radio.example/a|b"},
        {"http://radio.example/live|Night.ogg", "url http://radio.example/live"},
        {"/home/music/song.mp3", "file " + folder_.path() + "/home/music/song.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        log_.messages.clear();
        radio_->play(c.entry);
        ASSERT_NE(player(), nullptr);
        EXPECT_EQ(script().opened.back(), c.opened);
        EXPECT_TRUE(player()->running);
        EXPECT_EQ(player()->volume, ds8_volume_from_gain(sound_music_volume()));
        EXPECT_TRUE(log_.has("[mp3] DirectShow graph: source -> decoder -> sink", LOG_INFO));
        EXPECT_TRUE(radio_->is_playing());
        EXPECT_EQ(radio_->sound.get(), nullptr);
    }
}

// A failed entry holds neither a sound nor a player: the radio stays silent
// on it and its updates do nothing until the next play.
TEST_F(radio_test, entries_that_cannot_play_log_their_message_and_leave_the_radio_silent)
{
    folder_.put("home/music/broken.mp3", "x");
    script().refused.insert("file " + folder_.path() + "/home/music/broken.mp3");
    script().refused.insert("url mms://radio.example/live");
    radio_->playlist = {"/home/music/missing.mp3", "/home/music/broken.mp3", "mms://radio.example/live|Old"};
    const struct {
        const char* entry;
        const char* message;
    } cases[] = {
        {"/home/music/missing.mp3", "[radio] Failed to play (/home/music/missing.mp3)"},
        {"/home/music/broken.mp3", "[radio] Failed to play (/home/music/broken.mp3)"},
        {"mms://radio.example/live|Old", "[Radio] Failed to load stream! (mms://radio.example/live|Old)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        log_.messages.clear();
        radio_->play(c.entry);
        EXPECT_TRUE(log_.has(c.message, LOG_ERROR));
        EXPECT_EQ(radio_->player.get(), nullptr);
        EXPECT_EQ(radio_->current_entry, c.entry);
        const size_t opened = script().opened.size();
        frame();
        frame();
        EXPECT_EQ(script().opened.size(), opened) << "no next entry";
        EXPECT_FALSE(radio_->is_playing());
    }
}

// A station opens behind the frames: it starts in the update that finds it
// open, and not while the radio is paused (the resume starts it then).
TEST_F(radio_test, a_station_that_takes_frames_to_open_starts_when_it_is_open)
{
    script().polls_to_open["url http://slow"] = 3;
    radio_->play("http://slow|Slow");
    ASSERT_NE(player(), nullptr);
    EXPECT_TRUE(radio_->opening);
    EXPECT_EQ(player()->runs, 0);
    frame();
    frame();
    EXPECT_EQ(player()->runs, 0);
    EXPECT_EQ(script().opened.size(), 1u) << "no next entry while it opens";
    frame();
    EXPECT_FALSE(radio_->opening);
    EXPECT_EQ(player()->runs, 1);
    EXPECT_TRUE(radio_->is_playing());
    EXPECT_TRUE(log_.has("[mp3] DirectShow graph: source -> decoder -> sink", LOG_INFO));

    radio_->play("http://slow|Slow");
    radio_->pause();
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_FALSE(radio_->opening);
    EXPECT_EQ(player()->runs, 0);
    radio_->resume();
    EXPECT_EQ(player()->runs, 1);
}

// A station that fails while it opens is given up with its message and the
// next entry plays; when every entry fails in turn the radio falls silent
// after one round of the list rather than try them for ever.
TEST_F(radio_test, a_station_that_fails_to_open_gives_way_to_the_next_for_one_round)
{
    radio_->playlist = {"http://a|A", "http://b|B", "http://c|C"};
    script().fail_opening = {"url http://a", "url http://b"};
    radio_->play("http://a|A");
    frame();
    EXPECT_TRUE(log_.has("[Radio] Failed to load stream! (http://a|A)", LOG_ERROR));
    EXPECT_TRUE(log_.has("[mp3] it did not start in time", LOG_INFO));
    EXPECT_EQ(radio_->current_entry, "http://b|B");
    frame();
    EXPECT_EQ(radio_->current_entry, "http://c|C");
    frame();
    EXPECT_TRUE(radio_->is_playing());

    script().fail_opening.insert("url http://c");
    player()->completion = media::media_completion_t::ended;
    frame();
    EXPECT_EQ(radio_->current_entry, "http://a|A");
    frame();
    frame();
    EXPECT_EQ(radio_->current_entry, "http://c|C");
    frame();
    EXPECT_EQ(radio_->player.get(), nullptr);
    const size_t opened = script().opened.size();
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(script().opened.size(), opened) << "silent after a round of failures";
    EXPECT_FALSE(radio_->is_playing());
}

TEST_F(radio_test, the_last_entry_is_followed_by_the_first)
{
    radio_->playlist = {"http://a|A", "http://b|B", "http://c|C"};
    radio_->play("http://b|B");
    std::vector<std::string> played{radio_->current_entry};
    for (int i = 0; i < 3; ++i) {
        player()->completion = media::media_completion_t::ended;
        frame();
        played.push_back(radio_->current_entry);
    }
    EXPECT_EQ(played, (std::vector<std::string>{"http://b|B", "http://c|C", "http://a|A", "http://b|B"}));
    // A failure while playing moves on as well.
    player()->completion = media::media_completion_t::failed;
    frame();
    EXPECT_EQ(radio_->current_entry, "http://c|C");

    // An entry the list does not hold is followed by the first; an empty
    // list plays nothing after it.
    radio_->play("http://elsewhere|X");
    player()->completion = media::media_completion_t::ended;
    frame();
    EXPECT_EQ(radio_->current_entry, "http://a|A");
    radio_->playlist.clear();
    player()->completion = media::media_completion_t::ended;
    frame();
    EXPECT_EQ(radio_->current_entry, "http://a|A");
    EXPECT_FALSE(radio_->is_playing());
}

// Switched off, the radio pauses whatever plays; switched on again, the
// same entry plays on. An entry asked for while music is off waits.
TEST_F(radio_test, music_switched_off_pauses_the_entry_and_switched_on_resumes_it)
{
    ASSERT_TRUE(test::make_test_sound(folder_ / "home/music/long.ogg", 1, 22050, 66150));
    radio_->play("/home/music/long.ogg");
    ASSERT_NE(radio_->sound.get(), nullptr);
    EXPECT_EQ(radio_->sound->flags & (SOUND_STREAMED | SOUND_MUSIC | SOUND_LOOPED | SOUND_3D),
              uint32_t(SOUND_STREAMED | SOUND_MUSIC));
    EXPECT_EQ(radio_->sound->group_key, -1);
    frame(true, 0.1);
    EXPECT_TRUE(radio_->is_playing());

    set_music("0");
    frame(true, 0.1);
    EXPECT_TRUE(radio_->paused);
    EXPECT_TRUE(radio_->disabled_stop);
    EXPECT_FALSE(radio_->is_playing());
    frame(true, 0.1);
    EXPECT_EQ(radio_->current_entry, "/home/music/long.ogg") << "a paused entry is not over";

    set_music("1");
    frame(true, 0.1);
    EXPECT_FALSE(radio_->paused);
    EXPECT_FALSE(radio_->disabled_stop);
    EXPECT_TRUE(radio_->is_playing());
    EXPECT_EQ(radio_->current_entry, "/home/music/long.ogg");

    // The same with a media player: paused, then run on.
    radio_->play("http://a|A");
    set_music("0");
    frame();
    EXPECT_FALSE(player()->running);
    EXPECT_EQ(player()->pauses, 1);
    set_music("1");
    frame();
    EXPECT_TRUE(player()->running);
    EXPECT_EQ(player()->runs, 2);

    // Asked for while music is off, the entry is ready but does not start.
    set_music("0");
    radio_->stop();
    radio_->play("http://b|B");
    ASSERT_NE(player(), nullptr);
    EXPECT_FALSE(player()->running);
    frame();
    set_music("1");
    frame();
    EXPECT_TRUE(player()->running);
}

// The player's pause holds until resume: neither music nor a new entry
// starts it meanwhile.
TEST_F(radio_test, a_paused_radio_stays_paused_until_it_is_resumed)
{
    radio_->playlist = {"http://a|A", "http://b|B"};
    radio_->play("http://a|A");
    radio_->pause();
    EXPECT_FALSE(player()->running);
    frame();
    radio_->play("http://b|B");
    EXPECT_EQ(radio_->current_entry, "http://a|A");
    EXPECT_FALSE(player()->running);
    radio_->resume();
    EXPECT_TRUE(player()->running);
    frame();
    EXPECT_EQ(radio_->current_entry, "http://a|A");

    radio_->stop();
    EXPECT_EQ(radio_->player.get(), nullptr);
    EXPECT_TRUE(radio_->current_entry.empty());
    EXPECT_FALSE(radio_->paused);
}

// While the application is inactive a media player waits; an Ogg entry plays
// on (the sound device decides what it hears).
TEST_F(radio_test, a_player_entry_waits_while_the_application_is_inactive_and_an_ogg_entry_plays_on)
{
    radio_->play("http://a|A");
    frame(false);
    EXPECT_FALSE(player()->running);
    EXPECT_TRUE(radio_->paused_while_inactive);
    frame(false);
    EXPECT_EQ(player()->pauses, 1);
    EXPECT_EQ(radio_->current_entry, "http://a|A") << "a player waiting is not over";
    frame(true);
    EXPECT_TRUE(player()->running);
    EXPECT_FALSE(radio_->paused_while_inactive);

    ASSERT_TRUE(test::make_test_sound(folder_ / "home/music/long.ogg", 1, 22050, 66150));
    radio_->play("/home/music/long.ogg");
    frame(false, 0.1);
    frame(false, 0.1);
    EXPECT_TRUE(radio_->is_playing());
    EXPECT_FALSE(radio_->paused_while_inactive);
}

// An Ogg entry ends when its sound has been heard to the end: the next one
// starts.
TEST_F(radio_test, an_ogg_entry_that_ends_is_followed_by_the_next)
{
    ASSERT_TRUE(test::make_test_sound(folder_ / "home/music/a.ogg", 1, 22050, 4410));
    ASSERT_TRUE(test::make_test_sound(folder_ / "home/music/b.ogg", 1, 22050, 4410));
    radio_->load_playlist(nullptr);
    ASSERT_EQ(radio_->playlist.size(), 2u);
    radio_->play(radio_->playlist[0]);
    for (int i = 0; i < 20 && radio_->current_entry == "/home/music/a.ogg"; ++i)
        frame(true, 0.1);
    EXPECT_EQ(radio_->current_entry, "/home/music/b.ogg");
    EXPECT_TRUE(radio_->is_playing());
}

}  // namespace
}  // namespace zarel
