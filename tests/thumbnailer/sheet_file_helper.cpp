// Stands in for mtn caught in the middle of writing a sheet: starts a sheet file for the path in argv[1],
// writes part of it, says "ready" and blocks on its input until the test ends it.
#include "thumbnailer/sheet/sheet_file.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    mtn::InstallTerminationCleanup();
    mtn::SheetFile sheet(QString::fromLocal8Bit(argv[1]));
    sheet.file().write("half a sheet");
    sheet.file().flush();
    std::puts("ready");
    std::fflush(stdout);
    int c = 0;
    while ((c = std::getchar()) != EOF) {
    }
    return 0;
}
