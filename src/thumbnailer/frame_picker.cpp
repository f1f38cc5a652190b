#include "thumbnailer/frame_picker.h"

#include "thumbnailer/cell_reader.h"
#include "thumbnailer/video_scanner.h"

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
    if (facts.exactKeyframes)
        return 1;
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
    const ShotLook look{request.cellSize, request.toneMap};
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
                    own = std::make_unique<MediaSource>(path, &guard, probed.source->probed(),
                                                        probed.source->video());
                    source = own.get();
                    if (!source->video())
                        return;
                }
                CellReader reader(*source, plan, look, threads, budget);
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
        const int readers = ReaderCount(request, facts, probed.source->video(), !plan.assigned.empty());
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
        Timeline timeline = probed.source->timeline();
        probed.source = std::make_unique<MediaSource>(path, &guard, probed.source->probed());
        probed.source->SetTimeline(std::move(timeline));
        VideoScanner scanner(*probed.source, plan, look, Cores());
        std::vector<std::optional<Shot>> scanned = scanner.Run();
        // Keep what seeking found where the pass found nothing.
        for (size_t i = 0; i < picked.size(); ++i) {
            if (scanned[i] || !picked[i])
                picked[i] = std::move(scanned[i]);
        }
    }

    std::vector<Shot> shots;
    int frames = 0;
    for (int i = 0; i < plan.cells; ++i) {
        std::optional<Shot>& shot = picked[size_t(i)];
        if (shot) {
            shots.push_back(std::move(*shot));
            ++frames;
        } else if (plan.shareStart(i + 1) - plan.shareStart(i) >= plan.frameTicks()) {
            // A share long enough to hold a frame gave none (a damaged stretch, or the deadline): the
            // cell keeps its place, empty, with the time it aimed at.
            Shot empty;
            empty.cell = i;
            empty.time = plan.target(i);
            empty.seconds = std::max(0.0, facts.SecondsOf(empty.time));
            shots.push_back(std::move(empty));
        }
        // A shorter share may hold no frame at all (a short video): the cell is left out.
    }
    if (frames == 0)
        throw MediaError(guard.expired() ? "took too long to read" : "no frame could be decoded");
    return shots;
}

} // namespace mtn
