#pragma once

#include "thumbnailer/media/video_decoder.h"
#include "thumbnailer/picking/keys_met.h"
#include "thumbnailer/picking/shot_maker.h"
#include "thumbnailer/timeline/cursor.h"

#include <atomic>

namespace mtn {

// What seeking may still cost before one pass is the cheaper way, shared by all seeking readers: frames
// decoded forward, bytes read, and how often a share showed no keyframe from its aim on where the
// keyframes are not known beforehand (the grid is denser than the keyframes: every such cell would
// have to be read from a keyframe before its share). Once spent, the readers stop and leave the cells
// still open to the pass. Keyframes that searches met are kept for all readers.
struct SeekBudget
{
    explicit SeekBudget(int64_t frameTicks) : keys(frameTicks) {}

    std::atomic<int64_t> frames{0};
    std::atomic<int64_t> bytes{0};
    int64_t perCell = INT64_MAX; // bytes one look may read
    std::atomic<int> looks{0};
    std::atomic<int> misses{0};
    std::atomic<bool> spent{false};
    KeysMet keys;
};

// Reads cells one at a time by seeking: the keyframe of the cell's share nearest its aim is decoded on
// its own, which is all most cells need. Only when no keyframe falls inside the share (or all of them
// are blank) are frames decoded forward within it. Wherever a seek lands, the decoded frame's own time
// decides which share it shows. A cell it cannot fill, and every cell once the budget is spent, is
// left to the next reader.
class CellReader
{
public:
    CellReader(MediaSource& source, const Plan& plan, const ShotLook& look, int threads, SeekBudget& budget,
               std::atomic<bool>* surprise = nullptr);

    // Nothing when the cell is left to the next reader.
    std::optional<Shot> Read(int cell);

private:
    struct Spent
    {
    };
    std::optional<Shot> ReadCell(int cell);
    std::optional<Shot> MakeShot(int cell, const AVFrame* frame, int64_t time);
    FramePtr GrabKeyframe(int index, int64_t& time);
    void ReadShare(int cell, int64_t lower, int64_t from, int64_t upper, std::optional<Shot>& best);
    FramePtr Grab(int64_t from, int64_t lower, int64_t upper, int64_t& time);
    FramePtr GrabSearched(int64_t from, int64_t lower, int64_t upper, int64_t& time);
    FramePtr GrabMet(const Timeline::Keyframe& met, int64_t lower, int64_t upper, int64_t& time);
    FramePtr GrabPredicted(int64_t at, int64_t lower, int64_t upper, int64_t& time);
    bool ToPredictedKey(int64_t at, int64_t& key);
    bool KeyBefore(int64_t from, int64_t& key);
    bool SeekToKeyPacket(int64_t from, int64_t& key, int64_t limit);
    bool FindKeyPacket(int64_t& key, int64_t limit);
    FramePtr DecodeAlone(int64_t key, int64_t& time);
    FramePtr DecodeAloneIn(int64_t key, int64_t lower, int64_t upper, int64_t& time);
    int64_t ShownAt(int64_t keyDts);
    FramePtr DecodeForward(int64_t from, int64_t lower, int64_t upper, int64_t& time);
    void Spend(int64_t frames);
    void Note(const AVPacket* packet);

    Cursor m_cursor;
    const Plan& m_plan;
    VideoDecoder m_decoder;
    ShotMaker m_shots;
    SeekBudget& m_budget;
    int64_t m_bytesCounted = 0;
    PacketPtr m_packet;
    FramePtr m_frame;
    bool m_skipFilterAlone = false;
    // Searches go by time: the keyframes met, and the stretches read, are kept for the other readers.
    bool m_keepKeys = false;
    struct Run
    {
        int seeks = -1;
        int64_t from = AV_NOPTS_VALUE, to = AV_NOPTS_VALUE, lead = 0;
    } m_run; // the packets read since the last seek
};

} // namespace mtn
