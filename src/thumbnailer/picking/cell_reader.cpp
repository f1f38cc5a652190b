#include "thumbnailer/picking/cell_reader.h"

#include "thumbnailer/media/picture_types.h"
#include "thumbnailer/picture/deinterlacer.h"
#include "thumbnailer/timeline/packet_reading.h"

namespace mtn {

namespace {

// Packets passed over after a seek while looking for a keyframe.
constexpr int kMaxSkippedPackets = 2000;

// Pictures an open GOP shows before its keyframe, at most.
constexpr int kMaxLeading = 16;

// A frame the decoder patched up: left to the readers that go through the damage in order.
bool Damaged(const AVFrame* frame)
{
    return frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT);
}

} // namespace

CellReader::CellReader(MediaSource& source, const Plan& plan, const ShotLook& look, int threads,
                       SeekBudget& budget, std::atomic<bool>* surprise)
    : m_cursor(source, plan.timeline(), surprise), m_plan(plan),
      m_decoder(source.video(), VideoDecoder::Use::Pictures, threads, plan.timeline().timedByOrder),
      m_shots(plan, look), m_budget(budget), m_bytesCounted(source.bytesRead()), m_packet(NewPacket()),
      m_frame(NewFrame()), m_skipFilterAlone(DeblockingUnseen(source.video()->codecpar, look.cell)),
      m_keepKeys(!plan.timeline().knowsKeyframes() && !plan.timeline().seeksLandOnKeyframes())
{
}

// Takes frames and bytes from the shared budget.
void CellReader::Spend(int64_t frames)
{
    const int64_t read = m_cursor.source().bytesRead();
    const int64_t bytes = read - m_bytesCounted;
    m_bytesCounted = read;
    // One cell reading several cells' worth of the file has met damage or keyframes too far apart.
    if (bytes > m_budget.perCell || m_budget.spent)
        throw Spent{};
    if (m_budget.bytes.fetch_sub(bytes) - bytes < 0 ||
        (frames > 0 && m_budget.frames.fetch_sub(frames) - frames < 0))
        throw Spent{};
}

// Keeps the keyframe a packet holds, and the stretch read up to it, for the readers that search.
void CellReader::Note(const AVPacket* packet)
{
    if (!m_keepKeys)
        return;
    const int64_t t = PacketTime(packet);
    const bool key = packet->flags & AV_PKT_FLAG_KEY;
    if (key)
        m_budget.keys.Add(t, packet->pos);
    if (m_cursor.seeks() != m_run.seeks) {
        // Read from a keyframe, the stretch starts with it; elsewhere the pictures an open GOP shows
        // before its keyframe may come first, the keyframe unread before them.
        m_run = {m_cursor.seeks(), t, t,
                 key ? 0 : std::max(m_plan.timeline().searchLead, m_plan.frameTicks())};
    }
    if (t == AV_NOPTS_VALUE || m_run.from == AV_NOPTS_VALUE)
        return;
    m_run.to = std::max(m_run.to, t);
    m_budget.keys.Cover(m_run.from + m_run.lead, m_run.to);
}

std::optional<Shot> CellReader::Read(int cell)
{
    if (m_budget.spent || m_cursor.surprised())
        return std::nullopt;
    // A look that reads several cells' worth has met damage or keyframes too far apart: it is cut short
    // and the pass takes over (see Spend).
    MediaSource& source = m_cursor.source();
    source.LimitReading(m_budget.perCell == INT64_MAX ? -1 : m_budget.perCell + 1);
    struct Unlimit
    {
        MediaSource& source;
        ~Unlimit() { source.LimitReading(-1); }
    } unlimit{source};
    try {
        return ReadCell(cell);
    } catch (const Spent&) {
        m_budget.spent = true;
        return std::nullopt;
    }
}

