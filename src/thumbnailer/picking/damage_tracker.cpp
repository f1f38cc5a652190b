/*
 * Tracks damaged stretches of a stream as packets are read in order: Read opens a stretch at a
 * corrupt packet, a failed read or a clock leap the plan counts as data lost, and closes it at the
 * next clean keyframe. The queries test byte positions or time ranges against these stretches;
 * Jumped must follow each seek so the clock comparison starts afresh.
 */
#include "thumbnailer/picking/damage_tracker.h"

#include "thumbnailer/media/media_source.h"
#include "thumbnailer/timeline/packet_reading.h"

#include <algorithm>

namespace mtn {

void DamageTracker::Read(const AVPacket* packet, bool readFailed)
{
    const int64_t t = PacketTime(packet);
    const int64_t clock = ClockOf(packet);
    const bool broken = (packet->flags & AV_PKT_FLAG_CORRUPT) || readFailed ||
                        (clock != AV_NOPTS_VALUE && m_clock != AV_NOPTS_VALUE && packet->pos >= 0 &&
                         m_pos >= 0 && m_plan.DataLost(packet->pos - m_pos, clock - m_clock));
    // At most one stretch is open, the last one, marked by toPos still at INT64_MAX.
    const bool open = !m_damage.empty() && m_damage.back().toPos == INT64_MAX;
    if (broken && !open && packet->pos >= 0) {
        // Frames shown up to the latest time read came before the damage.
        m_damage.push_back({packet->pos, INT64_MAX, m_shown != AV_NOPTS_VALUE ? m_shown : t, INT64_MAX});
    } else if (open && !broken && (packet->flags & AV_PKT_FLAG_KEY) && t != AV_NOPTS_VALUE &&
               packet->pos >= 0) {
        // The keyframe's own byte ends the stretch, so the keyframe itself lies outside it.
        m_damage.back().toPos = packet->pos;
        m_damage.back().toTime = t;
    }
    if (t != AV_NOPTS_VALUE && (m_shown == AV_NOPTS_VALUE || t > m_shown))
        m_shown = t;
    // The furthest the clock has come: presentation times run back and forth.
    if (clock != AV_NOPTS_VALUE && (m_clock == AV_NOPTS_VALUE || clock > m_clock)) {
        m_clock = clock;
        m_pos = packet->pos >= 0 ? packet->pos : m_pos;
    }
}

bool DamageTracker::BuiltOnDamage(int64_t pos) const
{
    // Byte ranges are half-open, and an unknown (negative) position never counts as damaged.
    return pos >= 0 && std::any_of(m_damage.begin(), m_damage.end(),
                                   [&](const Damage& d) { return pos >= d.fromPos && pos < d.toPos; });
}

bool DamageTracker::Between(int64_t from, int64_t to) const
{
    return std::any_of(m_damage.begin(), m_damage.end(),
                       [&](const Damage& d) { return d.fromTime < to && d.toTime > from; });
}

bool DamageTracker::Covers(int64_t from, int64_t to) const
{
    // An open stretch reaches INT64_MAX, so it covers any range that starts at or after its start.
    return std::any_of(m_damage.begin(), m_damage.end(),
                       [&](const Damage& d) { return d.fromTime <= from && d.toTime >= to; });
}

} // namespace mtn
