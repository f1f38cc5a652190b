// libFuzzer entry: every input is written to a file and taken through the whole sheet pipeline
// (probe, frame picking, drawing, JPEG encoding). Failures with a reason are fine; crashes, sanitizer
// reports, leaks and hangs are not. Built only with -DTARNWICK_FUZZ=ON (see run_fuzz.sh).
#include "fuzz_one_input.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "mtn_fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path =
        QDir::temp().filePath(QStringLiteral("mtn-fuzz-%1.bin").arg(QCoreApplication::applicationPid()));
    mtn::FuzzOneInput(path, QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
