// Records chosen OpenGL calls of a context and passes them on to the driver:
// a test swaps single entry points for recording ones, which log the call's
// name and arguments (as numbers) and call the real function.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "gl/gl_context.h"

namespace zarel::test {

struct gl_call_t {
    std::string name;
    std::vector<double> args;
};

class gl_call_log_t {
public:
    gl_call_log_t() { active_ = this; }
    ~gl_call_log_t() { active_ = nullptr; }
    gl_call_log_t(const gl_call_log_t&) = delete;
    gl_call_log_t& operator=(const gl_call_log_t&) = delete;

    std::vector<gl_call_t> calls;

    void clear() { calls.clear(); }
    size_t count(const std::string& name) const
    {
        size_t n = 0;
        for (const gl_call_t& call : calls)
            n += call.name == name;
        return n;
    }
    // The calls of that name, in order.
    std::vector<gl_call_t> of(const std::string& name) const
    {
        std::vector<gl_call_t> out;
        for (const gl_call_t& call : calls)
            if (call.name == name)
                out.push_back(call);
        return out;
    }
    // Whether a call of that name began with those arguments.
    bool has(const std::string& name, const std::vector<double>& leading) const
    {
        for (const gl_call_t& call : calls) {
            if (call.name != name || call.args.size() < leading.size())
                continue;
            if (std::equal(leading.begin(), leading.end(), call.args.begin()))
                return true;
        }
        return false;
    }
    // The names in order, for sequences.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const gl_call_t& call : calls)
            out.push_back(call.name);
        return out;
    }

    static void add(const char* name, std::vector<double> args)
    {
        if (active_)
            active_->calls.push_back({name, std::move(args)});
    }

private:
    static inline gl_call_log_t* active_ = nullptr;
};

template <typename T>
double as_number(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return double(reinterpret_cast<uintptr_t>(value));
    else
        return double(value);
}

template <auto Member, typename F>
struct gl_recorder_t;

template <auto Member, typename R, typename... A>
struct gl_recorder_t<Member, R (*)(A...)> {
    static inline R (*real)(A...) = nullptr;
    static inline const char* name = nullptr;
    static R call(A... args)
    {
        gl_call_log_t::add(name, {as_number(args)...});
        return real(args...);
    }
};

// Puts the recording function in place of the context's entry point.
template <auto Member>
void record_gl(gl::entry_points_t& gl, const char* name)
{
    using function_t = std::remove_cvref_t<decltype(gl.*Member)>;
    using recorder = gl_recorder_t<Member, function_t>;
    if (gl.*Member == &recorder::call)
        return;
    recorder::real = gl.*Member;
    recorder::name = name;
    gl.*Member = &recorder::call;
}

}  // namespace zarel::test

#define ZL_RECORD_GL(context, function) \
    ::zarel::test::record_gl<&::zarel::gl::entry_points_t::function>((context).gl, #function)
