#pragma once

#include <atomic>

#include "thumbnailer/media/video_decoder.h"
#include "thumbnailer/picking/cell_progress.h"
#include "thumbnailer/picking/damage_tracker.h"
#include "thumbnailer/picking/shot_maker.h"
#include "thumbnailer/timeline/cursor.h"

#include <vector>

namespace mtn {

// Reads the video once, in time order, a group of pictures (a keyframe and the frames up to the next
// one) at a time, and decodes of each group only what its cells need: nothing where no cell looks, the
// keyframe alone where a cell takes it, else the frames up to the last one chosen, passing over what the
// decoder lets it skip (frames nothing refers to) with both cores at work. So a grid denser than the
// keyframes costs one read of the file and a fraction of a full decode. Where the keyframes are known
// beforehand, groups no cell needs are skipped by seeking.
//
// Each cell takes the keyframe of its share nearest its aim, else the first frame at or after its aim,
// else the last one before it; a blank one gives way to frames further on in the share, then to frames
// between the share's start and the aim that were decoded on the way.
class PassReader
{
public:
    // groupBytes: the packets of one group held at most; the rest of a longer group is passed over.
    PassReader(MediaSource& source, const Plan& plan, const ShotLook& look, int threads, int64_t groupBytes,
               std::atomic<bool>* surprise = nullptr, CellProgress* progress = nullptr);

    // Fills the cells of `shots` that are still empty; a share that holds no decodable frame stays so.
    // A cell that gets a frame that is not blank is settled at once; the others are the next reader's.
    void Run(std::vector<std::optional<Shot>>& shots);
    // Per cell: left empty, its share lies wholly in damage the pass read in order. Reading it again
    // finds nothing either.
    std::vector<bool> Hopeless(const std::vector<std::optional<Shot>>& shots) const;

private:
    struct CellState
    {
        bool done = false;
        int64_t wanted = AV_NOPTS_VALUE; // the next candidate: the first frame at or after this time
        int tries = 0;
        bool back = false; // looking again from the share's start
        std::optional<Shot> best;
        std::vector<std::pair<int64_t, FramePtr>> early; // decoded on the way, before the aim
    };
    struct Group
    {
        std::vector<PacketPtr> packets; // in decoding order, a keyframe first
        std::vector<int64_t> times;     // their presentation times
        int64_t key = AV_NOPTS_VALUE;
        int64_t next = AV_NOPTS_VALUE; // the next group's keyframe; INT64_MAX at the end of the file
        int64_t bytes = 0;
    };

    bool Enough(const Group& group);
    // complete: the group has been read to its end.
    void Process(Group& group, bool complete);
    void NotePosition(int64_t pos);
    void Open(Group& group, int64_t pos, int64_t key);
    void Decide(const Group& group);
    int TargetOf(const Group& group, int cell);
    // whole: the group was read to its end.
    void Decode(Group& group, const std::vector<int>& targets, bool whole);
    std::vector<int> ShownPackets(const Group& group, const std::vector<int>& targets) const;
    // next: the frame shown after it, which an interlaced frame needs to keep its still detail.
    void Consider(const Group& group, const AVFrame* frame, int64_t time, bool broken, const AVFrame* next);
    void Finish(int cell, bool last = false);
    void Close(int cell);
    bool SkipAhead(int64_t after);

    Cursor m_cursor;
    const Plan& m_plan;
    int64_t m_groupBytes;
    VideoDecoder m_decoder;
    ShotMaker m_shots;
    CellProgress* m_progress;
    std::vector<CellState> m_cells;
    std::vector<int> m_visits; // per keyframe of the timeline: how often its group has been read
    bool m_searches = true;    // searches by time move on (see Run)
    bool m_sought = false;     // a search was made since the last packet read
    int64_t m_furthest = -1;   // the furthest byte read
    DamageTracker m_damage;
    FramePtr m_frame;
    bool m_skipFilter = false;
    bool m_interlaced = false; // frames come woven from fields: a shown frame needs the one after it
    int64_t m_longestGroup = 0;
};

} // namespace mtn
