#include "thumbnailer/frame_picker.h"

#include "thumbnailer/blank_test.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace mtn {

namespace {

// Candidates looked at per cell while they keep coming out blank.
constexpr int kMaxTries = 6;

// Packets passed over after a seek while looking for a keyframe.
constexpr int kMaxSkippedPackets = 2000;

int Cores()
{
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

// Keyframe readers may hold this much memory in pictures, all together.
constexpr double kPictureBudget = 160e6;

double PictureBytes(const AVStream* video)
{
    const AVCodecParameters* par = video->codecpar;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(par->format));
    const bool deepByDefault = par->codec_id == AV_CODEC_ID_HEVC; // its header often leaves the depth out
    const int bytesPerSample = desc ? (desc->comp[0].depth > 8 ? 2 : 1) : (deepByDefault ? 2 : 1);
    return double(par->width) * par->height * 1.5 * bytesPerSample;
}

// Whether two readers would hold too much memory. A reader that decodes keyframes on their own holds
// about one picture, and an HEVC reader also the motion tables of the picture and of its stand-ins (see
// VideoDecoder): near 60 MB for 4K 10-bit, so that still gets two readers. A reader that may decode
// forward from a keyframe holds the stream's reference pictures too, eight or so.
bool LargePictures(const AVStream* video, bool keyframesOnly)
{
    const double pixels = double(video->codecpar->width) * video->codecpar->height;
    const bool hevc = video->codecpar->codec_id == AV_CODEC_ID_HEVC;
    const double perReader =
        keyframesOnly ? PictureBytes(video) + (hevc ? 4 * pixels : 0) : 8 * PictureBytes(video);
    return 2 * perReader > kPictureBudget;
}

// Reading forward from keyframes has cost more than one pass over the whole video would.
struct SparseKeyframes
{
};

// The cells divide the video's span into equal shares; each cell aims at the middle of its share, so
// neither the very first nor the very last frame is aimed at.
struct Plan
{
    const VideoFacts& facts;
    int cells;
    double threshold;
    std::vector<int> assigned; // per cell, its own keyframe in facts.keyframes; empty: cells use shares

    bool skipBlanks() const { return threshold <= 1.0; }
    // Rounded up here and down in cellOf, so that t >= shareStart(i) exactly when cellOf(t) >= i.
    int64_t shareStart(int cell) const
    {
        return facts.start + av_rescale_rnd(facts.end - facts.start, cell, cells, AV_ROUND_UP);
    }
    int64_t target(int cell) const
    {
        return shareStart(cell) + (shareStart(cell + 1) - shareStart(cell)) / 2;
    }
    int cellOf(int64_t t) const
    {
        if (t <= facts.start || facts.end <= facts.start)
            return 0;
        const int64_t cell = av_rescale_rnd(t - facts.start, cells, facts.end - facts.start, AV_ROUND_DOWN);
        return int(std::clamp<int64_t>(cell, 0, cells - 1));
    }
    int64_t frameTicks() const
    {
        const double fps = facts.frameRate > 0 ? facts.frameRate : 25.0;
        return std::max<int64_t>(1, int64_t(1.0 / fps / av_q2d(facts.timeBase)));
    }
};

// With an index listing at least as many keyframes as cells, each cell gets a keyframe of its own: the
// one nearest its aim that keeps them in order and leaves enough for the cells after it. Every cell is then
// one keyframe decoded on its own, however the keyframes fall into the shares.
std::vector<int> AssignKeyframes(const Plan& plan)
{
    const std::vector<int64_t>& keys = plan.facts.keyframes;
    const int count = int(keys.size());
    const int cells = plan.cells;
    if (!plan.facts.indexed || count < cells)
        return {};
    // The very first frame is left out when there is a keyframe to spare.
    int previous = count > cells && keys.front() <= plan.facts.start ? 0 : -1;
    std::vector<int> assigned;
    for (int cell = 0; cell < cells; ++cell) {
        const int low = previous + 1;
        const int high = count - (cells - cell);
        const int64_t aim = plan.target(cell);
        const int after = int(std::lower_bound(keys.begin(), keys.end(), aim) - keys.begin());
        int pick = std::clamp(after, low, high);
        if (pick > low && std::abs(aim - keys[size_t(pick) - 1]) <= std::abs(keys[size_t(pick)] - aim))
            --pick;
        assigned.push_back(pick);
        previous = pick;
    }
    return assigned;
}

FramePtr TakeFrame(AVFrame* from)
{
    FramePtr frame = NewFrame();
    av_frame_move_ref(frame.get(), from);
    return frame;
}

class ShotMaker
{
public:
    ShotMaker(const Plan& plan, QSize cell) : m_plan(plan), m_scaler(cell, plan.facts.orientation) {}

