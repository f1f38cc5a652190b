#pragma once

#include "thumbnailer/picking/cell_plan.h"

#include <vector>

namespace mtn {

// Follows the packets a reader reads in order and notes where damage lies: packets flagged broken, reads
// that failed, or data lost (a leap of the clock across the bytes that held it). From there up to the
// next keyframe the decoder makes pictures of pictures of other times.
class DamageTracker
{
public:
    explicit DamageTracker(const Plan& plan) : m_plan(plan) {}

    // Each packet read, with whether reads failed just before it.
    void Read(const AVPacket* packet, bool readFailed);
    // Starts over after a seek: the packets read next do not follow those before.
    void Jumped() { m_clock = m_shown = AV_NOPTS_VALUE, m_pos = -1; }

    // Whether a frame decoded from the packet at `pos` is built on damage.
    bool BuiltOnDamage(int64_t pos) const;
    // Whether damage lies in [from, to) of playing time, or covers all of it.
    bool Between(int64_t from, int64_t to) const;
    bool Covers(int64_t from, int64_t to) const;

private:
    struct Damage
    {
        int64_t fromPos, toPos = INT64_MAX;   // the packets, by byte
        int64_t fromTime, toTime = INT64_MAX; // the playing time they cover
    };
    const Plan& m_plan;
    std::vector<Damage> m_damage;
    int64_t m_clock = AV_NOPTS_VALUE, m_pos = -1; // the furthest the clock has come, and where
    int64_t m_shown = AV_NOPTS_VALUE;             // the latest presentation time read
};

} // namespace mtn
