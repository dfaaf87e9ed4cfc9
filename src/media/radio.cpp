#include "media/radio.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <memory>

#include "media/live_stream_def.h"
#include "sound/ds8_device.h"
#include "sound/sound_system.h"
#include "sound/sound_unit.h"
#include "system/cvar.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(radio_u, "radio")

namespace {

constinit cvar_t g_stream_exts = make_cvar("g_stream_exts", ".ogg;.mp3", CVAR_STRING, 1, 0);

// Ogg entries play as sounds of the sound system: streamed music.
constexpr uint32_t ogg_entry_flags = SOUND_STREAMED | SOUND_MUSIC;

// Lines end with CR LF; the indented lines begin with a tab.
constexpr const char* default_live_streams =
    "KulNunit\r\n"
    "{\r\n"
    "\t#\r\n"
    "\t#\tStream data format: \"URL of the live stream | Name for the radio as listed in Radio screen\"\r\n"
    "\t#\r\n"
    "\t#\t!!! WARNING !!!  mms streams are not supported!\r\n"
    "\t#\r\n"
    "\t#\tremove the leading '#' character on the \"stream_data[]\" line below and enter\r\n"
    "\t#\ta correct URL of the stream to have the Internet radio offered in the Radio screen\r\n"
    "\t#\tyou can enter multiple lines in the same format, each defining additional radios\r\n"
    "\t#\r\n"
    "\r\n"
    "live_stream_def : .live_streams {\r\n"
    "#\tstream_data[]: \"URL of mp3 live stream|My Radio\"\r\n"
    "}\r\n"
    "}\r\n";

bool is_stream_line(const std::string& entry) { return entry.find('|') != std::string::npos; }

// The text from the last "." of the entry, "" without one.
std::string extension_of(const std::string& entry)
{
    const size_t dot = entry.rfind('.');
    return dot == std::string::npos ? std::string() : entry.substr(dot);
}

std::string lower_cased(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// ".ogg" and ".mp3", then each extension of g_stream_exts not among them
// yet, compared as written: an extension in capitals never matches a file,
// whose extension is lower-cased first.
std::vector<std::string> music_extensions()
{
    std::vector<std::string> extensions{".ogg", ".mp3"};
    const std::string listed = cvar_value_string(&g_stream_exts);
    size_t start = 0;
    while (start <= listed.size()) {
        size_t end = listed.find(';', start);
        if (end == std::string::npos)
            end = listed.size();
        const std::string extension = listed.substr(start, end - start);
        if (!extension.empty() && std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
            extensions.push_back(extension);
        start = end + 1;
    }
    return extensions;
}

void append_streams(std::vector<std::string>& playlist, const live_stream_def_u& list)
{
    for (uint32_t i = 0; i < list.stream_data.count(); ++i)
        playlist.emplace_back(list.stream_data[i].c_str());
}

// The sound object the ds8 device plays on, heard by the media players
// too; null without one.
dsound::sound_t* current_output()
{
    auto* device = dynamic_cast<ds8_device_t*>(sound_current_device());
    return device ? device->output() : nullptr;
}

}  // namespace

void radio_register_cvars(int phase)
{
    if (phase == 1 && g_stream_exts.hash == 0 && !g_stream_exts.chain_prev)
        cvar_register(&g_stream_exts, false);
    else if (phase == 2 && g_stream_exts.hash != 0)
        cvar_unregister(&g_stream_exts);
}

cvar_t& radio_stream_exts_cvar() { return g_stream_exts; }

std::string radio_parse_stream_url(const std::string& entry)
{
    size_t cut = entry.rfind('|');
    if (cut == std::string::npos)
        cut = entry.find_last_of("/\\");
    return cut == std::string::npos ? entry : entry.substr(cut + 1);
}

std::string radio_entry_display_name(const std::string& entry)
{
    size_t cut = entry.find('|');
    if (cut == std::string::npos)
        cut = entry.find_last_of("/\\");
    return cut == std::string::npos ? entry : entry.substr(cut + 1);
}

bool write_default_live_streams()
{
    const char* path = radio_u::player_streams_path;
    if (fs_file_exists(path))
        return true;
    const auto write = [](file_t& file) { return file.write(default_live_streams, std::strlen(default_live_streams)); };
    if (ufs_write_replacing(path, write))
        return true;
    log_error("[radio] The default stream list %s could not be written.", path);
    return false;
}

void radio_u::destroy_attributes()
{
    stop();
    destroy_unit_table(&descriptor, this);
    unit_base_t::destroy_attributes();
}

void radio_u::release_entry()
{
    sound.reset();
    player.reset();
    opening = false;
    paused_while_inactive = false;
}

// An empty entry plays the current one again: its sound is asked to play,
// its media player runs on from where it stopped.
void radio_u::play(const std::string& entry)
{
    if (paused && !disabled_stop)
        return;
    if (!entry.empty()) {
        release_entry();
        current_entry = entry;
        failed_openings = 0;
    }
    if (current_entry.empty())
        return;
    if (!sound && !player && !open_current())
        return;
    if (cvar_get_int(&sound_music_enabled_cvar()) == 0)
        return;
    paused = false;
    if (sound) {
        sound->play();
        return;
    }
    // A player open at once starts at once; one still opening starts in the
    // update that finds it open, which sees a failure too.
    std::string reason;
    if (!opening || poll_opening(reason) == media::media_open_t::ready)
        start_player();
}

// A stream line always plays as a stream, whatever its name ends with.
bool radio_u::open_current()
{
    if (is_stream_line(current_entry))
        return open_stream(current_entry.substr(0, current_entry.rfind('|')));
    if (strcasecmp(extension_of(current_entry).c_str(), ".ogg") == 0) {
        sound.assign(sound_create(current_entry.c_str(), ogg_entry_flags, -1));
        if (sound)
            return true;
        log_error("[radio] Failed to play (%s)", current_entry.c_str());
        return false;
    }
    return open_file();
}

bool radio_u::open_stream(const std::string& url)
{
    std::unique_ptr<media::media_player_t> made = player_factory(current_output(), open_wait);
    std::string reason = "no media player";
    if (!made || !made->open_url(url.c_str(), reason)) {
        log_open_failure(reason);
        return false;
    }
    player = std::move(made);
    opening = true;
    return true;
}

void radio_u::log_open_failure(const std::string& reason) const
{
    if (is_stream_line(current_entry))
        log_error("[Radio] Failed to load stream! (%s)", current_entry.c_str());
    else
        log_error("[radio] Failed to play (%s)", current_entry.c_str());
    log_info("[mp3] %s", reason.c_str());
}

// The player reads the file the file system opens, by the path on disk it
// reports. A member of an archive reports its archive's path joined with its
// own, which is no file: such an entry fails.
bool radio_u::open_file()
{
    std::string native;
    if (std::unique_ptr<file_t> file = fs_open_read(current_entry.c_str()))
        file->native_path(native);
    std::string reason = "the file cannot be opened";
    std::unique_ptr<media::media_player_t> made;
    if (!native.empty())
        made = player_factory(current_output(), open_wait);
    if (!made || !made->open_file(native.c_str(), reason)) {
        log_open_failure(reason);
        return false;
    }
    player = std::move(made);
    opening = true;
    return true;
}

media::media_open_t radio_u::poll_opening(std::string& reason)
{
    const media::media_open_t state = player->poll_open(reason);
    if (state == media::media_open_t::ready) {
        opening = false;
        failed_openings = 0;
    }
    return state;
}

bool radio_u::finish_opening()
{
    std::string reason;
    switch (poll_opening(reason)) {
    case media::media_open_t::opening:
        return false;
    case media::media_open_t::ready:
        if (!paused && cvar_get_int(&sound_music_enabled_cvar()) != 0)
            start_player();
        return player != nullptr;
    case media::media_open_t::failed:
        break;
    }
    log_open_failure(reason);
    release_entry();
    // Every entry of the list failed in turn: the radio falls silent rather
    // than knock on dead stations for ever.
    const uint32_t failed = failed_openings + 1;
    if (failed < playlist.size()) {
        play_next();
        // The count goes on while the next entry opens; one open at once
        // has ended the run of failures.
        if (opening)
            failed_openings = failed;
    }
    return false;
}

void radio_u::start_player()
{
    player->set_volume(ds8_volume_from_gain(sound_music_volume()));
    if (!player->run()) {
        log_error("[radio] Failed to play (%s)", current_entry.c_str());
        player.reset();
        return;
    }
    log_info("[mp3] DirectShow graph: %s", player->chain().c_str());
}

bool radio_u::is_playing()
{
    if (sound)
        return (sound->flags & SOUND_PLAY_REQUESTED) != 0;
    if (player)
        return player->is_running() && player->poll_completion() == media::media_completion_t::none;
    return false;
}

void radio_u::stop()
{
    release_entry();
    current_entry.clear();
    paused = false;
}

void radio_u::pause()
{
    if (paused)
        return;
    if (sound)
        sound->stop();
    if (player)
        player->pause();
    paused = true;
}

void radio_u::resume()
{
    if (!paused)
        return;
    paused = false;
    if (sound)
        sound->play();
    // An opening player starts when it is open.
    if (player && !opening)
        player->run();
}

void radio_u::set_volume(float volume)
{
    if (player)
        player->set_volume(ds8_volume_from_gain(volume));
}

void radio_u::update(bool application_active)
{
    if (!sound && !player)
        return;
    if (opening && !finish_opening())
        return;
    if (cvar_get_int(&sound_music_enabled_cvar()) == 0) {
        disabled_stop = true;
        pause();
        return;
    }
    if (paused) {
        if (disabled_stop) {
            play(std::string());
            disabled_stop = false;
        }
        return;
    }
    // An Ogg entry plays on while the application is inactive; a media
    // player waits for it.
    if (is_playing()) {
        if (player && !application_active && !paused_while_inactive) {
            player->pause();
            paused_while_inactive = true;
        }
        return;
    }
    if (player && paused_while_inactive) {
        if (application_active) {
            player->run();
            paused_while_inactive = false;
        }
        return;
    }
    play_next();
}

// The entry after the current one, the first after the last; the first when
// the current one is not in the list.
void radio_u::play_next()
{
    if (playlist.empty())
        return;
    auto at = std::find(playlist.begin(), playlist.end(), current_entry);
    if (at != playlist.end())
        ++at;
    if (at == playlist.end())
        at = playlist.begin();
    // The entry is copied: play replaces the current one.
    const std::string next = *at;
    play(next);
}

void radio_u::load_playlist(const live_stream_def_u* game_streams)
{
    playlist.clear();
    list_music_files(music_extensions());
    if (fs_file_exists(player_streams_path)) {
        if (owner_ptr_t<live_stream_def_u> own = load_unit_tree<live_stream_def_u>(player_streams_path))
            append_streams(playlist, *own.get());
    }
    if (game_streams && game_streams->is_live())
        append_streams(playlist, *game_streams);
}

// Breadth first, each folder's entries in name order, within the limits: a
// folder that links back into itself lists a bounded number of folders, not
// a number that doubles with every level.
void radio_u::list_music_files(const std::vector<std::string>& extensions)
{
    fs_device_t* root = fs_root_device();
    if (!root)
        return;
    std::deque<std::string> folders{music_folder};
    uint32_t listed = 0;
    while (!folders.empty()) {
        if (listed == max_music_folders) {
            log_warning("[radio] %s holds more than %u folders; the rest is not listed.", music_folder,
                        max_music_folders);
            return;
        }
        ++listed;
        std::unique_ptr<fs_dir_list_t> entries = root->list(folders.front().c_str(), true);
        folders.pop_front();
        if (!entries)
            continue;
        std::sort(entries->begin(), entries->end(),
                  [](const fs_dir_entry_t& a, const fs_dir_entry_t& b) { return a.name < b.name; });
        for (const fs_dir_entry_t& entry : *entries) {
            if (entry.type == FS_ENTRY_DIRECTORY) {
                folders.push_back(entry.name);
                continue;
            }
            if (entry.type != FS_ENTRY_FILE)
                continue;
            const size_t slash = entry.name.rfind('/');
            const std::string file_name = slash == std::string::npos ? entry.name : entry.name.substr(slash + 1);
            const std::string extension = lower_cased(extension_of(file_name));
            if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
                continue;
            if (playlist.size() == max_playlist_entries) {
                log_warning("[radio] %s holds more than %u music files; the rest is not listed.", music_folder,
                            max_playlist_entries);
                return;
            }
            playlist.push_back(entry.name);
        }
    }
}

}  // namespace zarel
