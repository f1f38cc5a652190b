/*
 * Turns FFmpeg's negative codes into text or a MediaError, and allocates frames and packets
 * already held by their owners.
 */
#include "thumbnailer/media/ffmpeg_raii.h"

#include "thumbnailer/media/error_reason.h"

namespace mtn {

std::string AvErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // A code av_strerror cannot name still gets text, with its number.
    if (av_strerror(code, text, sizeof text) < 0)
        return "error " + std::to_string(code);
    return text;
}

int CheckAv(int code, const char* what)
{
    if (code < 0)
        throw MediaError(ReasonFor(code, what));
    return code;
}

FramePtr NewFrame()
{
    FramePtr frame(av_frame_alloc());
    // An allocation failure throws instead of returning an empty owner.
    if (!frame)
        throw std::bad_alloc();
    return frame;
}

PacketPtr NewPacket()
{
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        throw std::bad_alloc();
    return packet;
}

} // namespace mtn
