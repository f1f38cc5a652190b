/*
 * Turns a RunReport into the final message texts. summary() picks one word from stopped. details()
 * adds a section for each non-empty list, always in the same order, and opens each section with an
 * empty line.
 */
#include "generate/run_report.h"

#include <QDir>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

QString RunReport::summary() const
{
    return stopped ? QStringLiteral("Stopped.") : QStringLiteral("Done.");
}

QString RunReport::details() const
{
    QString text;
    if (!failed.isEmpty()) {
        // In this section each entry is followed by CR LF. Without the advice, the last CR LF is
        // chopped, so two entries end as "a\r\nb", the same shape as the later sections, which put
        // CR LF before each entry.
        text += kCrLf + kCrLf + QStringLiteral("Nothing created with following files: ") + kCrLf;
        for (const QString& entry : failed)
            text += entry + kCrLf;
        if (adviseColumns)
            text +=
                kCrLf +
                QStringLiteral(
                    "Please try to increase Number of Columns calue or uncheck Skip blank frames option.");
        else
            text.chop(kCrLf.size());
    }
    if (!undelivered.isEmpty()) {
        text += kCrLf + kCrLf + QStringLiteral("Made but not delivered to the output folder: ");
        for (const QString& entry : undelivered)
            text += kCrLf + entry;
    }
    if (!shortened.isEmpty()) {
        text += kCrLf + kCrLf + QStringLiteral("Sheet names shortened to fit the file system: ");
        for (const QString& entry : shortened)
            text += kCrLf + entry;
    }
    if (!notDone.isEmpty()) {
        text += kCrLf + kCrLf + QStringLiteral("Not started or not finished, as the run was stopped: ");
        for (const QString& video : notDone)
            text += kCrLf + video;
    }
    if (!fullFolder.isEmpty())
        text += kCrLf + kCrLf + QStringLiteral("The folder ") + QDir::toNativeSeparators(fullFolder) +
                QStringLiteral(" was full: the sheets were made in ") +
                QDir::toNativeSeparators(madeInstead) + QStringLiteral(" instead.");
    // The result is empty when every list and fullFolder are empty; otherwise it starts with CR LF
    // CR LF.
    return text;
}
