/*
 * Entry point: hands the arguments to RunSkipPass and returns its status.
 */
#include "thumbnailer/cli/skip_pass.h"

int main(int argc, char** argv)
{
    return mtn::RunSkipPass(argc, argv);
}
