/*
 * Sheet maker's entry: all its work is done in RunMtn.
 */
#include "thumbnailer/cli/mtn_main.h"

int main(int argc, char** argv)
{
    return mtn::RunMtn(argc, argv);
}