    std::optional<Shot> Make(int cell, const AVFrame* frame, int64_t time)
    {
        Shot shot;
        shot.image = m_scaler.Scale(frame);
        if (shot.image.isNull())
            return std::nullopt;
        shot.cell = cell;
        shot.time = time;
        shot.seconds = std::max(0.0, m_plan.facts.SecondsOf(time));
        shot.flatShare = FlatShare(shot.image);
        if (const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format)))
            shot.bitDepth = desc->comp[0].depth;
        return shot;
    }
    bool Blank(const Shot& shot) const { return m_plan.skipBlanks() && shot.flatShare >= m_plan.threshold; }

    // Keeps in `best` the first non-blank candidate, or else the least blank one so far. True when the
    // candidate is not blank and the search is over.
    bool Settle(std::optional<Shot> shot, std::optional<Shot>& best) const
    {
        if (!shot)
            return false;
        const bool blank = Blank(*shot);
        if (!blank || !best || shot->flatShare < best->flatShare)
            best = std::move(shot);
        return !blank;
    }

private:
    const Plan& m_plan;
    FrameScaler m_scaler;
};

// Reads cells one at a time by seeking: the keyframe nearest the cell's aim is decoded on its own, which
// is all most cells need. Only when no keyframe falls inside the share are frames decoded forward from
// the keyframe before it.
class CellReader
{
public:
    CellReader(MediaSource& source, const Plan& plan, QSize cell, int threads,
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

    std::optional<Shot> Read(int cell)
    {
        return m_plan.assigned.empty() ? ReadShare(cell) : ReadAssigned(cell);
    }

private:
    // The cell's own keyframe; when that is blank, others up to the next cell's keyframe, spread evenly.
    std::optional<Shot> ReadAssigned(int cell)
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
    FramePtr GrabKeyframe(int index, int64_t& time)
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
    std::optional<Shot> ReadShare(int cell)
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
    FramePtr Grab(int64_t from, int64_t lower, int64_t upper, int64_t& time)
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

    bool SeekForward(int64_t ts)
    {
        return avformat_seek_file(m_source.format(), m_source.video()->index, ts, ts, INT64_MAX, 0) >= 0;
    }

    // Leaves the first keyframe packet after the seek in m_packet.
    bool FindKeyPacket(int64_t& key)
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

    FramePtr DecodeAlone(int64_t key, int64_t& time)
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

    FramePtr DecodeForward(int64_t from, int64_t lower, int64_t upper, int64_t& time)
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

    MediaSource& m_source;
    const Plan& m_plan;
    VideoDecoder m_decoder;
    ShotMaker m_shots;
    std::atomic<int64_t>& m_budget;
    PacketPtr m_packet;
    FramePtr m_frame;
    bool m_skipFilterAlone = false;
};

// One pass over the whole video, decoding every frame: cheaper than seeking for short videos and the
// only way for videos whose keyframes are too far apart.
class VideoScanner
{
public:
    VideoScanner(MediaSource& source, const Plan& plan, QSize cell)
        : m_source(source), m_plan(plan), m_decoder(source.video(), VideoDecoder::Use::Stream, Cores()),
          m_shots(plan, cell), m_cells(size_t(plan.cells)), m_packet(NewPacket()), m_frame(NewFrame())
    {
        for (int i = 0; i < plan.cells; ++i)
            m_cells[size_t(i)].next = plan.target(i);
    }

    std::vector<std::optional<Shot>> Run()
    {
        while (m_source.NextVideoPacket(m_packet.get())) {
            int sent = m_decoder.Send(m_packet.get());
            if (sent == AVERROR(EAGAIN)) {
                Drain();
                m_decoder.Send(m_packet.get());
            }
            Drain();
            if (m_finalized >= m_plan.cells - 1 && m_cells.back().done)
                break; // every cell has its frame
        }
        m_decoder.Send(nullptr);
        Drain();
        std::vector<std::optional<Shot>> shots;
        for (int i = 0; i < m_plan.cells; ++i) {
            Finalize(i);
            shots.push_back(std::move(m_cells[size_t(i)].chosen));
        }
        return shots;
    }

private:
    struct CellState
    {
        int64_t next = 0; // the time of the next candidate
        int tries = 0;
        bool done = false;
        std::optional<Shot> chosen;
        FramePtr early; // the latest frame of the share before its aim
        int64_t earlyTime = 0;
    };

    void Drain()
    {
        while (m_decoder.Receive(m_frame.get()) >= 0) {
            int64_t t = FrameTime(m_frame.get());
            if (t == AV_NOPTS_VALUE)
                t = m_previous == AV_NOPTS_VALUE ? m_plan.facts.start : m_previous + m_plan.frameTicks();
            m_previous = t;
            Consider(t);
            av_frame_unref(m_frame.get());
        }
    }