std::optional<Shot> CellReader::ReadCell(int cell)
{
    std::optional<Shot> best;
    const int64_t lower = m_plan.shareStart(cell), upper = m_plan.shareStart(cell + 1);
    auto settle = [&](FramePtr frame, int64_t time) {
        // Only a frame of the cell's own share counts: a keyframe sought may show another.
        return frame && time >= lower && time < upper &&
               m_shots.Settle(MakeShot(cell, frame.get(), time), best);
    };
    auto blank = [&] { return !best || (m_plan.skipBlanks() && m_shots.Blank(*best)); };
    const int own = m_plan.assigned.empty() ? -1 : m_plan.assigned[size_t(cell)];
    if (own >= 0) {
        // The cell's own keyframe; when that is blank, the later ones of its share, then the earlier ones.
        const Timeline& tl = m_plan.timeline();
        const int last = tl.KeyAtOrAfter(upper) - 1;
        int first = tl.KeyAtOrAfter(lower);
        if (first <= last && m_plan.IsVeryFirst(cell, tl.keys[size_t(first)].time))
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
    // Frames between the keyframes. Where the keyframes are known, the share's first frame, which the
    // fewest frames must be decoded to reach, then frames further on (so too where the spacing of the
    // keyframes met tells that the share holds none); where a search finds them, the first keyframe from
    // the aim on, then from the share's start.
    const int64_t aim = m_plan.target(cell);
    if (m_plan.timeline().knowsKeyframes() || m_budget.keys.Predicts(lower, upper) == false) {
        ReadShare(cell, lower, lower, upper, best);
    } else {
        ReadShare(cell, lower, aim, upper, best);
        if (blank())
            ReadShare(cell, lower, lower, aim, best);
    }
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

// Decodes keyframe number `index` of the timeline on its own. Its time in the timeline may be an
// estimate: the decoded frame's own time tells which share it shows.
FramePtr CellReader::GrabKeyframe(int index, int64_t& time)
{
    const Timeline& tl = m_plan.timeline();
    if (!m_cursor.SeekToKey(index))
        return nullptr;
    int64_t key = AV_NOPTS_VALUE;
    // A demuxer whose seek is coarser than its index lands on an earlier keyframe: read on to this one.
    for (int passed = 0; passed < 4; ++passed) {
        if (!FindKeyPacket(key, INT64_MAX) || key == AV_NOPTS_VALUE)
            return nullptr;
        const int found = tl.KeyOf(m_packet->pos, key);
        if (found == index)
            return DecodeAlone(key, time);
        if (found > index || found < 0)
            return nullptr;
    }
    return nullptr;
}

// A frame of the cell's share in [lower, upper), at or after `from` where it can: the keyframe nearest it,
// else one decoded forward. Candidates after a blank one follow until the limit of tries.
void CellReader::ReadShare(int cell, int64_t lower, int64_t from, int64_t upper, std::optional<Shot>& best)
{
    lower = m_plan.PastVeryFirst(cell, lower);
    const int64_t share = lower;
    const int64_t step = std::max<int64_t>(1, (upper - from) / kMaxTries);
    for (int tries = 0; tries < kMaxTries && lower < upper && from < upper; ++tries) {
        int64_t time = 0;
        FramePtr frame = Grab(from, lower, upper, time);
        Spend(0);
        if (!frame)
            break;
        if (m_shots.Settle(MakeShot(cell, frame.get(), time), best) || time < share)
            break; // a picture, or the one on screen through a share that holds no frame
        lower = time + 1;
        from = std::max(from + step, lower);
    }
}

// A frame whose time lies in [lower, upper), at or after `from` where the share has one; where the share
// holds no frame at all (a still stretch), the last one before it.
FramePtr CellReader::Grab(int64_t from, int64_t lower, int64_t upper, int64_t& time)
{
    auto inside = [&](int64_t t) { return t != AV_NOPTS_VALUE && t >= lower && t < upper; };
    auto alone = [&](int64_t key) { return DecodeAloneIn(key, lower, upper, time); };
    const Timeline& tl = m_plan.timeline();
    int64_t key = AV_NOPTS_VALUE;
    if (tl.knowsKeyframes()) {
        // The keyframe at or after `from` where it lies in the share, else forward from the one before.
        const int after = tl.KeyAtOrAfter(from);
        if (after < int(tl.keys.size()) && tl.keys[size_t(after)].time < upper) {
            FramePtr frame = GrabKeyframe(after, time);
            if (frame && inside(time))
                return frame;
        }
        if (!m_cursor.SeekToKey(tl.KeyAtOrBefore(from)) || !FindKeyPacket(key, upper))
            return nullptr;
        return DecodeForward(from, lower, upper, time);
    }
    ++m_budget.looks;
    if (!tl.seeksLandOnKeyframes())
        return GrabSearched(from, lower, upper, time);
    // The demuxer lands on the keyframe at or before `from`; the one after it may be asked for.
    if (SeekToKeyPacket(from, key, upper) && inside(key)) {
        if (FramePtr frame = alone(key))
            return frame;
    }
    if (!inside(key) && m_cursor.SeekAfter(from) && FindKeyPacket(key, upper) && inside(key)) {
        if (FramePtr frame = alone(key))
            return frame;
    }
    if (!m_cursor.SeekBefore(from) || !FindKeyPacket(key, upper) || (key != AV_NOPTS_VALUE && key >= upper))
        return nullptr;
    return DecodeForward(from, lower, upper, time);
}

// Grab where a search lands on some packet shortly before `from`, from which the first keyframe on is the
// one at or after `from`. Keyframes met by earlier searches are gone to by their place in the file, and
// where they lie a regular spacing apart, a stretch that holds none is not searched.
FramePtr CellReader::GrabSearched(int64_t from, int64_t lower, int64_t upper, int64_t& time)
{
    auto inside = [&](int64_t t) { return t != AV_NOPTS_VALUE && t >= lower && t < upper; };
    KeysMet& met = m_budget.keys;
    int64_t key = AV_NOPTS_VALUE;
    if (const auto k = met.In(from, upper)) {
        if (FramePtr frame = GrabMet(*k, lower, upper, time))
            return frame;
    }
    // Where the spacing is known, the keyframe it places at or after `from`, else from the share's start.
    if (const auto at = met.PredictedAtOrAfter(from); at && *at < upper) {
        if (FramePtr frame = GrabPredicted(*at, lower, upper, time))
            return frame;
    } else if (const auto early = met.PredictedAtOrAfter(lower); early && *early < from) {
        if (FramePtr frame = GrabPredicted(*early, lower, upper, time))
            return frame;
    }
    const std::optional<bool> ahead = met.Predicts(from, upper);
    if (ahead != false) {
        if (SeekToKeyPacket(from, key, upper) && inside(key)) {
            if (FramePtr frame = DecodeAloneIn(key, lower, upper, time))
                return frame;
        }
        // A share with no keyframe from its aim on: where the spacing is not known and that keeps
        // happening, the grid is denser than the keyframes, and every cell would be read from a keyframe
        // before its share.
        constexpr int kLeastMisses = 3;
        if (!ahead && from == m_plan.target(m_plan.cellOf(from)) && key != AV_NOPTS_VALUE && key >= upper) {
            const int misses = ++m_budget.misses;
            if (misses >= kLeastMisses && misses * 3 >= m_budget.looks)
                throw Spent{};
        }
    }
    // The share's keyframe may lie before `from` (where the search from `from` on was made, it read up to
    // `upper`).
    if (lower < from) {
        if (const auto k = met.In(lower, from)) {
            if (FramePtr frame = GrabMet(*k, lower, upper, time))
                return frame;
        } else if (met.Predicts(lower, from) != false &&
                   SeekToKeyPacket(lower, key, ahead == false ? upper : from) && inside(key)) {
            if (FramePtr frame = DecodeAloneIn(key, lower, upper, time))
                return frame;
        }
    }
    // None in the share decodes: read forward from the keyframe at or before `from`, where the spacing
    // tells it, else found by stepping back.
    if (KeyBefore(from, key))
        return DecodeForward(from, lower, upper, time);
    const int64_t share = std::max<int64_t>(1, upper - lower);
    for (int64_t back = share; back <= 8 * share; back *= 2) {
        const bool found = m_cursor.SeekBefore(lower - back) && FindKeyPacket(key, from + 1);
        if (found && key != AV_NOPTS_VALUE && key <= from)
            return DecodeForward(from, lower, upper, time);
        if (lower - back <= m_plan.timeline().start)
            break;
    }
    return nullptr;
}

// Decodes a keyframe met before, gone to by its place in the file.
FramePtr CellReader::GrabMet(const Timeline::Keyframe& met, int64_t lower, int64_t upper, int64_t& time)
{
    int64_t key = AV_NOPTS_VALUE;
    if (!m_cursor.SeekToByte(met.pos) || !FindKeyPacket(key, upper) || key != met.time)
        return nullptr;
    return DecodeAloneIn(key, lower, upper, time);
}

FramePtr CellReader::GrabPredicted(int64_t at, int64_t lower, int64_t upper, int64_t& time)
{
    int64_t key = AV_NOPTS_VALUE;
    if (!ToPredictedKey(at, key))
        return nullptr;
    return DecodeAloneIn(key, lower, upper, time);
}

// Leaves in m_packet the keyframe that the spacing of those met places at `at`, gone to by its place in
// the file where it was met, else by the likely one; false where it is not found there.
bool CellReader::ToPredictedKey(int64_t at, int64_t& key)
{
    const int64_t slack = m_plan.frameTicks();
    if (const auto k = m_budget.keys.In(at - slack, at + slack + 1))
        return m_cursor.SeekToByte(k->pos) && FindKeyPacket(key, at + slack + 1) && key == k->time;
    const std::optional<int64_t> place = m_budget.keys.PlaceOf(at);
    if (!place || !m_cursor.SeekToByte(*place))
        return false;
    bool found = false;
    do
        found = FindKeyPacket(key, at + slack + 1);
    while (found && key != AV_NOPTS_VALUE && key < at - slack);
    return found && key != AV_NOPTS_VALUE && key >= at - slack;
}

// Leaves in m_packet the keyframe at or before `from`: one met with the stretch after it read, else the
// one that the spacing of those met foretells.
bool CellReader::KeyBefore(int64_t from, int64_t& key)
{
    if (const auto k = m_budget.keys.LastAtOrBefore(from)) {
        if (m_cursor.SeekToByte(k->pos) && FindKeyPacket(key, from + 1) && key == k->time)
            return true;
    }
    const std::optional<int64_t> predicted = m_budget.keys.PredictedAtOrBefore(from);
    if (!predicted)
        return false;
    if (ToPredictedKey(*predicted, key) && key <= from)
        return true;
    const int64_t slack = m_plan.frameTicks();
    return SeekToKeyPacket(*predicted - slack, key, from + 1) && key != AV_NOPTS_VALUE && key <= from;
}

// Seeks to `from` and leaves the first keyframe packet there in m_packet: the keyframe at or before it
// where the demuxer seeks to keyframes, else the first one at or after it (the search in an MPEG stream
// lands a little early, so that a keyframe right at `from` is not passed).
bool CellReader::SeekToKeyPacket(int64_t from, int64_t& key, int64_t limit)
{
    bool found = m_cursor.SeekBefore(from) && FindKeyPacket(key, limit);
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
        if (!m_cursor.Next(m_packet.get()))
            return false;
        // Damage: a search that lands in it reads on and on, where a pass reads it once.
        if (m_packet->flags & AV_PKT_FLAG_CORRUPT)
            throw Spent{};
        Note(m_packet.get());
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

// The keyframe in m_packet where it shows a frame of [lower, upper).
FramePtr CellReader::DecodeAloneIn(int64_t key, int64_t lower, int64_t upper, int64_t& time)
{
    FramePtr frame = DecodeAlone(key, time);
    return frame && time >= lower && time < upper ? std::move(frame) : nullptr;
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
        if (!result && !Damaged(m_frame.get())) {
            time = m_decoder.TimeOf(m_frame.get());
            if (time == AV_NOPTS_VALUE)
                time = key;
            result = TakeFrame(m_frame.get());
        } else {
            av_frame_unref(m_frame.get());
        }
    }
    m_decoder.Flush();
    if (result && m_decoder.byOrder())
        time = ShownAt(m_packet->dts);
    return result;
}

// Timed by order, a keyframe is shown after the pictures that follow it in decoding order but are shown
// before it (an open GOP's leading B-frames): at the decoding time of the packet that many later.
int64_t CellReader::ShownAt(int64_t keyDts)
{
    int64_t shown = keyDts;
    for (int i = 0; i < kMaxLeading && m_cursor.Next(m_packet.get()); ++i) {
        if (m_decoder.TypeOf(m_packet.get()) != AV_PICTURE_TYPE_B || m_packet->dts == AV_NOPTS_VALUE)
            break;
        shown = m_packet->dts;
    }
    return shown;
}

// Decodes from the keyframe packet in m_packet on: the first frame of [lower, upper) at or after `from`,
// else the last one of it before `from`. Where packets of the share came but none decoded (damage), none;
// where no packet of the share came at all, on a stretch without damage (a still stretch), the last frame
// before it.
FramePtr CellReader::DecodeForward(int64_t from, int64_t lower, int64_t upper, int64_t& time)
{
    m_decoder.Flush();
    m_decoder.context()->skip_loop_filter = AVDISCARD_DEFAULT;
    m_decoder.ExpectFrames();
    FramePtr last, before;
    int64_t lastTime = AV_NOPTS_VALUE, beforeTime = AV_NOPTS_VALUE;
    int64_t previous = AV_NOPTS_VALUE;
    bool finished = false, sharePackets = false, beyond = false, damage = false, passedOver = false;
    const int64_t errors = m_cursor.source().readErrors();
    auto receive = [&](AVFrame* frame) {
        int64_t t = m_decoder.TimeOf(frame);
        if (t == AV_NOPTS_VALUE)
            t = previous == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : previous + m_plan.frameTicks();
        previous = t;
        Spend(1);
        damage = damage || Damaged(frame);
        if (t == AV_NOPTS_VALUE || Damaged(frame))
            return true;
        if (t < lower) {
            before = TakeFrame(frame);
            beforeTime = t;
        } else if (t >= upper) {
            finished = beyond = true;
        } else {
            last = TakeFrame(frame);
            lastTime = t;
            finished = t >= from;
        }
        return !finished;
    };
    bool more = true;
    int64_t clock = AV_NOPTS_VALUE, pos = -1; // of the packet before
    while (!finished && more) {
        Note(m_packet.get());
        const int64_t t = PacketTime(m_packet.get());
        sharePackets = sharePackets || (t != AV_NOPTS_VALUE && t >= lower && t < upper);
        damage = damage || (m_packet->flags & AV_PKT_FLAG_CORRUPT);
        // The furthest the clock has come, since presentation times run back and forth.
        if (const int64_t c = ClockOf(m_packet.get());
            c != AV_NOPTS_VALUE && m_packet->pos >= 0 && (clock == AV_NOPTS_VALUE || c > clock)) {
            damage = damage || (clock != AV_NOPTS_VALUE && m_plan.DataLost(m_packet->pos - pos, c - clock));
            clock = c;
            pos = m_packet->pos;
        }
        // A picture shown before the share that no other refers to need not be decoded; timed by order,
        // every picture counts.
        const bool unseen = t != AV_NOPTS_VALUE && t < lower && !m_decoder.byOrder();
        m_decoder.context()->skip_frame = unseen ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        passedOver = passedOver || unseen;
        m_decoder.Feed(m_packet.get(), m_frame.get(), receive);
        if (!finished)
            more = m_cursor.Next(m_packet.get());
    }
    if (!finished)
        m_decoder.Feed(nullptr, m_frame.get(), receive);
    m_decoder.Flush();
    m_decoder.context()->skip_frame = AVDISCARD_DEFAULT;
    // Around damage the packets of a share may be lost or merged into others: what stood on screen is
    // left to the reader that decodes the damage in order, and so is a picture passed over.
    damage = damage || m_cursor.source().readErrors() != errors;
    if (!last && beyond && !sharePackets && !damage && before && upper - lower >= m_plan.frameTicks()) {
        if (passedOver)
            return nullptr;
        time = beforeTime;
        return before;
    }
    time = lastTime;
    return last;
}

} // namespace mtn
