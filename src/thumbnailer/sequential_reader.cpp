#include "thumbnailer/sequential_reader.h"

#include "thumbnailer/deinterlacer.h"
#include "thumbnailer/packet_reading.h"

#include <algorithm>

namespace mtn {

namespace {

// Packets passed over after a seek while looking for a keyframe.
constexpr int kMaxSkippedPackets = 4000;

} // namespace

SequentialReader::SequentialReader(MediaSource& source, const Plan& plan, const ShotLook& look, int threads,
                                   std::atomic<bool>* surprise)
    : m_cursor(source, plan.timeline(), surprise), m_plan(plan),
      m_decoder(source.video(), VideoDecoder::Use::Stream, threads, plan.timeline().timedByOrder),
      m_shots(plan, look), m_cells(size_t(plan.cells)), m_damage(plan)
{
}

bool SequentialReader::Done() const
{
    return std::none_of(m_cells.begin(), m_cells.end(), [](const Cell& c) { return c.open; });
}

void SequentialReader::Run(std::vector<std::optional<Shot>>& shots, const std::vector<bool>& skip)
{
    int firstOpen = -1;
    const Timeline& tl = m_plan.timeline();
    for (int i = 0; i < m_plan.cells; ++i) {
        m_cells[size_t(i)].open = !shots[size_t(i)] && !(size_t(i) < skip.size() && skip[size_t(i)]);
        if (m_cells[size_t(i)].open && firstOpen < 0)
            firstOpen = i;
    }
    if (firstOpen < 0)
        return;
    m_closed = firstOpen;
    // From a keyframe before the first open share (before what may stand on screen through it): the one
    // before it where the keyframes are known, else the first keyframe after a byte a little before its
    // share of the file (a search by time may go astray around damage), going further back while the
    // keyframe met lies after the share; from the start where none of that works.
    const int64_t from = m_plan.shareStart(firstOpen) - tl.keyError - tl.frameTicks;
    PacketPtr packet = NewPacket();
    bool pending = false; // the keyframe packet read where reading starts, still to be decoded
    auto landed = [&] {
        for (int skipped = 0; skipped < kMaxSkippedPackets && m_cursor.Next(packet.get()); ++skipped) {
            if (packet->flags & AV_PKT_FLAG_KEY) {
                const int64_t t = PacketTime(packet.get());
                return t != AV_NOPTS_VALUE && t <= from;
            }
        }
        return false;
    };
    if (from > tl.start && tl.knowsKeyframes()) {
        pending = m_cursor.SeekToKey(tl.KeyAtOrBefore(from)) && landed();
    } else if (from > tl.start && tl.access == Timeline::Access::Search && m_cursor.source().size() > 0) {
        const double share = double(from - LongestKeyGap(tl) - tl.start) / double(tl.end - tl.start);
        const int64_t size = m_cursor.source().size();
        for (double at = share; at > 0.02 && !pending; at /= 2)
            pending = m_cursor.SeekToByte(int64_t(at * double(size))) && landed();
    }
    if (!pending)
        m_cursor.Rewind();

    m_decoder.Flush();
    m_decoder.ExpectFrames();
    FramePtr frame = NewFrame();
    // An interlaced frame waits for the frame after it, which its deinterlacing needs.
    FramePtr held;
    int64_t heldTime = AV_NOPTS_VALUE;
    int64_t previous = AV_NOPTS_VALUE;
    auto drain = [&] {
        while (m_decoder.Receive(frame.get()) >= 0) {
            int64_t t = m_decoder.TimeOf(frame.get());
            if (t == AV_NOPTS_VALUE)
                t = previous == AV_NOPTS_VALUE ? tl.start : previous + tl.frameTicks;
            previous = t;
            // Past lost or broken packets, up to the next keyframe, a picture is made of pictures of other
            // times: nothing to show. A frame the decoder patched up on its own may stand in.
            if (m_damage.BuiltOnDamage(frame->pkt_pos)) {
                av_frame_unref(frame.get());
                continue;
            }
            if (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT)) {
                TakeDamaged(frame.get(), t);
                av_frame_unref(frame.get());
                continue;
            }
            if (held) {
                Take(held.get(), heldTime, frame.get());
                held.reset();
            }
            if (IsInterlaced(frame.get())) {
                held = TakeFrame(frame.get());
                heldTime = t;
            } else {
                Take(frame.get(), t, nullptr);
                av_frame_unref(frame.get());
            }
        }
    };
    bool more = true;
    while (more && !Done() && !m_cursor.surprised()) {
        const int64_t errors = m_cursor.source().readErrors();
        more = pending || m_cursor.Next(packet.get());
        pending = false;
        if (!more)
            break;
        m_damage.Read(packet.get(), m_cursor.source().readErrors() != errors);
        const int64_t t = PacketTime(packet.get());
        if (t != AV_NOPTS_VALUE && t >= tl.start && t < tl.end)
            m_cells[size_t(m_plan.cellOf(t))].packets = true;
        if (m_decoder.Send(packet.get()) == AVERROR(EAGAIN)) {
            drain();
            m_decoder.Send(packet.get());
        }
        drain();
    }
    if (!Done()) {
        m_decoder.Send(nullptr);
        drain();
    }
    if (held)
        Take(held.get(), heldTime, m_last.get());
    m_decoder.Flush();
    for (int i = 0; i < m_plan.cells; ++i) {
        Cell& c = m_cells[size_t(i)];
        Close(i);
        if (!shots[size_t(i)] && c.best)
            shots[size_t(i)] = std::move(c.best);
    }
}

