#include "thumbnailer/picking/pass_reader.h"

#include "thumbnailer/picture/deinterlacer.h"

#include <algorithm>

namespace mtn {

namespace {

// Frames kept per cell from between its share's start and its aim, for when all from the aim on is blank.
constexpr size_t kEarly = 3;

} // namespace

PassReader::PassReader(MediaSource& source, const Plan& plan, const ShotLook& look, int threads,
                       int64_t groupBytes, std::atomic<bool>* surprise, CellProgress* progress)
    : m_cursor(source, plan.timeline(), surprise), m_plan(plan), m_groupBytes(groupBytes),
      m_decoder(source.video(), VideoDecoder::Use::Stream, threads, plan.timeline().timedByOrder),
      m_shots(plan, look), m_progress(progress), m_cells(size_t(plan.cells)),
      m_visits(plan.timeline().keys.size()), m_damage(plan), m_frame(NewFrame()),
      m_skipFilter(DeblockingUnseen(source.video()->codecpar, look.cell))
{
    const AVFieldOrder order = source.video()->codecpar->field_order;
    m_interlaced = order != AV_FIELD_UNKNOWN && order != AV_FIELD_PROGRESSIVE;
}

void PassReader::Run(std::vector<std::optional<Shot>>& shots)
{
    for (int i = 0; i < m_plan.cells; ++i)
        m_cells[size_t(i)].done = shots[size_t(i)].has_value();
    auto allDone = [&] {
        return std::all_of(m_cells.begin(), m_cells.end(), [](const CellState& c) { return c.done; });
    };
    if (allDone())
        return;
    if (!SkipAhead(AV_NOPTS_VALUE)) {
        m_cursor.Rewind();
        m_damage.Jumped();
    }
    const bool keysKnown = m_plan.timeline().knowsKeyframes();
    Group group;
    PacketPtr packet = NewPacket();
    int returns = 0;
    while (!m_cursor.surprised()) {
        const int64_t errors = m_cursor.source().readErrors();
        const bool more = m_cursor.Next(packet.get());
        if (more)
            m_damage.Read(packet.get(), m_cursor.source().readErrors() != errors);
        if (more)
            NotePosition(packet->pos);
        const int64_t t = more ? PacketTime(packet.get()) : AV_NOPTS_VALUE;
        const bool key = more && (packet->flags & AV_PKT_FLAG_KEY) && t != AV_NOPTS_VALUE;
        if (!group.packets.empty() && (!more || key)) {
            group.next = more ? t : INT64_MAX;
            Process(group, true);
            group = Group{};
            if (allDone())
                break;
            if (more && SkipAhead(t))
                continue; // the packet read lies before the place sought
        }
        if (!more) {
            // Cells that look back to their share's start after the end was reached.
            if (keysKnown && ++returns <= m_plan.cells && SkipAhead(AV_NOPTS_VALUE))
                continue;
            break;
        }
        if ((group.packets.empty() && !key) || group.bytes > m_groupBytes)
            continue;
        if (group.packets.empty())
            Open(group, packet->pos, t);
        group.bytes += packet->size;
        group.times.push_back(t);
        group.packets.push_back(std::move(packet));
        packet = NewPacket();
        // Where the keyframes are known, a group is left as soon as its cells have what they look for.
        if (keysKnown && Enough(group)) {
            Process(group, false);
            if (Enough(group)) {
                group = Group{};
                if (allDone())
                    break;
                SkipAhead(AV_NOPTS_VALUE); // else the packets up to the next keyframe are passed over
            }
        }
    }
    for (int i = 0; i < m_plan.cells; ++i) {
        Finish(i, true);
        if (!shots[size_t(i)] && m_cells[size_t(i)].best)
            shots[size_t(i)] = std::move(m_cells[size_t(i)].best);
    }
}

// A search that lands behind what was read already (a clock that steps back, a bad search) would go
// round for ever: from then on the pass only reads on.
void PassReader::NotePosition(int64_t pos)
{
    if (pos < 0)
        return;
    if (m_sought && pos <= m_furthest)
        m_searches = false;
    m_sought = false;
    m_furthest = std::max(m_furthest, pos);
}

// A group starts at the keyframe at `pos`, shown at `key`. Where the keyframes are known, the keyframe
// read is one of the timeline's, whose times may be estimates, and the group ends at the next one.
void PassReader::Open(Group& group, int64_t pos, int64_t key)
{
    group.key = key;
    const Timeline& tl = m_plan.timeline();
    if (!tl.knowsKeyframes())
        return;
    const int k = tl.KeyOf(pos, key);
    if (k >= 0)
        ++m_visits[size_t(k)];
    const int next = k >= 0 ? k + 1 : tl.KeyAtOrAfter(key + 1);
    group.next = next < int(tl.keys.size()) ? std::max(tl.keys[size_t(next)].time, key + 1) : INT64_MAX;
}

std::vector<bool> PassReader::Hopeless(const std::vector<std::optional<Shot>>& shots) const
{
    std::vector<bool> hopeless(size_t(m_plan.cells));
    for (int i = 0; i < m_plan.cells; ++i)
        hopeless[size_t(i)] =
            !shots[size_t(i)] && m_damage.Covers(m_plan.shareStart(i), m_plan.shareStart(i + 1));
    return hopeless;
}

// Moves to the group of the first cell still open unless that is `after`, the group about to be read
// (AV_NOPTS_VALUE: none). Where the keyframes are known that is the group holding what the cell looks
// for next, further on or back at its share's start; elsewhere a search lands shortly before the cell's
// share, and only a stretch of several groups ahead is worth it.
bool PassReader::SkipAhead(int64_t after)
{
    int open = 0;
    while (open < m_plan.cells && m_cells[size_t(open)].done)
        ++open;
    if (open == m_plan.cells)
        return false;
    const CellState& cell = m_cells[size_t(open)];
    const int64_t aim = cell.wanted != AV_NOPTS_VALUE ? cell.wanted : m_plan.target(open);
    const Timeline& tl = m_plan.timeline();
    if (tl.knowsKeyframes()) {
        const int k = tl.KeyAtOrBefore(aim);
        // A group is read once going forward and once more for cells that look back to their share's
        // start: reading it again finds nothing new (damage, or a demuxer that does not land where sent).
        if ((after != AV_NOPTS_VALUE && tl.KeyOf(-1, after) == k) ||
            m_visits[size_t(k)] > (cell.back ? 1 : 0))
            return false;
        m_damage.Jumped();
        return m_cursor.SeekToKey(k);
    }
    const int64_t from = m_plan.shareStart(open);
    if (!tl.steps.empty() || tl.access != Timeline::Access::Search || !m_searches)
        return false;
    m_sought = true;
    if (after == AV_NOPTS_VALUE) {
        // The group holding the share's start begins a keyframe gap before it at most.
        const int64_t back = from - LongestKeyGap(tl);
        m_damage.Jumped();
        return back > tl.start && m_cursor.SeekBefore(back);
    }
    if (m_longestGroup <= 0 || from - after <= 4 * m_longestGroup)
        return false;
    m_damage.Jumped();
    return m_cursor.SeekBefore(from - m_longestGroup);
}

// Whether the packets read of a group hold what its cells look for: a few frames past the latest frame
// wanted, for frames come in decoding order.
bool PassReader::Enough(const Group& group)
{
    Decide(group);
    int64_t need = AV_NOPTS_VALUE;
    for (int i = m_plan.cellOf(group.key); i < m_plan.cells && m_plan.shareStart(i) < group.next; ++i) {
        const CellState& c = m_cells[size_t(i)];
        if (!c.done && c.wanted != AV_NOPTS_VALUE && c.wanted < group.next)
            need = std::max(need, std::min(c.wanted, m_plan.shareStart(i + 1)));
    }
    if (need == AV_NOPTS_VALUE)
        return true;
    const int64_t read = *std::max_element(group.times.begin(), group.times.end());
    return read != AV_NOPTS_VALUE && read >= need + 4 * m_plan.frameTicks();
}

void PassReader::Process(Group& group, bool complete)
{
    const int64_t last = *std::max_element(group.times.begin(), group.times.end());
    if (last == AV_NOPTS_VALUE)
        return;
    m_longestGroup = std::max(m_longestGroup, (group.next == INT64_MAX ? last : group.next) - group.key);
    // Shares that ended before this group can take nothing more.
    for (int i = 0; i < m_plan.cells && m_plan.shareStart(i + 1) <= group.key; ++i)
        Finish(i);
    Decide(group);
    // A blank candidate sends its cell on to a later frame, which may lie in this group too.
    for (int round = 0; round <= kMaxTries; ++round) {
        std::vector<int> targets;
        std::vector<std::pair<int, int64_t>> asked; // cell, what it looked for
        for (int i = m_plan.cellOf(group.key); i < m_plan.cells && m_plan.shareStart(i) <= last; ++i) {
            if (m_cells[size_t(i)].done || m_cells[size_t(i)].wanted == AV_NOPTS_VALUE)
                continue;
            const int at = TargetOf(group, i);
            if (at >= 0) {
                targets.push_back(at);
                asked.emplace_back(i, m_cells[size_t(i)].wanted);
            }
        }
        if (targets.empty())
            break;
        Decode(group, targets, complete && group.bytes <= m_groupBytes);
        // A frame that did not decode is not asked for again.
        for (size_t k = 0; k < asked.size(); ++k) {
            CellState& c = m_cells[size_t(asked[k].first)];
            if (!c.done && c.wanted == asked[k].second)
                c.wanted = std::max(c.wanted, group.times[size_t(targets[k])]) + 1;
        }
    }
    // What a cell looks for and the packets read do not hold lies in a later group.
    const int64_t settled = complete ? INT64_MAX : last - 4 * m_plan.frameTicks();
    for (int i = m_plan.cellOf(group.key); i < m_plan.cells && m_plan.shareStart(i) <= last; ++i) {
        CellState& c = m_cells[size_t(i)];
        if (c.done || c.wanted == AV_NOPTS_VALUE || c.wanted < group.key || c.wanted > settled ||
            c.wanted >= group.next)
            continue;
        c.wanted = group.next;
        if (group.next >= m_plan.shareStart(i + 1))
            Finish(i);
    }
}

// Chooses what each cell whose aim lies in this group (or before it, unreached) looks at first: the
// keyframe of its share nearest its aim, which this group and the next one show, else the share's first
// frame.
void PassReader::Decide(const Group& group)
{
    for (int i = m_plan.cellOf(group.key); i < m_plan.cells; ++i) {
        CellState& c = m_cells[size_t(i)];
        const int64_t s = m_plan.shareStart(i), e = m_plan.shareStart(i + 1), aim = m_plan.target(i);
        if (aim >= group.next)
            break;
        if (c.done || c.wanted != AV_NOPTS_VALUE || e <= group.key)
            continue;
        auto keyIn = [&](int64_t t) {
            return t != INT64_MAX && t >= s && t < e && !m_plan.IsVeryFirst(i, t);
        };
        // A share without a keyframe shows its first frame: decoding stops there.
        const int64_t first = m_plan.PastVeryFirst(i, s);
        if (aim < group.key)
            c.wanted = group.key;
        else if (keyIn(group.key) && (!keyIn(group.next) || aim - group.key <= group.next - aim))
            c.wanted = group.key;
        else if (keyIn(group.next))
            c.wanted = group.next;
        else
            c.wanted = std::max(first, group.key);
    }
}

// The packet that shows the cell's next candidate: its first frame at or after `wanted` inside the share;
// for a first look whose share ends in this group with no frame there, the last one before. -1: none here.
int PassReader::TargetOf(const Group& group, int cell)
{
    CellState& c = m_cells[size_t(cell)];
    if (c.wanted < group.key) // looking back to an earlier group
        return -1;
    const int64_t low = std::max(m_plan.shareStart(cell), group.key);
    const int64_t high = m_plan.shareStart(cell + 1);
    int after = -1, before = -1;
    for (size_t i = 0; i < group.times.size(); ++i) {
        const int64_t t = group.times[i];
        if (t == AV_NOPTS_VALUE || t < low || t >= high)
            continue;
        if (t >= c.wanted && (after < 0 || t < group.times[size_t(after)]))
            after = int(i);
        if (t < c.wanted && (before < 0 || t > group.times[size_t(before)]))
            before = int(i);
    }
    if (after >= 0)
        return after;
    if (c.tries > 0 || high > group.next || before < 0)
        return -1;
    c.wanted = group.times[size_t(before)];
    return before;
}

// Decodes the group from its keyframe up to the last target. Frames in between are only decoded as far
// as later ones need them: those nothing refers to are skipped, and where the picture is shrunk enough
// for deblocking to leave no trace, it is skipped for frames no later one builds on.
void PassReader::Decode(Group& group, const std::vector<int>& targets, bool whole)
{
    const std::vector<int> shown = ShownPackets(group, targets);
    // Frames timed by the order they come out in must all be decoded, and those held back for reordering
    // until the end are timed only when the group was read to its end: everything read is sent.
    const bool every = m_decoder.byOrder();
    const int last = every ? int(group.packets.size()) - 1 : *std::max_element(shown.begin(), shown.end());
    AVCodecContext* ctx = m_decoder.context();
    m_decoder.Flush();
    m_decoder.ExpectFrames();
    bool broken = false;
    // An interlaced frame waits for the frame shown after it; the last one takes the one before it.
    struct Held
    {
        FramePtr frame;
        int64_t time = 0;
        bool broken = false;
    } held, before;
    auto take = [&](AVFrame* frame) {
        const int64_t time = m_decoder.TimeOf(frame);
        if (held.frame) {
            Consider(group, held.frame.get(), held.time, held.broken, frame);
            before = std::move(held);
            held = Held{};
        }
        if (IsInterlaced(frame)) {
            m_interlaced = true;
            held = Held{FramePtr(av_frame_clone(frame)), time, broken};
            if (held.frame)
                return true;
        }
        Consider(group, frame, time, broken, nullptr);
        return true;
    };
    for (int i = 0; i <= last; ++i) {
        const bool isShown = std::find(shown.begin(), shown.end(), i) != shown.end();
        ctx->skip_frame = isShown || i == 0 || every ? AVDISCARD_DEFAULT : AVDISCARD_NONREF;
        ctx->skip_loop_filter = !m_skipFilter ? AVDISCARD_DEFAULT
                                : i == last   ? AVDISCARD_ALL
                                              : AVDISCARD_NONREF;
        const AVPacket* packet = group.packets[size_t(i)].get();
        // Past a damaged packet the decoder conceals with pictures of other times: nothing from there on
        // is shown.
        broken = broken || (packet->flags & AV_PKT_FLAG_CORRUPT);
        m_decoder.Feed(packet, m_frame.get(), take);
    }
    // Frames timed by order and still held back for reordering cannot be timed unless the group is whole.
    if (!every || whole)
        m_decoder.Feed(nullptr, m_frame.get(), take);
    if (held.frame)
        Consider(group, held.frame.get(), held.time, held.broken, before.frame.get());
    m_decoder.Flush();
    ctx->skip_frame = AVDISCARD_DEFAULT;
    ctx->skip_loop_filter = AVDISCARD_DEFAULT;
}

// The packets of the group whose frames are looked at: the targets, and where the stream is interlaced
// each target's partner, the frame shown right after it, which may come later in decoding order.
std::vector<int> PassReader::ShownPackets(const Group& group, const std::vector<int>& targets) const
{
    std::vector<int> shown = targets;
    if (!m_interlaced)
        return shown;
    for (int target : targets) {
        int partner = -1;
        for (size_t j = 0; j < group.times.size(); ++j) {
            const int64_t t = group.times[j];
            if (t != AV_NOPTS_VALUE && t > group.times[size_t(target)] &&
                (partner < 0 || t < group.times[size_t(partner)]))
                partner = int(j);
        }
        if (partner >= 0)
            shown.push_back(partner);
    }
    return shown;
}

void PassReader::Consider(const Group& group, const AVFrame* frame, int64_t t, bool broken,
                          const AVFrame* next)
{
    const Timeline& tl = m_plan.timeline();
    if (t == AV_NOPTS_VALUE || broken || frame->decode_error_flags ||
        (frame->flags & AV_FRAME_FLAG_CORRUPT) || t < group.key || t < tl.start || t >= tl.end)
        return;
    const int cell = m_plan.cellOf(t);
    CellState& c = m_cells[size_t(cell)];
    if (c.done)
        return;
    const int64_t s = m_plan.shareStart(cell), e = m_plan.shareStart(cell + 1), aim = m_plan.target(cell);
    const bool first = m_plan.IsVeryFirst(cell, t);
    // Looking again from the share's start covers what lies before the aim.
    const int64_t end = c.back ? aim : e;
    if (c.wanted != AV_NOPTS_VALUE && t >= c.wanted && t < end) {
        ++c.tries;
        if (m_shots.Settle(m_shots.Make(cell, frame, t, next), c.best) || !m_plan.skipBlanks()) {
            Close(cell);
            c.early.clear();
            return;
        }
        // A blank frame gives way to frames further on, spaced over the rest of the share.
        c.wanted = t + std::max(m_plan.frameTicks(), (end - s) / kMaxTries);
        if (c.wanted >= end || c.tries >= kMaxTries)
            Finish(cell);
        return;
    }
    if (m_plan.skipBlanks() && !first && t >= s && t < aim && c.early.size() < kEarly &&
        t >= s + int64_t(c.early.size()) * (aim - s) / int64_t(kEarly)) {
        if (FramePtr kept{av_frame_clone(frame)})
            c.early.emplace_back(t, std::move(kept));
    }
}

// Ends a cell's search from its aim on: when all it found is blank, or it found nothing, the frames kept
// from before the aim have their turn, and where the keyframes are known a cell whose frames were all
// blank then looks again from its share's start (unless this is the end of the pass).
void PassReader::Finish(int cell, bool last)
{
    CellState& c = m_cells[size_t(cell)];
    if (c.done)
        return;
    for (auto& [t, frame] : c.early) {
        if (c.best && !m_shots.Blank(*c.best))
            break;
        m_shots.Settle(m_shots.Make(cell, frame.get(), t), c.best);
    }
    c.early.clear();
    // Only a share whose frames so far were all blank is looked at again from its start: where nothing
    // decoded, reading the same groups again decodes nothing either (the surer reader takes it).
    const bool blank = c.best && m_shots.Blank(*c.best);
    if (blank && !c.back && !last && m_plan.timeline().knowsKeyframes()) {
        c.back = true;
        c.wanted = m_plan.shareStart(cell);
        c.tries = 1;
        return;
    }
    Close(cell);
}

// The cell looks no further in this pass.
void PassReader::Close(int cell)
{
    CellState& c = m_cells[size_t(cell)];
    c.done = true;
    if (m_progress && c.best && !m_shots.Blank(*c.best))
        m_progress->Settle(cell);
}

} // namespace mtn
