#pragma once

#include "thumbnailer/shot_maker.h"

#include <atomic>

namespace mtn {

// Thrown when reading forward from keyframes has cost more than one pass over the whole video would.
struct SparseKeyframes
{
};

// Reads cells one at a time by seeking: the keyframe of the cell's share nearest its aim is decoded on
// its own, which is all most cells need. Only when no keyframe falls inside the share (or all of them
// are blank) are frames decoded forward within it; every frame so decoded is taken from forwardBudget,
// shared by all readers.
class CellReader
{
public:
    CellReader(MediaSource& source, const Plan& plan, const ShotLook& look, int threads,
               std::atomic<int64_t>& forwardBudget);

    std::optional<Shot> Read(int cell);

private:
    std::optional<Shot> MakeShot(int cell, const AVFrame* frame, int64_t time);
    FramePtr GrabKeyframe(int index, int64_t& time);
    std::optional<Shot> ReadShare(int cell, int64_t lower, int64_t from, int tries,
                                  std::optional<Shot>& best);
    FramePtr Grab(int64_t from, int64_t lower, int64_t upper, int64_t& time);
    bool FindKeyPacket(int64_t& key, int64_t limit);
    FramePtr DecodeAlone(int64_t key, int64_t& time);
    FramePtr DecodeForward(int64_t from, int64_t lower, int64_t upper, int64_t& time);

    MediaSource& m_source;
    const Plan& m_plan;
    VideoDecoder m_decoder;
    ShotMaker m_shots;
    std::atomic<int64_t>& m_budget;
    PacketPtr m_packet;
    FramePtr m_frame;
    bool m_skipFilterAlone = false;
};

} // namespace mtn