    void Consider(int64_t t)
    {
        const int cell = m_plan.cellOf(t);
        while (m_finalized < cell)
            Finalize(m_finalized);
        CellState& c = m_cells[size_t(cell)];
        if (c.done)
            return;
        if (t < m_plan.target(cell)) {
            c.early = TakeFrame(m_frame.get());
            c.earlyTime = t;
            return;
        }
        if (t < c.next)
            return;
        ++c.tries;
        const int64_t step =
            std::max<int64_t>(1, (m_plan.shareStart(cell + 1) - m_plan.target(cell)) / kMaxTries);
        c.next = t + step;
        if (m_shots.Settle(m_shots.Make(cell, m_frame.get(), t), c.chosen)) {
            c.done = true;
            c.early.reset();
        }
        if (c.tries >= kMaxTries)
            c.done = true;
    }

    void Finalize(int cell)
    {
        CellState& c = m_cells[size_t(cell)];
        if (!c.done && !c.chosen && c.early)
            c.chosen = m_shots.Make(cell, c.early.get(), c.earlyTime);
        c.done = true;
        c.early.reset();
        m_finalized = std::max(m_finalized, cell + 1);
    }

    MediaSource& m_source;
    const Plan& m_plan;
    VideoDecoder m_decoder;
    ShotMaker m_shots;
    std::vector<CellState> m_cells;
    int m_finalized = 0;
    int64_t m_previous = AV_NOPTS_VALUE;
    PacketPtr m_packet;
    FramePtr m_frame;
};

// How many readers seek in parallel. Each holds its own decoder, so pictures too large for two of them
// get one reader whose threads share each picture instead.
int ReaderCount(const PickRequest& request, const AVStream* video, bool keyframesOnly)
{
    if (request.workers > 0)
        return std::clamp(request.workers, 1, request.cells);
    const int readers = LargePictures(video, keyframesOnly) ? 1 : 2;
    return std::clamp(std::min(readers, Cores()), 1, request.cells);
}

} // namespace

std::vector<Shot> PickFrames(const QString& path, ProbedVideo& probed, const PickRequest& request,
                             const ReadGuard& guard)
{
    const VideoFacts& facts = probed.facts;
    Plan plan{facts, std::max(1, request.cells), request.blankThreshold, {}};
    plan.assigned = AssignKeyframes(plan);
    std::vector<std::optional<Shot>> picked(size_t(plan.cells));

    // One pass beats seeking when the video is short, or when its index shows too few keyframes for the
    // cells to be read from keyframes alone.
    bool scan = facts.estimatedFrames <= 3.0 * plan.cells + 60 ||
                (facts.indexed && facts.keyframes.size() * 2 < size_t(plan.cells));
    if (!scan) {
        std::atomic<int> next{0};
        std::atomic<bool> sparse{false};
        // Reading forward may cost half a pass over the video before a pass is the cheaper way.
        std::atomic<int64_t> budget{int64_t(facts.estimatedFrames / 2) + 50};
        std::mutex errorLock;
        std::exception_ptr error;
        auto work = [&](MediaSource* source, int threads) {
            try {
                std::unique_ptr<MediaSource> own;
                if (!source) {
                    own = std::make_unique<MediaSource>(path, &guard, probed.source->probed());
                    source = own.get();
                    if (!source->video())
                        return;
                }
                CellReader reader(*source, plan, request.cellSize, threads, budget);
                for (int cell = next++; cell < plan.cells && !sparse && !guard.expired(); cell = next++)
                    picked[size_t(cell)] = reader.Read(cell);
            } catch (const SparseKeyframes&) {
                sparse = true;
            } catch (...) {
                std::lock_guard<std::mutex> lock(errorLock);
                if (!error)
                    error = std::current_exception();
            }
        };
        const int readers = ReaderCount(request, probed.source->video(), !plan.assigned.empty());
        const int threads = std::max(1, Cores() / readers);
        std::vector<std::thread> helpers;
        for (int i = 1; i < readers; ++i)
            helpers.emplace_back(work, nullptr, threads);
        work(probed.source.get(), threads);
        for (std::thread& t : helpers)
            t.join();

        const auto found =
            std::count_if(picked.begin(), picked.end(), [](const auto& s) { return s.has_value(); });
        if (error && found == 0)
            std::rethrow_exception(error);
        // Seeking that misses many cells of a long video is not to be trusted: read it through instead.
        scan = sparse || found * 4 < plan.cells * 3;
    }
    if (scan && !guard.expired()) {
        // Seeking back to the start lands late in some formats (MPEG program streams): open afresh.
        probed.source = std::make_unique<MediaSource>(path, &guard, probed.source->probed());
        VideoScanner scanner(*probed.source, plan, request.cellSize);
        std::vector<std::optional<Shot>> scanned = scanner.Run();
        // Keep what seeking found where the pass found nothing.
        for (size_t i = 0; i < picked.size(); ++i) {
            if (scanned[i] || !picked[i])
                picked[i] = std::move(scanned[i]);
        }
    }

    std::vector<Shot> shots;
    for (auto& shot : picked) {
        if (shot)
            shots.push_back(std::move(*shot));
    }
    if (shots.empty())
        throw MediaError(guard.expired() ? "took too long to read" : "no frame could be decoded");
    return shots;
}

} // namespace mtn
