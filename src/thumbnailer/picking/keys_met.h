#pragma once

#include "thumbnailer/timeline/timeline.h"

#include <mutex>
#include <optional>
#include <vector>

namespace mtn {

// The keyframes that the seeking readers of a stream without an index have met, shared among them, and
// the stretches they read packet by packet, where every keyframe was met. Where the keyframes lie a
// regular spacing apart, as most encoders place them, and a stretch read shows that none lies between,
// where the others lie follows.
class KeysMet
{
public:
    // `slack`: how far a keyframe may lie from its place in a regular spacing; stretches read that far
    // apart count as one (no frame lies between).
    explicit KeysMet(int64_t slack) : m_slack(slack) {}

    void Add(int64_t time, int64_t pos);
    // Every keyframe of [from, to] has been added.
    void Cover(int64_t from, int64_t to);
    // The first keyframe met in [from, to).
    std::optional<Timeline::Keyframe> In(int64_t from, int64_t to) const;
    // The last keyframe at or before t, where it was met and the stretch from it to t read.
    std::optional<Timeline::Keyframe> LastAtOrBefore(int64_t t) const;
    // Whether a keyframe lies in [from, to), as read or by the spacing of those met: nullopt while the
    // stretch is not read and no regular spacing is known.
    std::optional<bool> Predicts(int64_t from, int64_t to) const;
    // The time of the last keyframe at or before t, and of the first at or after t, by that spacing.
    std::optional<int64_t> PredictedAtOrBefore(int64_t t) const;
    std::optional<int64_t> PredictedAtOrAfter(int64_t t) const;
    // A place in the file shortly before where the frame of time t is likely to lie, by the keyframes
    // met around it.
    std::optional<int64_t> PlaceOf(int64_t t) const;

private:
    struct Spacing
    {
        int64_t origin, step;
    };
    struct Stretch
    {
        int64_t from, to;
    };
    std::optional<Spacing> Regular() const; // m_lock held
    int64_t LongestWithout() const;         // m_lock held

    int64_t m_slack;
    mutable std::mutex m_lock;
    std::vector<Timeline::Keyframe> m_keys; // by time, each once
    std::vector<Stretch> m_read;            // by time, apart
};

} // namespace mtn
