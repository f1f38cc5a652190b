/*
 * Maps between stream and playing time through the steps, finds keyframes by time or byte, and
 * tells data lost from a still stretch. Each lookup is a binary search, so steps must lie in byte
 * order with rising `from`, and keys in order of time.
 */
#include "thumbnailer/timeline/timeline.h"

#include <algorithm>

namespace mtn {

int64_t Timeline::Playing(int64_t pos, int64_t t) const
{
    if (steps.empty() || t == AV_NOPTS_VALUE || pos < 0)
        return t;
    const auto after =
        std::upper_bound(steps.begin(), steps.end(), pos, [](int64_t p, const Step& s) { return p < s.pos; });
    // The last step at or before pos applies, its offset covering all before it: one step at byte
    // 1000 with offset 86400 turns pos 1500, t 91000 into 4600; bytes before 1000 keep their time.
    return after == steps.begin() ? t : t - (after - 1)->offset;
}

int64_t Timeline::Stream(int64_t t) const
{
    const auto after =
        std::upper_bound(steps.begin(), steps.end(), t, [](int64_t p, const Step& s) { return p < s.from; });
    // The reverse of Playing, chosen by the playing time each stretch begins at instead of by
    // byte.
    return after == steps.begin() ? t : t + (after - 1)->offset;
}

int Timeline::KeyAtOrBefore(int64_t t) const
{
    if (keys.empty())
        return -1;
    const auto after = std::upper_bound(keys.begin(), keys.end(), t,
                                        [](int64_t v, const Keyframe& k) { return v < k.time; });
    // A t before the first keyframe still gives 0.
    return after == keys.begin() ? 0 : int(after - keys.begin()) - 1;
}

int Timeline::KeyAtOrAfter(int64_t t) const
{
    return int(std::lower_bound(keys.begin(), keys.end(), t,
                                [](const Keyframe& k, int64_t v) { return k.time < v; }) -
               keys.begin());
}

int Timeline::KeyOf(int64_t pos, int64_t t) const
{
    if (keys.empty())
        return -1;
    int k = KeyAtOrBefore(t == AV_NOPTS_VALUE ? INT64_MIN : t);
    if (pos >= 0) {
        // Bytes decide where the keyframes have them: the estimates of their times may be off.
        for (int i = std::max(0, k - 2), n = int(keys.size()); i < n && i <= k + 2; ++i) {
            if (keys[size_t(i)].pos == pos)
                return i;
        }
    }
    if (t == AV_NOPTS_VALUE)
        return -1;
    // The nearer of the keyframes around t wins, and must lie within keyError plus half a frame:
    // with exact keys and 3600-tick frames, 1800 ticks.
    if (k + 1 < int(keys.size()) && keys[size_t(k) + 1].time - t < t - keys[size_t(k)].time)
        ++k;
    const int64_t off = t - keys[size_t(k)].time;
    const int64_t slack = keyError + frameTicks / 2;
    return off >= -slack && off <= slack ? k : -1;
}

bool DataLost(const Timeline& tl, int64_t fileSize, int64_t bytes, int64_t ticks)
{
    if (ticks <= tl.frameTicks + av_rescale_q(1, AVRational{1, 2}, tl.timeBase) || tl.end <= tl.start ||
        fileSize <= 0)
        return false;
    // The file's average bytes a tick over the span stands for the stream's rate.
    const double perTick = double(fileSize) / double(tl.end - tl.start);
    return double(bytes) >= 0.5 * perTick * double(ticks - tl.frameTicks);
}

} // namespace mtn
