#include "thumbnailer/picking/sequential_reader.h"

#include "thumbnailer/picture/deinterlacer.h"
#include "thumbnailer/timeline/packet_reading.h"

#include <algorithm>

namespace mtn {

namespace {

// Packets passed over after a seek while looking for a keyframe.
constexpr int kMaxSkippedPackets = 4000;

} // namespace

SequentialReader::SequentialReader(MediaSource& source, const Plan& plan, const ShotLook& look, int threads,
                                   std::atomic<bool>* surprise, CellProgress* progress)
    : m_cursor(source, plan.timeline(), surprise), m_plan(plan),
      m_decoder(source.video(), VideoDecoder::Use::Stream, threads, plan.timeline().timedByOrder),
      m_shots(plan, look), m_progress(progress), m_cells(size_t(plan.cells)), m_packet(NewPacket()),
      m_frame(NewFrame()), m_damage(plan)
{
}

int SequentialReader::NextOpen() const
{
    const auto open =
        std::find_if(m_cells.begin() + m_closed, m_cells.end(), [](const Cell& c) { return c.open; });
    return open == m_cells.end() ? -1 : int(open - m_cells.begin());
}

void SequentialReader::Run(std::vector<std::optional<Shot>>& shots, const std::vector<bool>& skip)
{
    for (int i = 0; i < m_plan.cells; ++i) {
        std::optional<Shot>& shot = shots[size_t(i)];
        Cell& c = m_cells[size_t(i)];
        c.open = (!shot || m_shots.Blank(*shot)) && !(size_t(i) < skip.size() && skip[size_t(i)]);
        if (c.open && shot)
            c.best = std::move(shot);
    }
    const int first = NextOpen();
    if (first < 0)
        return;
    m_closed = first;
    if (!StartBefore(first))
        m_cursor.Rewind();
    m_decoder.Flush();
    m_decoder.ExpectFrames();
    const Timeline& tl = m_plan.timeline();
    for (int next = first; next >= 0 && !m_cursor.surprised(); next = NextOpen()) {
        // Far before the next open share, reading moves on to the keyframe before it.
        if (!m_pending && m_lastTime != AV_NOPTS_VALUE && tl.seekable() &&
            m_plan.shareStart(next) - m_lastTime > 2 * LongestKeyGap(tl) && JumpsAhead(next)) {
            m_jumpedFor = next;
            m_decoder.Flush();
            m_held.reset();
            m_last.reset();
            m_lastTime = m_previous = AV_NOPTS_VALUE;
            if (!StartBefore(next))
                m_cursor.Rewind();
            continue;
        }
        const int64_t errors = m_cursor.source().readErrors();
        if (!m_pending && !m_cursor.Next(m_packet.get()))
            break;
        m_pending = false;
        m_damage.Read(m_packet.get(), m_cursor.source().readErrors() != errors);
        const int64_t t = PacketTime(m_packet.get());
        if (t != AV_NOPTS_VALUE && t >= tl.start && t < tl.end)
            m_cells[size_t(m_plan.cellOf(t))].packets = true;
        Decode(m_packet.get());
    }
    if (!Done())
        Decode(nullptr);
    if (m_held)
        Take(m_held.get(), m_heldTime, m_last.get());
    m_decoder.Flush();
    for (int i = 0; i < m_plan.cells; ++i) {
        Close(i);
        if (m_cells[size_t(i)].best)
            shots[size_t(i)] = std::move(m_cells[size_t(i)].best);
    }
}

// Lands on a keyframe before the cell's share (before what may stand on screen through it), leaving it in
// m_packet: the one before it where the keyframes are known, else the first keyframe after a byte a
// little before its share of the file (a search by time may go astray around damage), going further back
// while the keyframe met lies after the share. False where none of that works.
bool SequentialReader::StartBefore(int cell)
{
    const Timeline& tl = m_plan.timeline();
    const int64_t from = StartFor(cell);
    m_damage.Jumped();
    m_pending = false;
    if (from <= tl.start)
        return false;
    auto landed = [&] {
        for (int skipped = 0; skipped < kMaxSkippedPackets && m_cursor.Next(m_packet.get()); ++skipped) {
            if (m_packet->flags & AV_PKT_FLAG_KEY) {
                const int64_t t = PacketTime(m_packet.get());
                return t != AV_NOPTS_VALUE && t <= from;
            }
        }
        return false;
    };
    if (tl.knowsKeyframes()) {
        m_pending = m_cursor.SeekToKey(tl.KeyAtOrBefore(from)) && landed();
    } else if (tl.access == Timeline::Access::Search && m_cursor.source().size() > 0) {
        const double share = double(from - LongestKeyGap(tl) - tl.start) / double(tl.end - tl.start);
        const int64_t size = m_cursor.source().size();
        for (double at = share; at > 0.02 && !m_pending; at /= 2)
            m_pending = m_cursor.SeekToByte(int64_t(at * double(size))) && landed();
    }
    return m_pending;
}

// Where reading for the cell's share starts: before what may stand on screen through it.
int64_t SequentialReader::StartFor(int cell) const
{
    const Timeline& tl = m_plan.timeline();
    return m_plan.shareStart(cell) - tl.keyError - tl.frameTicks;
}

// Whether moving on to the keyframe before the cell's share takes reading forward. Where the keyframes
// are known that keyframe must lie ahead of the frames decoded (with few keyframes it is often one
// already passed, and going back to it would start the same stretch over and over); elsewhere a search
// may land anywhere before the share, so each share gets one try.
bool SequentialReader::JumpsAhead(int cell) const
{
    const Timeline& tl = m_plan.timeline();
    if (tl.knowsKeyframes()) {
        const int k = tl.KeyAtOrBefore(StartFor(cell));
        return k >= 0 && tl.keys[size_t(k)].time > m_lastTime;
    }
    return cell != m_jumpedFor;
}

void SequentialReader::Decode(const AVPacket* packet)
{
    m_decoder.Feed(packet, m_frame.get(), [this](AVFrame* frame) {
        Receive(frame);
        return true;
    });
}

void SequentialReader::Receive(AVFrame* frame)
{
    const Timeline& tl = m_plan.timeline();
    int64_t t = m_decoder.TimeOf(frame);
    if (t == AV_NOPTS_VALUE)
        t = m_previous == AV_NOPTS_VALUE ? tl.start : m_previous + tl.frameTicks;
    m_previous = t;
    // Past lost or broken packets, up to the next keyframe, a picture is made of pictures of other
    // times: nothing to show. A frame the decoder patched up on its own may stand in.
    if (m_damage.BuiltOnDamage(frame->pkt_pos))
        return;
    if (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT)) {
        TakeDamaged(frame, t);
        return;
    }
    if (m_held) {
        Take(m_held.get(), m_heldTime, frame);
        m_held.reset();
    }
    if (IsInterlaced(frame)) {
        m_held = TakeFrame(frame);
        m_heldTime = t;
    } else {
        Take(frame, t, nullptr);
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
        if (c.open && !c.best && !c.damaged && !c.packets && m_last && frameLong &&
            !m_damage.Between(m_lastTime, m_plan.shareStart(m_closed + 1)))
            c.best = m_shots.Make(m_closed, m_last.get(), m_lastTime);
        Close(m_closed);
    }
    Cell& c = m_cells[size_t(cell)];
    const bool first = m_plan.IsVeryFirst(cell, t);
    // From the share's start on, every frame until one is not blank.
    if (c.open && !first &&
        (m_shots.Settle(m_shots.Make(cell, frame, t, next), c.best) || !m_plan.skipBlanks()))
        Close(cell);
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

// Ends a cell's search: where the share had no whole frame, one the decoder patched up stands in. No
// reader comes after: what the cell holds now is what it shows.
void SequentialReader::Close(int cell)
{
    Cell& c = m_cells[size_t(cell)];
    if (!c.open)
        return;
    c.open = false;
    if (c.damaged && !c.best)
        c.best = m_shots.Make(cell, c.damaged.get(), c.damagedTime);
    c.damaged.reset();
    if (m_progress)
        m_progress->Settle(cell);
}

} // namespace mtn
