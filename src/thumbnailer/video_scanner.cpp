/*
 * Decodes every frame in order and picks one shot per planned cell. Drain timestamps each frame
 * and passes it to Consider, which closes the cells that time has passed, keeps the last frame
 * before a cell's aim as a fallback and tries candidates spaced through its share. An interlaced
 * candidate waits in m_held for the next frame.
 */
#include "thumbnailer/video_scanner.h"

#include "thumbnailer/deinterlacer.h"

namespace mtn {

VideoScanner::VideoScanner(MediaSource& source, const Plan& plan, const ShotLook& look, int threads)
    : m_source(source), m_plan(plan), m_decoder(source.video(), VideoDecoder::Use::Stream, threads),
      m_shots(plan, look), m_cells(size_t(plan.cells)), m_packet(NewPacket()), m_frame(NewFrame())
{
    for (int i = 0; i < plan.cells; ++i)
        m_cells[size_t(i)].next = plan.target(i);
}

std::vector<std::optional<Shot>> VideoScanner::Run()
{
    while (m_source.NextVideoPacket(m_packet.get())) {
        int sent = m_decoder.Send(m_packet.get());
        // The decoder's input is full, so its frames are taken out before the same packet is sent
        // again.
        if (sent == AVERROR(EAGAIN)) {
            Drain();
            m_decoder.Send(m_packet.get());
        }
        Drain();
        // Cells below m_finalized are closed, so once the last cell is done nothing later can
        // change the result.
        if (m_finalized >= m_plan.cells - 1 && m_cells.back().done)
            break; // every cell has its frame
    }
    // A null packet flushes the frames the decoder still buffers.
    m_decoder.Send(nullptr);
    Drain();
    SettleHeld(nullptr);
    std::vector<std::optional<Shot>> shots;
    for (int i = 0; i < m_plan.cells; ++i) {
        Finalize(i);
        shots.push_back(std::move(m_cells[size_t(i)].chosen));
    }
    return shots;
}

void VideoScanner::Drain()
{
    while (m_decoder.Receive(m_frame.get()) >= 0) {
        int64_t t = FrameTime(m_frame.get());
        if (t == AV_NOPTS_VALUE)
            t = m_previous == AV_NOPTS_VALUE ? m_plan.facts.start : m_previous + m_plan.frameTicks();
        m_previous = t;
        // The held candidate settles against this frame before Consider can replace m_held with a
        // new one.
        SettleHeld(m_frame.get());
        FramePtr current;
        if (IsInterlaced(m_frame.get()) && (current = NewFrame()) &&
            av_frame_ref(current.get(), m_frame.get()) < 0)
            current.reset();
        Consider(t);
        m_before = std::move(current);
        av_frame_unref(m_frame.get());
    }
}

void VideoScanner::Consider(int64_t t)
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
    // Tries are spread from the aim to the next share's start; with kMaxTries 5, a 1000-tick span
    // gives a step of 200, and the step is never below 1.
    const int64_t step =
        std::max<int64_t>(1, (m_plan.shareStart(cell + 1) - m_plan.target(cell)) / kMaxTries);
    c.next = t + step;
    if (IsInterlaced(m_frame.get())) {
        m_held = Held{cell, TakeFrame(m_frame.get()), t, std::move(m_before)};
        return;
    }
    Settle(cell, m_shots.Make(cell, m_frame.get(), t));
}

void VideoScanner::Settle(int cell, std::optional<Shot> shot)
{
    CellState& c = m_cells[size_t(cell)];
    if (m_shots.Settle(std::move(shot), c.chosen)) {
        c.done = true;
        c.early.reset();
    }
    if (c.tries >= kMaxTries)
        c.done = true;
}

// An interlaced candidate waits for the frame after it, which the deinterlacer needs to tell still
// detail from motion; the video's last frame is compared with the one before it instead.
void VideoScanner::SettleHeld(const AVFrame* next)
{
    if (!m_held)
        return;
    const Held held = std::move(*m_held);
    m_held.reset();
    Settle(held.cell, m_shots.Make(held.cell, held.frame.get(), held.time, next ? next : held.before.get()));
}

void VideoScanner::Finalize(int cell)
{
    CellState& c = m_cells[size_t(cell)];
    // Only a cell that accepted nothing falls back to its latest frame before the aim.
    if (!c.done && !c.chosen && c.early)
        c.chosen = m_shots.Make(cell, c.early.get(), c.earlyTime);
    c.done = true;
    c.early.reset();
    m_finalized = std::max(m_finalized, cell + 1);
}

} // namespace mtn
