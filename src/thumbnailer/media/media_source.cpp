#include "thumbnailer/media/media_source.h"

#include "paths/native_name.h"
#include "thumbnailer/media/error_reason.h"

#include <algorithm>

namespace mtn {

namespace {

// Reads that fail this many times in a row, without reaching the end, mean the file is beyond repair.
constexpr int kMaxReadErrors = 64;

// A damaged file can leave a demuxer giving the same packet over and over (a Matroska block after a
// seek): this many in a row end the reading, as no two packets of a file that plays are alike.
constexpr int kMaxRepeats = 64;

// How far the analysis of a further open reads: enough to meet the video stream again in a stream
// without a header, where the first open's full analysis reads seconds of video.
constexpr int64_t kReopenProbeBytes = 256 * 1024;
constexpr int64_t kReopenProbeMicroseconds = 200'000;

// How far the analysis reads where the usual one found no picture size: a stream whose video starts late
// (seconds of audio first) shows it only there.
constexpr int64_t kDeepProbeBytes = int64_t(256) << 20;
constexpr int64_t kDeepProbeMicroseconds = int64_t(600) * 1'000'000;

bool Incomplete(const AVStream* video)
{
    return !video || video->codecpar->width <= 0 || video->codecpar->height <= 0 ||
           video->codecpar->codec_id == AV_CODEC_ID_NONE;
}

} // namespace

MediaSource::MediaSource(const QString& path, const ReadGuard* guard, bool fullProbe, const AVStream* known)
    : m_path(path), m_guard(guard)
{
    Open();
    AVFormatContext* raw = m_format.get();
    const bool headerless = (raw->ctx_flags & AVFMTCTX_NOHEADER) || raw->nb_streams == 0;
    PickVideoStream();
    m_indexedAtOpen = m_video && avformat_index_get_entries_count(m_video) > 0;
    if (fullProbe || headerless || Incomplete(m_video)) {
        if (known) {
            raw->probesize = kReopenProbeBytes;
            raw->max_analyze_duration = kReopenProbeMicroseconds;
        }
        const int probed = avformat_find_stream_info(raw, nullptr);
        if (probed < 0 && raw->nb_streams == 0 && !known)
            throw MediaError(ReasonFor(probed, "cannot read the streams"));
        m_probed = true;
        if (known && !AdoptKnownStream(known)) {
            // The short analysis missed the stream: analyse as far as it takes to meet it.
            AnalyseDeeply();
            if (!AdoptKnownStream(known))
                PickVideoStream();
        } else if (!known) {
            PickVideoStream();
            if (Incomplete(m_video))
                AnalyseDeeply();
        }
    }
    DiscardOtherStreams();
}

// Opens the file afresh and analyses its streams until every one has shown its parameters, however far
// into the file that is.
void MediaSource::AnalyseDeeply()
{
    m_format.reset();
    Open();
    AVFormatContext* raw = m_format.get();
    raw->probesize = kDeepProbeBytes;
    raw->max_analyze_duration = kDeepProbeMicroseconds;
    const int probed = avformat_find_stream_info(raw, nullptr);
    if (probed < 0 && raw->nb_streams == 0)
        throw MediaError(ReasonFor(probed, "cannot read the streams"));
    PickVideoStream();
}

FormatPtr OpenMediaFile(const QString& path, AVIOInterruptCB interrupt)
{
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        throw std::bad_alloc();
    raw->interrupt_callback = interrupt;
    const QByteArray url = "file:" + paths::BytesOfName(path);
    Dictionary opts;
    av_dict_set(&opts.entries, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&raw, url.constData(), nullptr, &opts.entries);
    if (opened < 0) // avformat_open_input frees the context on failure
        throw MediaError(OpenFailure(opened, url));
    return FormatPtr(raw);
}

void MediaSource::Open()
{
    m_format = OpenMediaFile(m_path, AVIOInterruptCB{&MediaSource::Interrupted, this});
}

// Picks the stream the first open chose, by the demuxer's id for it, and gives it that open's parameters
// so that its decoder is set up the same way.
bool MediaSource::AdoptKnownStream(const AVStream* known)
{
    m_video = nullptr;
    AVFormatContext* f = m_format.get();
    for (unsigned i = 0; i < f->nb_streams && !m_video; ++i) {
        AVStream* st = f->streams[i];
        if (st->id == known->id && st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            st->codecpar->codec_id == known->codecpar->codec_id &&
            st->time_base.num == known->time_base.num && st->time_base.den == known->time_base.den)
            m_video = st;
    }
    return m_video && avcodec_parameters_copy(m_video->codecpar, known->codecpar) >= 0;
}

void MediaSource::DiscardOtherStreams()
{
    AVFormatContext* f = m_format.get();
    for (unsigned i = 0; i < f->nb_streams; ++i) {
        if (f->streams[i] != m_video)
            f->streams[i]->discard = AVDISCARD_ALL;
    }
}

void MediaSource::PickVideoStream()
{
    m_video = nullptr;
    AVFormatContext* f = m_format.get();
    int bestScore = -1;
    for (unsigned i = 0; i < f->nb_streams; ++i) {
        AVStream* st = f->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        // The default stream first, then the largest picture.
        const int64_t area = int64_t(std::max(st->codecpar->width, 0)) * std::max(st->codecpar->height, 0);
        const int score = (st->disposition & AV_DISPOSITION_DEFAULT ? 1 << 30 : 0) +
                          int(std::min<int64_t>(area, (1 << 30) - 1));
        if (score > bestScore) {
            bestScore = score;
            m_video = st;
        }
    }
}

// A read past the limit stops even inside the demuxer, which may read on through damaged data looking
// for a packet.
int MediaSource::Interrupted(void* opaque)
{
    const auto* self = static_cast<const MediaSource*>(opaque);
    if (self->m_guard && self->m_guard->expired())
        return 1;
    return self->m_readLimit >= 0 && self->ReadHere() > self->m_readLimit ? 1 : 0;
}

bool MediaSource::SeekBefore(int64_t ts)
{
    if (!m_video)
        return false;
    AVFormatContext* f = m_format.get();
    if (avformat_seek_file(f, m_video->index, INT64_MIN, ts, ts, 0) >= 0)
        return true;
    return av_seek_frame(f, m_video->index, ts, AVSEEK_FLAG_BACKWARD) >= 0;
}

bool MediaSource::SeekAfter(int64_t ts)
{
    return m_video && avformat_seek_file(m_format.get(), m_video->index, ts, ts, INT64_MAX, 0) >= 0;
}

bool MediaSource::SeekAny(int64_t ts)
{
    return m_video &&
           avformat_seek_file(m_format.get(), m_video->index, INT64_MIN, ts, ts, AVSEEK_FLAG_ANY) >= 0;
}

bool MediaSource::SeekToByte(int64_t pos)
{
    return m_video && av_seek_frame(m_format.get(), -1, pos, AVSEEK_FLAG_BYTE) >= 0;
}

void MediaSource::Rewind()
{
    if (!m_video)
        return;
    m_bytesBefore += ReadHere();
    FormatPtr old = std::move(m_format); // holds the stream `known` points to until the new open has it
    const AVStream* known = m_video;
    m_readLimit = -1;
    Open();
    AVFormatContext* raw = m_format.get();
    if (m_probed) {
        // Streams without a header show themselves after a short look, with the parameters found before.
        raw->probesize = kReopenProbeBytes;
        raw->max_analyze_duration = kReopenProbeMicroseconds;
        avformat_find_stream_info(raw, nullptr);
    }
    if (!AdoptKnownStream(known)) {
        // The short look missed the stream: analyse as far as it takes to meet it.
        AnalyseDeeply();
        if (!AdoptKnownStream(known))
            throw MediaError("damaged or incomplete file (its video stream is not found again)");
    }
    DiscardOtherStreams();
}

int64_t MediaSource::size() const
{
    return m_format && m_format->pb ? avio_size(m_format->pb) : -1;
}

bool MediaSource::NextVideoPacket(AVPacket* packet)
{
    if (!m_video)
        return false;
    int errors = 0;
    while (!(m_guard && m_guard->expired())) {
        av_packet_unref(packet);
        if (m_readLimit >= 0 && ReadHere() > m_readLimit)
            return false;
        const int got = av_read_frame(m_format.get(), packet);
        if (got == AVERROR_EOF || got == AVERROR_EXIT)
            return false;
        if (got >= 0 && Repeated(packet)) {
            ++m_readErrors;
            av_packet_unref(packet);
            return false;
        }
        if (got < 0) {
            ++m_readErrors;
            if (++errors > kMaxReadErrors || (m_format->pb && avio_feof(m_format->pb)))
                return false;
            continue;
        }
        errors = 0;
        if (packet->stream_index != m_video->index)
            continue;
        return true;
    }
    av_packet_unref(packet);
    return false;
}

bool MediaSource::Repeated(const AVPacket* packet)
{
    const PacketMark mark{packet->stream_index, packet->pos, packet->pts, packet->dts, packet->size};
    if (packet->pos < 0 || mark != m_lastRead) {
        m_lastRead = mark;
        m_repeats = 0;
        return false;
    }
    return ++m_repeats >= kMaxRepeats;
}

int64_t PacketTime(const AVPacket* packet)
{
    return packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
}

int64_t FrameTime(const AVFrame* frame)
{
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
        return frame->best_effort_timestamp;
    return frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->pkt_dts;
}

} // namespace mtn
