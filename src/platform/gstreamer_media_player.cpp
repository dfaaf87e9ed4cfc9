// The media player on GStreamer 1.22: a playbin per entry whose audio sink is
// an appsink taking 16-bit interleaved PCM. The appsink keeps the pipeline's
// clock, so it hands each piece over when it is due and an entry lasts its
// own length whether anything hears it or not; the pieces go to a PCM stream
// on the DirectSound stand-in's OpenAL context.
//
// Threads: GStreamer's streaming threads call the appsink's callback, which
// touches nothing of the player's but the PCM stream, whose every call takes
// the stand-in's lock. Nothing here calls into GStreamer while holding that
// lock, and the pipeline is brought to its null state (its threads stopped)
// before the stream goes.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "platform/media_player.h"
#include "platform/pcm_stream.h"
#include "system/log.h"

namespace zarel::media {

namespace {

// playbin's flags: audio alone, so no video or subtitle window is made and
// the volume is the output's.
constexpr guint play_flag_audio = 0x2;
// A chain longer than this is cut (with "...") in the log line.
constexpr int max_chain_elements = 64;

constexpr const char* sink_caps =
    "audio/x-raw, format=(string)S16LE, layout=(string)interleaved, channels=(int)[ 1, 2 ], "
    "rate=(int)[ 100, 200000 ]";

template <typename T>
struct gst_unref_t {
    void operator()(T* object) const
    {
        if (object)
            gst_object_unref(object);
    }
};
template <typename T>
using gst_ptr = std::unique_ptr<T, gst_unref_t<T>>;

std::string take_error_text(GstMessage* message)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    std::string text = error && error->message ? error->message : "unknown error";
    if (error)
        g_error_free(error);
    g_free(debug);
    return text;
}

std::string element_label(GstElement* element)
{
    if (GstElementFactory* factory = gst_element_get_factory(element))
        return gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
    gchar* name = gst_object_get_name(GST_OBJECT(element));
    std::string label = name ? name : "?";
    g_free(name);
    return label;
}

// The first src pad of the element that is linked, with a reference.
GstPad* first_linked_src_pad(GstElement* element)
{
    GstPad* found = nullptr;
    GST_OBJECT_LOCK(element);
    for (GList* entry = element->srcpads; entry; entry = entry->next) {
        GstPad* pad = GST_PAD(entry->data);
        if (GST_PAD_PEER(pad)) {
            found = GST_PAD(gst_object_ref(pad));
            break;
        }
    }
    GST_OBJECT_UNLOCK(element);
    return found;
}

// The element that takes what leaves the pad: through the ghost pads of the
// bins the link enters (to their targets) and leaves (to their peers).
GstElement* next_element(GstPad* src)
{
    GstPad* pad = gst_pad_get_peer(src);
    for (int hops = 0; pad && hops < 32; ++hops) {
        if (GST_IS_GHOST_PAD(pad)) {
            GstPad* target = gst_ghost_pad_get_target(GST_GHOST_PAD(pad));
            gst_object_unref(pad);
            pad = target;
            continue;
        }
        GstObject* parent = gst_pad_get_parent(pad);
        if (parent && GST_IS_GHOST_PAD(parent)) {
            GstPad* beyond = gst_pad_get_peer(GST_PAD(parent));
            gst_object_unref(parent);
            gst_object_unref(pad);
            pad = beyond;
            continue;
        }
        gst_object_unref(pad);
        if (parent && GST_IS_ELEMENT(parent))
            return GST_ELEMENT(parent);
        if (parent)
            gst_object_unref(parent);
        return nullptr;
    }
    if (pad)
        gst_object_unref(pad);
    return nullptr;
}

class gstreamer_player_t final : public media_player_t {
public:
    gstreamer_player_t(dsound::sound_t* output, std::chrono::milliseconds open_wait)
        : stream_(output), open_wait_(open_wait)
    {
    }
    ~gstreamer_player_t() override
    {
        if (pipeline_)
            gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
        stream_.stop();
    }

    bool open_file(const char* native_path, std::string& error) override
    {
        GError* failure = nullptr;
        gchar* uri = gst_filename_to_uri(native_path, &failure);
        if (!uri) {
            error = failure && failure->message ? failure->message : "no file URI for the path";
            if (failure)
                g_error_free(failure);
            return false;
        }
        const bool opened = open_uri(uri, error);
        g_free(uri);
        return opened;
    }
    bool open_url(const char* url, std::string& error) override
    {
        if (!gst_uri_is_valid(url)) {
            error = "not a URL";
            return false;
        }
        return open_uri(url, error);
    }

