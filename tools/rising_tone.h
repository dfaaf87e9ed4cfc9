// The sound our test sound generators encode, so that a decoded test sound
// can be predicted whatever its format: channel c (from 0) at second t of a
// sound of T seconds is a tone of (220 + 440 t / T) (1 + c / 2) Hz at half the
// full scale, so that no two stretches of the sound look alike and the
// channels differ.
#pragma once

#include <cmath>
#include <vector>

class rising_tone_t {
public:
    rising_tone_t(int channels, int rate, long frames)
        : rate_(rate), seconds_(double(frames) / rate), phase_(size_t(channels), 0.0)
    {
    }

    // The value of channel c at the frame, from -0.5 to 0.5. Each channel's
    // frames are asked for in order, from 0.
    float next(long frame, int c)
    {
        const double t = double(frame) / rate_;
        const double frequency = (220.0 + 440.0 * t / seconds_) * (1.0 + c / 2.0);
        phase_[size_t(c)] += 2.0 * M_PI * frequency / rate_;
        return float(0.5 * std::sin(phase_[size_t(c)]));
    }

private:
    int rate_;
    double seconds_;
    std::vector<double> phase_;
};
