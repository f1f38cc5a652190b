#pragma once

#include <stdexcept>

namespace mtn {

// A failure worth telling the user about; what() is the reason shown after the file name.
class MediaError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace mtn
