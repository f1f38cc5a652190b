#include "thumbnailer/cell_reader.h"

namespace mtn {

namespace {

// Packets passed over after a seek while looking for a keyframe.
constexpr int kMaxSkippedPackets = 2000;

} // namespace

CellReader::CellReader(MediaSource& source, const Plan& plan, QSize cell, int threads,
                       std::atomic<int64_t>& forwardBudget)
    : m_source(source), m_plan(plan), m_decoder(source.video(), VideoDecoder::Use::Pictures, threads),
      m_shots(plan, cell), m_budget(forwardBudget), m_packet(NewPacket()), m_frame(NewFrame())
{
    // A keyframe shrunk to a third of its size or less shows no trace of its deblocking: skipping
    // that filter saves a good part of the decoding. It is only skipped for keyframes decoded on
    // their own, where no later frame builds on the unfiltered picture.
    const AVCodecParameters* par = source.video()->codecpar;
    m_skipFilterAlone = par->width >= 3 * std::max(cell.width(), cell.height()) &&
                        par->height >= 3 * std::min(cell.width(), cell.height());
}

std::optional<Shot> CellReader::Read(int cell)
{
    return m_plan.assigned.empty() ? ReadShare(cell) : ReadAssigned(cell);
}

// The cell's own keyframe; when that is blank, others up to the next cell's keyframe, spread evenly.
std::optional<Shot> CellReader::ReadAssigned(int cell)
{
    const int first = m_plan.assigned[size_t(cell)];
    const int last = cell + 1 < m_plan.cells ? m_plan.assigned[size_t(cell) + 1] - 1
                                             : int(m_plan.facts.keyframes.size()) - 1;
    const int spare = last - first;
    const int tries = m_plan.skipBlanks() ? std::min(kMaxTries, spare + 1) : 1;
    std::optional<Shot> best;
    for (int t = 0; t < tries; ++t) {
        const int index = first + (tries > 1 ? int(int64_t(t) * spare / (tries - 1)) : 0);
        int64_t time = 0;
        FramePtr frame = GrabKeyframe(index, time);
        if (frame && m_shots.Settle(m_shots.Make(cell, frame.get(), time), best))
            break;
    }
    return best;
}

// Decodes the index's keyframe number `index` on its own. The index may give decoding times where
// seeking and packets go by presentation times (MP4 with B-frames), a little later: so the seek aims
// halfway to the next keyframe, and the keyframe landed on counts as the one asked for when it lies
// nearer to it than to its neighbours.
FramePtr CellReader::GrabKeyframe(int index, int64_t& time)
{
    const std::vector<int64_t>& keys = m_plan.facts.keyframes;
    const int64_t wanted = keys[size_t(index)];
    int64_t tolerance = std::max<int64_t>(1, m_plan.facts.end - m_plan.facts.start);
    if (index > 0)
        tolerance = std::min(tolerance, (wanted - keys[size_t(index) - 1]) / 2);
    if (size_t(index) + 1 < keys.size())
        tolerance = std::min(tolerance, (keys[size_t(index) + 1] - wanted) / 2);
    int64_t key = AV_NOPTS_VALUE;
    if (!m_source.SeekTo(wanted + tolerance) || !FindKeyPacket(key) || key == AV_NOPTS_VALUE ||
        std::abs(key - wanted) > tolerance)
        return nullptr;
    return DecodeAlone(key, time);
}

// A frame of the cell's share: the keyframe nearest its aim, else one decoded forward.
std::optional<Shot> CellReader::ReadShare(int cell)
{
    const int64_t upper = m_plan.shareStart(cell + 1);
    // The first cell never shows the very first frame when another one can stand in.
    int64_t lower = m_plan.shareStart(cell) + (cell == 0 ? 1 : 0);
    int64_t from = m_plan.target(cell);
    const int64_t step = std::max<int64_t>(1, (upper - from) / kMaxTries);
    std::optional<Shot> best;
    for (int tries = 0; tries < kMaxTries && lower < upper; ++tries) {
        int64_t time = 0;
        FramePtr frame = Grab(from, lower, upper, time);
        if (!frame)
            break;
        lower = time + 1;
        from = std::max(from + step, lower);
        if (m_shots.Settle(m_shots.Make(cell, frame.get(), time), best))
            break;
    }
    return best;
}

// A frame whose time lies in [lower, upper), at or after `from` where the share has one.
FramePtr CellReader::Grab(int64_t from, int64_t lower, int64_t upper, int64_t& time)
{
    auto inside = [&](int64_t t) { return t != AV_NOPTS_VALUE && t >= lower && t < upper; };
    int64_t key = AV_NOPTS_VALUE;
    if (m_source.SeekTo(from) && FindKeyPacket(key) && inside(key)) {
        if (FramePtr frame = DecodeAlone(key, time); frame && inside(time))
            return frame;
    }
    const int64_t before = key;
    if (!inside(key) && SeekForward(from) && FindKeyPacket(key) && inside(key)) {
        if (FramePtr frame = DecodeAlone(key, time); frame && inside(time))
            return frame;
    }
    // No keyframe inside the share decodes: read forward from the one before it.
    if (before != AV_NOPTS_VALUE && before >= upper)
        return nullptr;
    if (!m_source.SeekTo(from) || !FindKeyPacket(key) || (key != AV_NOPTS_VALUE && key >= upper))
        return nullptr;
    return DecodeForward(from, lower, upper, time);
}

bool CellReader::SeekForward(int64_t ts)
{
    return avformat_seek_file(m_source.format(), m_source.video()->index, ts, ts, INT64_MAX, 0) >= 0;
}

// Leaves the first keyframe packet after the seek in m_packet.
bool CellReader::FindKeyPacket(int64_t& key)
{
    key = AV_NOPTS_VALUE;
    for (int skipped = 0; skipped < kMaxSkippedPackets; ++skipped) {
        if (!m_source.NextVideoPacket(m_packet.get()))
            return false;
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
            time = FrameTime(m_frame.get());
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
            int64_t t = FrameTime(m_frame.get());
            if (t == AV_NOPTS_VALUE)
                t = previous == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : previous + m_plan.frameTicks();
            previous = t;
            if (m_budget.fetch_sub(1) <= 0)
                throw SparseKeyframes{};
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
