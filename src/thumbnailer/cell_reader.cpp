#include "thumbnailer/cell_reader.h"

#include "thumbnailer/deinterlacer.h"

namespace mtn {

namespace {

// Packets passed over after a seek while looking for a keyframe.
constexpr int kMaxSkippedPackets = 2000;

} // namespace

CellReader::CellReader(MediaSource& source, const Plan& plan, const ShotLook& look, int threads,
                       SeekBudget& budget)
    : m_source(source), m_plan(plan), m_decoder(source.video(), VideoDecoder::Use::Pictures, threads),
      m_shots(plan, look), m_budget(budget), m_bytesCounted(source.bytesRead()), m_packet(NewPacket()),
      m_frame(NewFrame()), m_skipFilterAlone(DeblockingUnseen(source.video()->codecpar, look.cell))
{
}

// Takes frames and bytes from the shared budget.
void CellReader::Spend(int64_t frames)
{
    const int64_t read = m_source.bytesRead();
    const int64_t bytes = read - m_bytesCounted;
    m_bytesCounted = read;
    // One cell reading several cells' worth of the file has met damage or keyframes too far apart.
    if (bytes > m_budget.perCell)
        throw DearerThanAPass{};
    if (m_budget.bytes.fetch_sub(bytes) - bytes < 0 ||
        (frames > 0 && m_budget.frames.fetch_sub(frames) - frames < 0))
        throw DearerThanAPass{};
}

std::optional<Shot> CellReader::Read(int cell)
{
    // A look that reads several cells' worth has met damage or keyframes too far apart: it is cut short
    // and the pass takes over (see Spend).
    m_source.LimitReading(m_budget.perCell == INT64_MAX ? -1 : m_budget.perCell + 1);
    struct Unlimit
    {
        MediaSource& source;
        ~Unlimit() { source.LimitReading(-1); }
    } unlimit{m_source};
    std::optional<Shot> best;
    const int64_t lower = m_plan.shareStart(cell), upper = m_plan.shareStart(cell + 1);
    auto settle = [&](FramePtr frame, int64_t time) {
        // Only a frame of the cell's own share counts: a keyframe sought by its time may show another.
        return frame && time >= lower && time < upper &&
               m_shots.Settle(MakeShot(cell, frame.get(), time), best);
    };
    auto blank = [&] { return !best || (m_plan.skipBlanks() && m_shots.Blank(*best)); };
    const int own = m_plan.assigned.empty() ? -1 : m_plan.assigned[size_t(cell)];
    if (own >= 0) {
        // The cell's own keyframe; when that is blank, the later ones of its share, then the earlier ones.
        const std::vector<int64_t>& keys = m_plan.keys();
        const int last = int(std::lower_bound(keys.begin(), keys.end(), upper) - keys.begin()) - 1;
        int first = int(std::lower_bound(keys.begin(), keys.end(), lower) - keys.begin());
        if (cell == 0 && first <= last && keys[size_t(first)] <= m_plan.timeline().start)
            ++first;
        std::vector<int> order{own};
        if (m_plan.skipBlanks()) {
            const int later = last - own;
            const int spread = std::min(kMaxTries / 2, later);
            for (int t = 1; t <= spread; ++t)
                order.push_back(own + int(int64_t(t) * later / spread));
            for (int k = own - 1; k >= first && int(order.size()) < kMaxTries; --k)
                order.push_back(k);
        }
        for (int index : order) {
            int64_t time = 0;
            FramePtr frame = GrabKeyframe(index, time);
            Spend(0);
            if (settle(std::move(frame), time))
                return best;
        }
        if (!blank())
            return best;
    }
    // Frames between the keyframes: forward from the aim, then from the share's start up to the aim.
    const int64_t aim = m_plan.target(cell);
    ReadShare(cell, lower, aim, upper, best);
    if (blank())
        ReadShare(cell, lower, lower, aim, best);
    return best;
}

// An interlaced frame is made progressive with the frame after it, from which the deinterlacer tells
// still detail from motion: that frame is read too, found like any other (one seek, a frame or two).
std::optional<Shot> CellReader::MakeShot(int cell, const AVFrame* frame, int64_t time)
{
    FramePtr next;
    if (IsInterlaced(frame)) {
        int64_t nextTime = 0;
        next = Grab(time + 1, time + 1, time + 1 + 2 * m_plan.frameTicks(), nextTime);
    }
    return m_shots.Make(cell, frame, time, next.get());
}

// Decodes the index's keyframe number `index` on its own. The index may give decoding times where
// seeking and packets go by presentation times (MP4 with B-frames), a little later: so the seek aims
// halfway to the next keyframe, and the keyframe landed on counts as the one asked for when it lies
// nearer to it than to its neighbours.
FramePtr CellReader::GrabKeyframe(int index, int64_t& time)
{
    const std::vector<int64_t>& keys = m_plan.keys();
    const int64_t wanted = keys[size_t(index)];
    const Timeline& tl = m_plan.timeline();
    int64_t tolerance = std::max<int64_t>(1, tl.end - tl.start);
    if (index > 0)
        tolerance = std::min(tolerance, (wanted - keys[size_t(index) - 1]) / 2);
    if (size_t(index) + 1 < keys.size())
        tolerance = std::min(tolerance, (keys[size_t(index) + 1] - wanted) / 2);
    int64_t key = AV_NOPTS_VALUE;
    // Keyframes found by reading the file are the demuxer's own seek points, and only those.
    if (tl.seek != Timeline::Seek::Index)
        tolerance = 0;
    if (!m_source.SeekTo(wanted + tolerance) || !FindKeyPacket(key, INT64_MAX) || key == AV_NOPTS_VALUE ||
        std::abs(key - wanted) > tolerance)
        return nullptr;
    return DecodeAlone(key, time);
}

// A frame of the cell's share in [lower, upper), at or after `from` where it can: the keyframe nearest it,
// else one decoded forward. Candidates after a blank one follow until the limit of tries.
void CellReader::ReadShare(int cell, int64_t lower, int64_t from, int64_t upper, std::optional<Shot>& best)
{
    int tries = 0;
    // The first cell never shows the very first frame when another one can stand in.
    if (cell == 0)
        lower = std::max(lower, m_plan.timeline().start + 1);
    const int64_t step = std::max<int64_t>(1, (upper - from) / kMaxTries);
    for (; tries < kMaxTries && lower < upper && from < upper; ++tries) {
        int64_t time = 0;
        FramePtr frame = Grab(from, lower, upper, time);
        Spend(0);
        if (!frame)
            break;
        lower = time + 1;
        from = std::max(from + step, lower);
        if (m_shots.Settle(MakeShot(cell, frame.get(), time), best))
            break;
    }
}

// A frame whose time lies in [lower, upper), at or after `from` where the share has one.
FramePtr CellReader::Grab(int64_t from, int64_t lower, int64_t upper, int64_t& time)
{
    auto inside = [&](int64_t t) { return t != AV_NOPTS_VALUE && t >= lower && t < upper; };
    auto alone = [&](int64_t key) -> FramePtr {
        FramePtr frame = DecodeAlone(key, time);
        return frame && inside(time) ? std::move(frame) : nullptr;
    };
    // Most demuxers seek to the keyframe at or before `from`, some through an index they read only when
    // first asked (Matroska's cues); an MPEG stream's search lands on some packet just before it, and the
    // first keyframe after that is the one at or after `from`.
    const Timeline& tl = m_plan.timeline();
    int64_t key = AV_NOPTS_VALUE;
    if (!tl.knowsKeyframes())
        ++m_budget.looks;
    if (SeekToKeyPacket(from, key, upper) && inside(key)) {
        if (FramePtr frame = alone(key))
            return frame;
    }
    const int64_t first = key;
    if (tl.knowsKeyframes() || tl.seeksLandOnKeyframes()) {
        if (!inside(key) && m_source.SeekAfter(from) && FindKeyPacket(key, upper) && inside(key)) {
            if (FramePtr frame = alone(key))
                return frame;
        }
        // No keyframe inside the share decodes: read forward from the one before it.
        if (first != AV_NOPTS_VALUE && first >= upper)
            return nullptr;
        if (!m_source.SeekTo(from) || !FindKeyPacket(key, upper) || (key != AV_NOPTS_VALUE && key >= upper))
            return nullptr;
        return DecodeForward(from, lower, upper, time);
    }
    // A share with no keyframe from its aim on: the grid is denser than the keyframes where that keeps
    // happening, and then every cell would be read from a keyframe before its share.
    if (from == m_plan.target(m_plan.cellOf(from)) && first != AV_NOPTS_VALUE && first >= upper) {
        const int misses = ++m_budget.misses;
        if (misses * 3 >= m_budget.looks)
            throw DearerThanAPass{};
    }
    // The share's keyframe may lie before `from`.
    if (lower < from && SeekToKeyPacket(lower, key, upper) && inside(key)) {
        if (FramePtr frame = alone(key))
            return frame;
    }
    // None in the share decodes: step back until a keyframe at or before `from` is found, and read
    // forward from it.
    const int64_t share = std::max<int64_t>(1, upper - lower);
    for (int64_t back = share; back <= 8 * share; back *= 2) {
        const bool found = m_source.SeekTo(lower - back) && FindKeyPacket(key, from + 1);
        if (found && key != AV_NOPTS_VALUE && key <= from)
            return DecodeForward(from, lower, upper, time);
        if (lower - back <= m_plan.timeline().start)
            break;
    }
    return nullptr;
}

// Seeks to `from` and leaves the first keyframe packet there in m_packet: the keyframe at or before it
// where the demuxer seeks to keyframes, else the first one at or after it (the search in an MPEG stream
// lands a little early, so that a keyframe right at `from` is not passed).
bool CellReader::SeekToKeyPacket(int64_t from, int64_t& key, int64_t limit)
{
    bool found = m_source.SeekTo(from) && FindKeyPacket(key, limit);
    if (!m_plan.timeline().seeksLandOnKeyframes()) {
        while (found && key < from)
            found = FindKeyPacket(key, limit);
    }
    return found;
}

// Leaves the first keyframe packet after the seek in m_packet. Reading stops at a packet of time `limit`
// or later, past which no keyframe is of use.
bool CellReader::FindKeyPacket(int64_t& key, int64_t limit)
{
    key = AV_NOPTS_VALUE;
    for (int skipped = 0; skipped < kMaxSkippedPackets; ++skipped) {
        if (!m_source.NextVideoPacket(m_packet.get()))
            return false;
        // Damage: a search that lands in it reads on and on, where a pass reads it once.
        if (m_packet->flags & AV_PKT_FLAG_CORRUPT)
            throw DearerThanAPass{};
        if (const int64_t t = PacketTime(m_packet.get()); t != AV_NOPTS_VALUE && t >= limit) {
            key = t;
            return (m_packet->flags & AV_PKT_FLAG_KEY) != 0;
        }
        if (m_packet->flags & AV_PKT_FLAG_KEY) {
            key = PacketTime(m_packet.get());
            return true;
        }
    }
    return false;
}

FramePtr CellReader::DecodeAlone(int64_t key, int64_t& time)
{
    m_decoder.Flush();
    m_decoder.context()->skip_loop_filter = m_skipFilterAlone ? AVDISCARD_ALL : AVDISCARD_DEFAULT;
    m_decoder.ExpectSingleKeyframe();
    FramePtr result;
    m_decoder.Send(m_packet.get()); // a packet the decoder refuses simply gives no frame
    m_decoder.Send(nullptr);        // drain: the keyframe comes out without waiting for later packets
    while (m_decoder.Receive(m_frame.get()) >= 0) {
        if (!result) {
            time = m_decoder.TimeOf(m_frame.get());
            if (time == AV_NOPTS_VALUE)
                time = key;
            result = TakeFrame(m_frame.get());
        } else {
            av_frame_unref(m_frame.get());
        }
    }
    m_decoder.Flush();
    return result;
}

FramePtr CellReader::DecodeForward(int64_t from, int64_t lower, int64_t upper, int64_t& time)
{
    m_decoder.Flush();
    m_decoder.context()->skip_loop_filter = AVDISCARD_DEFAULT;
    m_decoder.ExpectFrames();
    FramePtr last;
    int64_t lastTime = AV_NOPTS_VALUE;
    int64_t previous = AV_NOPTS_VALUE;
    bool finished = false;
    auto drain = [&]() {
        while (!finished && m_decoder.Receive(m_frame.get()) >= 0) {
            int64_t t = m_decoder.TimeOf(m_frame.get());
            if (t == AV_NOPTS_VALUE)
                t = previous == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : previous + m_plan.frameTicks();
            previous = t;
            Spend(1);
            if (t == AV_NOPTS_VALUE || t < lower) {
                av_frame_unref(m_frame.get());
                continue;
            }
            if (t >= upper) {
                finished = true;
            } else {
                last = TakeFrame(m_frame.get());
                lastTime = t;
                finished = t >= from;
            }
            av_frame_unref(m_frame.get());
        }
    };
    bool more = true;
    while (!finished && more) {
        int sent = m_decoder.Send(m_packet.get());
        if (sent == AVERROR(EAGAIN)) {
            drain();
            sent = m_decoder.Send(m_packet.get());
        }
        drain();
        if (!finished)
            more = m_source.NextVideoPacket(m_packet.get());
    }
    if (!finished) {
        m_decoder.Send(nullptr);
        drain();
    }
    m_decoder.Flush();
    time = lastTime;
    return last;
}

} // namespace mtn
