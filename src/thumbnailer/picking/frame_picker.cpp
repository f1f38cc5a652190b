#include "thumbnailer/picking/frame_picker.h"

#include "thumbnailer/picking/cell_reader.h"
#include "thumbnailer/picking/pass_reader.h"
#include "thumbnailer/picking/sequential_reader.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace mtn {

namespace {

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

// How many readers seek in parallel. Each holds its own decoder, so pictures too large for two of them
// get one reader whose threads share each picture instead.
int ReaderCount(const PickRequest& request, const VideoFacts& facts, const AVStream* video,
                bool keyframesOnly)
{
    // An index the demuxer built while reading the whole file lives in that one opened file only.
    if (!facts.timeline->shared())
        return 1;
    if (request.workers > 0)
        return std::clamp(request.workers, 1, request.cells);
    const int readers = LargePictures(video, keyframesOnly) ? 1 : 2;
    return std::clamp(std::min(readers, Cores()), 1, request.cells);
}

// The work of filling the grid by seeking to each cell, in frames decoded (a seek costs about one): its
// keyframe alone, or the frames from the keyframe before its aim up to the aim, with the readers working
// in parallel. Against one pass, which seeks to each group of pictures a cell needs and decodes it once
// for all its cells up to the last one, skipping the frames nothing refers to (about half) and running
// the frames after the keyframe on all cores; a keyframe decoded alone gains nothing from them.
bool PassIsCheaper(const Plan& plan, int readers)
{
    const std::vector<Timeline::Keyframe>& keys = plan.keys();
    const double frame = double(plan.frameTicks());
    double seeking = 0;
    std::vector<double> reach(keys.size() + 1, 0); // per group: frames a pass decodes in it
    for (int cell = 0; cell < plan.cells; ++cell) {
        const int own = plan.assigned[size_t(cell)];
        const int64_t aim = plan.target(cell);
        const size_t group = own >= 0 ? size_t(own) : size_t(plan.timeline().KeyAtOrBefore(aim));
        const double frames = own >= 0 ? 1 : 1 + double(std::max<int64_t>(0, aim - keys[group].time)) / frame;
        seeking += 1 + frames;
        reach[group] = std::max(reach[group], frames);
    }
    double passing = 0;
    for (double frames : reach) {
        if (frames > 0)
            passing += 2 + (frames - 1) / 2 / Cores();
    }
    return passing < seeking / readers;
}

// How the chain of readers starts, from the cheapest to the surest: seeking per cell, one pass by groups
// of pictures, and every frame in order; each reader takes the cells the one before left.
enum class Reading { Seek, Pass, Sequential };

// A short video is read in one pass, and so is a grid denser than the keyframes, a stream whose clock
// steps, where a search by time goes astray, and a short MPEG stream searched rather than read through
// (its shares are short, and a pass finds any clock step on the way); where only reading in order tells
// the times, that is all.
Reading ChooseReading(const Plan& plan, int readers, int64_t readThroughBytes)
{
    const Timeline& timeline = plan.timeline();
    if (!timeline.seekable())
        return Reading::Sequential;
    const bool search = timeline.access == Timeline::Access::Search;
    if (plan.facts.estimatedFrames <= 3.0 * plan.cells + 60 || (search && !timeline.steps.empty()) ||
        (search && plan.facts.fileSize <= readThroughBytes) ||
        (timeline.knowsKeyframes() && PassIsCheaper(plan, readers)))
        return Reading::Pass;
    return Reading::Seek;
}

struct Picking
{
    const QString& path;
    ProbedVideo& probed;
    const Plan& plan;
    const ShotLook& look;
    const ReadGuard& guard;
    CellProgress* progress;
    std::atomic<bool> surprise{false};
    std::vector<std::optional<Shot>> picked;
};

// Holds its frame for good: the readers after look again at cells empty or blank.
bool Settled(const Plan& plan, const std::optional<Shot>& shot)
{
    return shot && !plan.Blank(shot->flatShare);
}

// Reads cells by seeking, with `readers` readers in parallel, until the budget runs out.
void SeekCells(Picking& p, int readers)
{
    const VideoFacts& facts = p.probed.facts;
    std::atomic<int> next{0};
    SeekBudget budget(p.plan.frameTicks());
    // Seeking may read half the file and decode forward half its frames before one pass, which reads it
    // all once, is the cheaper way.
    budget.frames = int64_t(facts.estimatedFrames / 2) + 50;
    budget.bytes = facts.fileSize > 0 ? facts.fileSize / 2 : INT64_MAX / 2;
    constexpr int64_t kLeastPerCell = 1 << 20;
    if (facts.fileSize > 0)
        budget.perCell = std::max<int64_t>(kLeastPerCell, 2 * facts.fileSize / p.plan.cells);
    std::mutex errorLock;
    std::exception_ptr error;
    auto work = [&](MediaSource& source, int threads) {
        try {
            CellReader reader(source, p.plan, p.look, threads, budget, &p.surprise);
            for (int cell = next++; cell < p.plan.cells && !budget.spent && !p.guard.expired();
                 cell = next++) {
                p.picked[size_t(cell)] = reader.Read(cell);
                if (p.progress && Settled(p.plan, p.picked[size_t(cell)]))
                    p.progress->Settle(cell);
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(errorLock);
            if (!error)
                error = std::current_exception();
        }
    };
    // Each helper opens the file afresh with the first open's video stream, all before any reading
    // starts: no open copies from a stream that another thread is reading.
    std::vector<std::unique_ptr<MediaSource>> opens;
    for (int i = 1; i < readers; ++i) {
        try {
            auto own = std::make_unique<MediaSource>(p.path, &p.guard, p.probed.source->probed(),
                                                     p.probed.source->video());
            if (own->video())
                opens.push_back(std::move(own));
        } catch (const MediaError&) {
            break; // fewer readers
        }
    }
    const int threads = std::max(1, Cores() / int(opens.size() + 1));
    std::vector<std::thread> helpers;
    for (auto& own : opens)
        helpers.emplace_back(work, std::ref(*own), threads);
    work(*p.probed.source, threads);
    for (std::thread& t : helpers)
        t.join();
    const auto found =
        std::count_if(p.picked.begin(), p.picked.end(), [](const auto& s) { return s.has_value(); });
    if (error && found == 0 && !budget.spent)
        std::rethrow_exception(error);
}

// Fills the cells through the chain of readers.
void PickCells(Picking& p, const PickRequest& request)
{
    const Plan& plan = p.plan;
    MediaSource& source = *p.probed.source;
    const int readers = ReaderCount(request, plan.facts, source.video(), !plan.assigned.empty());
    const Reading reading = ChooseReading(plan, readers, request.readThroughBytes);
    if (reading == Reading::Seek)
        SeekCells(p, readers);
    // Cells still open: without a frame, or with a blank one where blank frames give way.
    auto open = [&] {
        return !p.guard.expired() && !p.surprise &&
               std::any_of(p.picked.begin(), p.picked.end(),
                           [&](const auto& s) { return !Settled(plan, s); });
    };
    // Cells the surer reader need not look for: shares the pass read that lie wholly in damage, and
    // shares shorter than a frame that the readers before found empty (more cells than frames).
    std::vector<bool> skip(size_t(plan.cells));
    if (reading != Reading::Sequential && open()) {
        PassReader pass(source, plan, p.look, Cores(), request.groupBytes, &p.surprise, p.progress);
        pass.Run(p.picked);
        skip = pass.Hopeless(p.picked);
        for (int i = 0; i < plan.cells; ++i) {
            if (plan.shareStart(i + 1) - plan.shareStart(i) < plan.frameTicks())
                skip[size_t(i)] = true;
        }
    }
    if (open())
        SequentialReader(source, plan, p.look, Cores(), &p.surprise, p.progress).Run(p.picked, skip);
}

// The shots in time order: a share long enough to hold a frame that gave none (a damaged stretch, or the
// deadline) keeps its place, empty, with the time it aimed at; a shorter one may hold no frame at all (a
// short video) and is left out.
std::vector<Shot> ShotsOf(const Plan& plan, std::vector<std::optional<Shot>>& picked)
{
    std::vector<Shot> shots;
    for (int i = 0; i < plan.cells; ++i) {
        std::optional<Shot>& shot = picked[size_t(i)];
        if (shot) {
            shots.push_back(std::move(*shot));
        } else if (plan.shareStart(i + 1) - plan.shareStart(i) >= plan.frameTicks()) {
            Shot empty;
            empty.cell = i;
            empty.time = plan.target(i);
            empty.seconds = std::max(0.0, plan.facts.SecondsOf(empty.time));
            shots.push_back(std::move(empty));
        }
    }
    return shots;
}

} // namespace

std::vector<Shot> PickFrames(const QString& path, ProbedVideo& probed, const PickRequest& request,
                             const ReadGuard& guard)
{
    const ShotLook look{request.cellSize, request.toneMap};
    for (bool again = true;; again = false) {
        Plan plan{probed.facts, std::max(1, request.cells), request.blankThreshold, {}};
        plan.assigned = AssignKeyframes(plan);
        Picking p{path, probed, plan, look, guard, request.progress, {}, {}};
        p.picked.resize(size_t(plan.cells));
        PickCells(p, request);
        // A reader met a clock step that sampling the clock missed: the shares lie elsewhere. Read through,
        // the timeline knows every step.
        if (p.surprise && again && !guard.expired()) {
            if (request.progress)
                request.progress->Restart();
            ReadTimelineThrough(probed, guard);
            continue;
        }
        std::vector<Shot> shots = ShotsOf(plan, p.picked);
        if (std::none_of(shots.begin(), shots.end(), [](const Shot& s) { return !s.image.isNull(); }))
            throw MediaError(guard.expired() ? "took too long to read" : "no frame could be decoded");
        if (request.progress)
            request.progress->Finish();
        return shots;
    }
}

} // namespace mtn
