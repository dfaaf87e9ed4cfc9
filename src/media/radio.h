// The radio: the player's own music files and internet radio streams, played
// in the game and in the radio screen. The playlist holds the music files of
// "/home/music" and the stream lines of two lists, the player's own
// ("/home/live_streams.kul") and the game's (a live_stream_def_u of the
// world definitions). Ogg Vorbis files play as streamed music sounds of the
// sound system; every other file and every stream plays through a media
// player (platform/media_player.h). The radio follows s_music_enabled and
// s_music_volume, pauses a media player while the application is inactive
// and moves on to the next entry when one ends.
//
// Entries are file paths of the file system, or stream lines: a URL, a bar
// "|" and the name the radio screen shows; the part before the last bar is
// the URL.
//
// Main thread; the media player's own threads open and decode behind it and
// are only polled: a station that takes seconds to answer never holds a
// frame. One whose opening fails or runs out of time is given up with its
// message, and the radio goes on with the next entry (once round the
// playlist at most, so a list of dead stations falls silent).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/media_player.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class live_stream_def_u;
class sound_u;
struct cvar_t;

// "g_stream_exts": the extensions (with the dot, separated by ";") of the
// music files the radio lists besides ".ogg" and ".mp3". Phase 1 registers
// it, phase 2 takes it away.
void radio_register_cvars(int phase);
cvar_t& radio_stream_exts_cvar();

// The name the radio screen shows for an entry: the part after the last
// "|"; without one the part after the last "/" or "\"; without either the
// whole entry.
std::string radio_parse_stream_url(const std::string& entry);
// What a list shows of an entry: the text after its first '|' (a stream's
// name, its leading blank kept), else after its last '/' or backslash, else the
// whole entry.
std::string radio_entry_display_name(const std::string& entry);

// The player's list "/home/live_streams.kul", written with its commented
// example when it is missing. False (logged) when it could not be written.
bool write_default_live_streams();

class radio_u : public unit_base_t {
    ZL_UNIT_CLASS_CUSTOM(radio_u, unit_base_t)

    static constexpr const char* music_folder = "/home/music";
    static constexpr const char* player_streams_path = "/home/live_streams.kul";
    // How far the music folder is listed: a folder tree larger than this (or
    // one that links back into itself) is cut there.
    static constexpr uint32_t max_music_folders = 4096;
    static constexpr uint32_t max_playlist_entries = 65536;

    // Stops whatever plays.
    void destroy_attributes() override;
    // One radio per game controller: never copied.
    unit_base_t* clone() const override { return nullptr; }

    // Plays an entry, or with an empty text the current entry again. Nothing
    // while the player has paused the radio; nothing starts while music is
    // switched off (the entry waits).
    void play(const std::string& entry);
    // An Ogg entry's sound is asked to play; a media player runs and has not
    // ended or failed.
    bool is_playing();
    // Releases the sound and the media player; no current entry.
    void stop();
    void pause();
    void resume();
    // Every frame, from the game controller and the radio screen: follows
    // s_music_enabled, pauses a media player while the application is not
    // active, and plays the next entry when one has ended.
    void update(bool application_active);
    // The media player's volume (linear, 0 to 1).
    void set_volume(float volume);
    // The music files, the player's stream lines, then those of the game's
    // list when there is one.
    void load_playlist(const live_stream_def_u* game_streams);

    std::vector<std::string> playlist;
    std::string current_entry;
    bool paused = false;
    // Paused because music was switched off.
    bool disabled_stop = false;
    bool paused_while_inactive = false;
    std::unique_ptr<media::media_player_t> player;
    // The player is on its way to the paused state; it starts (unless the
    // radio is paused meanwhile) when it gets there.
    bool opening = false;
    // Entries given up while opening since one last opened.
    uint32_t failed_openings = 0;
    owner_ptr_t<sound_u> sound;
    // Makes the media players; the tests stand their own in.
    media::media_player_factory_t player_factory = &media::make_gstreamer_player;
    // How long an entry may take to open.
    std::chrono::milliseconds open_wait = media::default_media_open_wait;

private:
    // The sound or the media player of the current entry; false (logged)
    // when the entry cannot be played.
    bool open_current();
    bool open_stream(const std::string& url);
    bool open_file();
    // Polls an opening player: true once it is open (and started unless
    // the radio is paused); false while it opens, or when it failed and was
    // given up.
    bool finish_opening();
    // The opening player's state; open, it is no longer opening.
    media::media_open_t poll_opening(std::string& reason);
    void log_open_failure(const std::string& reason) const;
    void start_player();
    void release_entry();
    void play_next();
    void list_music_files(const std::vector<std::string>& extensions);
};

}  // namespace zarel