void SequentialReader::Take(const AVFrame* frame, int64_t t, const AVFrame* next)
{
    const Timeline& tl = m_plan.timeline();
    if (t < tl.start || t >= tl.end)
        return;
    const int cell = m_plan.cellOf(t);
    // Shares passed without a frame of their own: the one decoded last is what stood on screen then.
    for (; m_closed < cell; ++m_closed) {
        Cell& c = m_cells[size_t(m_closed)];
        const bool frameLong = m_plan.shareStart(m_closed + 1) - m_plan.shareStart(m_closed) >= tl.frameTicks;
        if (c.open && !c.best && !c.early && !c.damaged && !c.packets && m_last && frameLong &&
            !m_damage.Between(m_lastTime, m_plan.shareStart(m_closed + 1)))
            c.best = m_shots.Make(m_closed, m_last.get(), m_lastTime);
        Close(m_closed);
    }
    Cell& c = m_cells[size_t(cell)];
    const bool first = cell == 0 && t <= tl.start;
    if (c.open && !first) {
        if (t >= m_plan.target(cell)) {
            // From the aim on: the first frame that is not blank; a few blank ones are looked at.
            const int64_t spacing = (m_plan.shareStart(cell + 1) - m_plan.target(cell)) / kMaxTries;
            const int64_t lastTry = c.best ? c.best->time : AV_NOPTS_VALUE;
            if (c.tries < kMaxTries && (lastTry == AV_NOPTS_VALUE || t - lastTry >= spacing)) {
                ++c.tries;
                if (m_shots.Settle(m_shots.Make(cell, frame, t, next), c.best) || !m_plan.skipBlanks())
                    Close(cell);
            }
        } else if (FramePtr copy{av_frame_clone(frame)}) {
            c.early = std::move(copy);
            c.earlyTime = t;
        }
    }
    if (FramePtr copy{av_frame_clone(frame)}) {
        m_last = std::move(copy);
        m_lastTime = t;
    }
}

void SequentialReader::TakeDamaged(const AVFrame* frame, int64_t t)
{
    const Timeline& tl = m_plan.timeline();
    if (t < tl.start || t >= tl.end)
        return;
    Cell& c = m_cells[size_t(m_plan.cellOf(t))];
    if (c.open && !c.damaged) {
        c.damaged.reset(av_frame_clone(frame));
        c.damagedTime = t;
    }
}

// Ends a cell's search: where nothing from the aim on was a picture, the last frame before the aim has
// its turn, and where the share had no whole frame, one the decoder patched up.
void SequentialReader::Close(int cell)
{
    Cell& c = m_cells[size_t(cell)];
    if (!c.open)
        return;
    c.open = false;
    if (c.early && (!c.best || m_shots.Blank(*c.best)))
        m_shots.Settle(m_shots.Make(cell, c.early.get(), c.earlyTime), c.best);
    if (c.damaged && !c.best)
        c.best = m_shots.Make(cell, c.damaged.get(), c.damagedTime);
    c.early.reset();
    c.damaged.reset();
}

} // namespace mtn
