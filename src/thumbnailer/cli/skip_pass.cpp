/*
 * When the call is a run with --skip-existing, removes from argv each video whose sheet
 * UpToDateSheet finds, and returns 0 if none are left; otherwise it execs the maker with the
 * remaining arguments, or with the whole call unchanged.
 */
#include "thumbnailer/cli/skip_pass.h"

#include "paths/native_name.h"
#include "thumbnailer/cli/command_line.h"
#include "thumbnailer/cli/exec_beside.h"
#include "thumbnailer/sheet/sheet_place.h"

#include <cstdio>
#include <vector>

namespace mtn {

QByteArray VerboseLine(const char* what, const QString& file, const QString& sheet)
{
    QByteArray line = QByteArray(what) + ": " + paths::BytesOfName(file);
    if (!sheet.isEmpty())
        line += ": " + paths::BytesOfName(sheet);
    return line + "\n";
}

int RunSkipPass(int argc, char** argv)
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
            // fileArguments counts from the arguments after the program name, so +1 gives the argv
            // slot: file 0 given as argument 2 marks argv[3].
            skipped[size_t(parsed.fileArguments[i] + 1)] = true;
            --left;
            if (options.verbose)
                std::fputs(VerboseLine("skipped", options.files[i], sheet).constData(), stdout);
        }
        // Flushed before exec replaces the process, which would drop lines still buffered.
        std::fflush(stdout);
        if (left == 0)
            return 0;
        kept.clear();
        for (int i = 0; i < argc; ++i) {
            if (!skipped[size_t(i)])
                kept.push_back(argv[i]);
        }
    }
    // Exec needs the argument array to end with a null pointer.
    kept.push_back(nullptr);
    return ExecBeside(kMakerName, kept.data());
}

} // namespace mtn
