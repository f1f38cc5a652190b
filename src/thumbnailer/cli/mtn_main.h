#pragma once

namespace mtn {

// The whole program: parses the arguments, makes one sheet per video and returns the exit status
// (0 every sheet made, 1 some not, 2 usage error).
int RunMtn(int argc, char** argv);

} // namespace mtn
