/*
 * Entry point: hands the arguments to RunFront and returns its result.
 */
#include "thumbnailer/mtn_front.h"

int main(int argc, char** argv)
{
    return mtn::RunFront(argc, argv);
}
