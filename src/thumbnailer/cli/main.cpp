// mtn as it is started: a program that loads neither FFmpeg nor Qt, so that handing a call on costs next
// to nothing. A call with --skip-existing goes to the skip pass, any other to the sheet maker. An
// argument "--skip-existing" that is an option's value only costs the skip pass's start: it parses the
// call in full.
#include "thumbnailer/cli/exec_beside.h"

#include <cstring>

int main(int argc, char** argv)
{
    bool skip = false;
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        skip = skip || std::strcmp(argv[i], "--skip-existing") == 0;
    return mtn::ExecBeside(skip ? mtn::kSkipPassName : mtn::kMakerName, argv);
}
