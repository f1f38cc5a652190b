#include "thumbnailer/picking/keys_met.h"

#include <algorithm>

namespace mtn {

namespace {

// Keyframes met before their spacing counts as known.
constexpr size_t kLeastForSpacing = 3;

bool Earlier(const Timeline::Keyframe& k, int64_t t)
{
    return k.time < t;
}

// Rounds a / b towards minus infinity (b > 0).
int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - (a % b < 0 ? 1 : 0);
}

} // namespace

void KeysMet::Add(int64_t time, int64_t pos)
{
    if (time == AV_NOPTS_VALUE || pos < 0)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    const auto at = std::lower_bound(m_keys.begin(), m_keys.end(), time, Earlier);
    if (at == m_keys.end() || at->time != time)
        m_keys.insert(at, {time, pos});
}

void KeysMet::Cover(int64_t from, int64_t to)
{
    if (from == AV_NOPTS_VALUE || to == AV_NOPTS_VALUE || to < from)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    // Merged with every stretch it meets or nearly meets.
    auto first = std::lower_bound(m_read.begin(), m_read.end(), from,
                                  [&](const Stretch& s, int64_t t) { return s.to + m_slack < t; });
    auto last = first;
    while (last != m_read.end() && last->from <= to + m_slack) {
        from = std::min(from, last->from);
        to = std::max(to, last->to);
        ++last;
    }
    first = m_read.erase(first, last);
    m_read.insert(first, {from, to});
}

std::optional<Timeline::Keyframe> KeysMet::LastAtOrBefore(int64_t t) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto after = std::upper_bound(m_keys.begin(), m_keys.end(), t,
                                  [](int64_t v, const Timeline::Keyframe& k) { return v < k.time; });
    if (after == m_keys.begin())
        return std::nullopt;
    const Timeline::Keyframe& k = *(after - 1);
    const auto read = std::find_if(m_read.begin(), m_read.end(),
                                   [&](const Stretch& s) { return s.from <= k.time && s.to >= t; });
    if (read == m_read.end())
        return std::nullopt;
    return k;
}

// The longest stretch read in which no keyframe lies.
int64_t KeysMet::LongestWithout() const
{
    int64_t longest = 0;
    for (const Stretch& s : m_read) {
        int64_t at = s.from;
        auto k = std::lower_bound(m_keys.begin(), m_keys.end(), s.from, Earlier);
        for (; k != m_keys.end() && k->time <= s.to; ++k) {
            longest = std::max(longest, k->time - at);
            at = k->time;
        }
        longest = std::max(longest, s.to - at);
    }
    return longest;
}

std::optional<Timeline::Keyframe> KeysMet::In(int64_t from, int64_t to) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto at = std::lower_bound(m_keys.begin(), m_keys.end(), from, Earlier);
    if (at == m_keys.end() || at->time >= to)
        return std::nullopt;
    return *at;
}

// The shortest distance between two keyframes met, where every other distance is a multiple of it and a
// stretch read without a keyframe shows that no keyframe lies halfway between (the spacing of those met
// may be a multiple of the true one).
std::optional<KeysMet::Spacing> KeysMet::Regular() const
{
    if (m_keys.size() < kLeastForSpacing)
        return std::nullopt;
    int64_t step = INT64_MAX;
    for (size_t i = 1; i < m_keys.size(); ++i)
        step = std::min(step, m_keys[i].time - m_keys[i - 1].time);
    if (step <= 4 * m_slack)
        return std::nullopt;
    const int64_t origin = m_keys.front().time;
    for (const Timeline::Keyframe& k : m_keys) {
        const int64_t off = (k.time - origin) % step;
        if (std::min(off, step - off) > m_slack)
            return std::nullopt; // not regular: a keyframe at a scene cut, say
    }
    const int64_t longest = LongestWithout();
    if (longest <= step / 2 + 2 * m_slack || longest > step + 2 * m_slack)
        return std::nullopt;
    return Spacing{origin, step};
}

std::optional<bool> KeysMet::Predicts(int64_t from, int64_t to) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A stretch read tells for certain.
    if (std::any_of(m_read.begin(), m_read.end(),
                    [&](const Stretch& r) { return r.from <= from && r.to >= to; })) {
        const auto at = std::lower_bound(m_keys.begin(), m_keys.end(), from, Earlier);
        return at != m_keys.end() && at->time < to;
    }
    const std::optional<Spacing> s = Regular();
    if (!s)
        return std::nullopt;
    // The first spaced keyframe that may lie at or after `from`.
    const int64_t next = s->origin - FloorDiv(s->origin + m_slack - from, s->step) * s->step;
    return next < to + m_slack;
}

std::optional<int64_t> KeysMet::PredictedAtOrBefore(int64_t t) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const std::optional<Spacing> s = Regular();
    if (!s)
        return std::nullopt;
    return s->origin + FloorDiv(t - s->origin, s->step) * s->step;
}

} // namespace mtn

namespace mtn {

std::optional<int64_t> KeysMet::PredictedAtOrAfter(int64_t t) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const std::optional<Spacing> s = Regular();
    if (!s)
        return std::nullopt;
    return s->origin - FloorDiv(s->origin - t, s->step) * s->step;
}

std::optional<int64_t> KeysMet::PlaceOf(int64_t t) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_keys.size() < 2)
        return std::nullopt;
    // Between the keyframes met on either side, else at the rate of all of them.
    auto after = std::lower_bound(m_keys.begin(), m_keys.end(), t, Earlier);
    if (after == m_keys.begin())
        ++after;
    else if (after == m_keys.end())
        --after;
    const Timeline::Keyframe& a = *(after - 1);
    const Timeline::Keyframe& b = *after;
    if (b.time <= a.time || b.pos <= a.pos)
        return std::nullopt;
    const double rate = double(b.pos - a.pos) / double(b.time - a.time);
    // A tenth of the way early, as groups of pictures differ in size: landing past the frame costs a
    // search, landing early only reading on.
    return std::max<int64_t>(0, a.pos + int64_t(0.9 * rate * double(t - a.time)));
}

} // namespace mtn