    bool run() override
    {
        if (!pipeline_ || gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return false;
        stream_.play();
        running_ = true;
        return true;
    }
    bool pause() override
    {
        if (!pipeline_)
            return false;
        running_ = false;
        stream_.pause();
        return gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
    }
    bool is_running() const override { return running_; }

    media_completion_t poll_completion() override
    {
        if (completion_ != media_completion_t::none || !bus_)
            return completion_;
        while (GstMessage* message =
                   gst_bus_pop_filtered(bus_.get(), GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                log_error("[mp3] Playing stopped: %s", take_error_text(message).c_str());
                completion_ = media_completion_t::failed;
            } else if (completion_ == media_completion_t::none) {
                completion_ = media_completion_t::ended;
            }
            gst_message_unref(message);
        }
        return completion_;
    }

    void set_volume(int32_t hundredths_of_decibel) override { stream_.set_volume(hundredths_of_decibel); }

    std::string chain() const override
    {
        if (!pipeline_)
            return std::string();
        GstElement* element = nullptr;
        g_object_get(pipeline_.get(), "source", &element, nullptr);
        std::string text;
        std::set<GstElement*> seen;
        for (int count = 0; element; ++count) {
            if (count == max_chain_elements || !seen.insert(element).second) {
                text += " -> ...";
                gst_object_unref(element);
                break;
            }
            if (!text.empty())
                text += " -> ";
            text += element_label(element);
            GstPad* pad = first_linked_src_pad(element);
            gst_object_unref(element);
            element = nullptr;
            if (pad) {
                element = next_element(pad);
                gst_object_unref(pad);
            }
        }
        return text;
    }

    uint64_t frames_delivered() const override { return stream_.frames_taken(); }

private:
    bool open_uri(const char* uri, std::string& error)
    {
        if (pipeline_) {
            error = "the player holds an entry already";
            return false;
        }
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        if (!playbin || !sink) {
            error = "GStreamer has no playbin or appsink (gstreamer1.0-plugins-base)";
            if (playbin)
                gst_object_unref(gst_object_ref_sink(playbin));
            if (sink)
                gst_object_unref(gst_object_ref_sink(sink));
            return false;
        }
        pipeline_.reset(GST_ELEMENT(gst_object_ref_sink(playbin)));
        bus_.reset(gst_element_get_bus(pipeline_.get()));

        GstCaps* caps = gst_caps_from_string(sink_caps);
        gst_app_sink_set_caps(GST_APP_SINK(sink), caps);
        gst_caps_unref(caps);
        g_object_set(sink, "sync", TRUE, nullptr);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &gstreamer_player_t::on_sample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
        // playbin takes the sink's floating reference.
        g_object_set(pipeline_.get(), "uri", uri, "audio-sink", sink, "flags", play_flag_audio, nullptr);

        open_deadline_ = gst_util_get_timestamp() + GstClockTime(open_wait_.count()) * GST_MSECOND;
        // The streaming threads take the pipeline to paused; the state change
        // answers at once (asynchronous) unless it fails outright.
        if (gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
            error = pending_error("the entry cannot be opened");
            open_state_ = media_open_t::failed;
            return false;
        }
        return true;
    }

    media_open_t poll_open(std::string& error) override
    {
        if (open_state_ == media_open_t::opening) {
            if (!pipeline_) {
                open_failed("nothing was opened");
            } else if (GstMessage* message = gst_bus_pop_filtered(bus_.get(), GST_MESSAGE_ERROR)) {
                open_failed(take_error_text(message));
                gst_message_unref(message);
            } else {
                // A zero timeout reads the state without waiting for it.
                const GstStateChangeReturn result = gst_element_get_state(pipeline_.get(), nullptr, nullptr, 0);
                // A live source starts only when the pipeline plays.
                if (result == GST_STATE_CHANGE_SUCCESS || result == GST_STATE_CHANGE_NO_PREROLL)
                    open_state_ = media_open_t::ready;
                else if (result == GST_STATE_CHANGE_FAILURE)
                    open_failed(pending_error("the entry cannot be played"));
                else if (gst_util_get_timestamp() >= open_deadline_)
                    open_failed("it did not start in time");
            }
        }
        if (open_state_ == media_open_t::failed)
            error = open_error_;
        return open_state_;
    }

    void open_failed(std::string reason)
    {
        open_state_ = media_open_t::failed;
        open_error_ = std::move(reason);
    }

    std::string pending_error(const char* fallback)
    {
        if (GstMessage* message = gst_bus_pop_filtered(bus_.get(), GST_MESSAGE_ERROR)) {
            std::string text = take_error_text(message);
            gst_message_unref(message);
            return text;
        }
        return fallback;
    }

    // A streaming thread of the pipeline, when a piece is due.
    static GstFlowReturn on_sample(GstAppSink* sink, gpointer data)
    {
        auto* self = static_cast<gstreamer_player_t*>(data);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_EOS;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        const GstStructure* format = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
        gint channels = 0;
        gint rate = 0;
        GstMapInfo map;
        if (buffer && format && gst_structure_get_int(format, "channels", &channels) &&
            gst_structure_get_int(format, "rate", &rate) && channels > 0 && rate > 0 &&
            gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const uint32_t frames = uint32_t(map.size / (sizeof(int16_t) * size_t(channels)));
            if (frames > 0)
                self->stream_.queue(reinterpret_cast<const int16_t*>(map.data), frames, uint32_t(channels),
                                    uint32_t(rate));
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    dsound::pcm_stream_t stream_;
    std::chrono::milliseconds open_wait_;
    gst_ptr<GstElement> pipeline_;
    gst_ptr<GstBus> bus_;
    GstClockTime open_deadline_ = 0;
    media_open_t open_state_ = media_open_t::opening;
    std::string open_error_;
    bool running_ = false;
    media_completion_t completion_ = media_completion_t::none;
};

}  // namespace

bool media_player_init()
{
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        GError* error = nullptr;
        started = gst_init_check(nullptr, nullptr, &error);
        if (!started)
            log_error("[mp3] GStreamer could not start: %s", error && error->message ? error->message : "no reason");
        if (error)
            g_error_free(error);
    });
    return started;
}

std::unique_ptr<media_player_t> make_gstreamer_player(dsound::sound_t* output, std::chrono::milliseconds open_wait)
{
    if (!media_player_init())
        return nullptr;
    return std::make_unique<gstreamer_player_t>(output, open_wait);
}

}  // namespace zarel::media
