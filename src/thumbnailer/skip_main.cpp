/*
 * Program entry point that passes its arguments to mtn::RunSkipPass and returns its result.
 */
#include "thumbnailer/skip_pass.h"

int main(int argc, char** argv)
{
    return mtn::RunSkipPass(argc, argv);
}
