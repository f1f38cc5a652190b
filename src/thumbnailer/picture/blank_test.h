#pragma once

#include <QImage>

namespace mtn {

// The share (0 to 1) of the picture's pixels that sit at one flat brightness level, allowing the few
// levels of noise that compression leaves on a black or plain frame. A frame is blank when this reaches
// the user's threshold.
double FlatShare(const QImage& image);

} // namespace mtn
