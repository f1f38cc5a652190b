/*
 * Decides, before any heavy library is loaded, which videos of an mtn call still need a sheet, and
 * replaces the process with the sheet maker that sits beside the program. With --skip-existing,
 * each file whose sheet is up to date has its argument struck from argv, so the maker sees the
 * call as given minus those files. When no file remains, it exits at once with status 0.
 */
#include "thumbnailer/mtn_front.h"

#include "paths/native_name.h"
#include "thumbnailer/command_line.h"
#include "thumbnailer/sheet_place.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace mtn {

namespace {

// Beside the program itself, links followed: tarnwick-mtn on the PATH is a link to it.
std::filesystem::path MakerPath(const char* calledAs)
{
    std::error_code error;
    // /proc/self/exe resolves the link the program was started through. Where it cannot be read,
    // the called name is made absolute against the working directory instead.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        self = std::filesystem::absolute(calledAs, error);
    return self.parent_path() / kMakerName;
}

QByteArray NameOf(const char* calledAs)
{
    const QByteArray path(calledAs && *calledAs ? calledAs : "mtn");
    return path.mid(path.lastIndexOf('/') + 1);
}

} // namespace

QByteArray VerboseLine(const char* what, const QString& file, const QString& sheet)
{
    QByteArray line = QByteArray(what) + ": " + paths::BytesOfName(file);
    if (!sheet.isEmpty())
        line += ": " + paths::BytesOfName(sheet);
    return line + "\n";
}

int RunFront(int argc, char** argv)
{
    std::vector<char*> kept(argv, argv + argc);
    const ParsedCommandLine parsed = ParseCommandLine(ArgumentsOf(argc, argv));
    const Options& options = parsed.options;
    if (parsed.action == ParsedCommandLine::Action::Run && options.skipExisting) {
        std::vector<bool> skipped(size_t(argc), false);
        qsizetype left = options.files.size();
        for (qsizetype i = 0; i < options.files.size(); ++i) {
            const QString sheet = UpToDateSheet(options.files[i], options);
            if (sheet.isEmpty())
                continue;
            // The argument indices count from the first argument after the program name, hence the
            // +1 into argv.
            skipped[size_t(parsed.fileArguments[i] + 1)] = true;
            --left;
            if (options.verbose)
                std::fputs(VerboseLine("skipped", options.files[i], sheet).constData(), stdout);
        }
        std::fflush(stdout);
        if (left == 0)
            return 0;
        kept.clear();
        for (int i = 0; i < argc; ++i) {
            if (!skipped[size_t(i)])
                kept.push_back(argv[i]);
        }
    }
    // execv needs its argument list to end with a null pointer.
    kept.push_back(nullptr);
    const std::filesystem::path maker = MakerPath(argv[0]);
#ifndef Q_OS_WIN
    ::execv(maker.c_str(), kept.data());
#endif
    // execv returns only when it has failed, leaving the reason in errno.
    std::fprintf(stderr, "%s: cannot start %s: %s\n", NameOf(argv[0]).constData(), maker.c_str(),
                 std::strerror(errno));
    return 1;
}

} // namespace mtn
