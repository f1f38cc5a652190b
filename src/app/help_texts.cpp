/*
 * Builds the fixed help texts that the window's help buttons show, with one function per button.
 * Each call returns a new string made from literals and, in the general help, the product's maker
 * site. GridExamples breaks lines with bare carriage returns; the other multi-line texts mostly
 * use carriage return plus line feed.
 */
#include "app/help_texts.h"

#include "base/product_info.h"

namespace help_texts {
namespace {

// A bare carriage return serves as the line break in the grid examples and once in the general
// help.
const QString CR = QStringLiteral("\r");
const QString CRLF = QStringLiteral("\r\n");

} // namespace

QString GridExamples()
{
    // Each example pairs a row and a column count with their product: 5 by 5 gives 25 captures, 2
    // by 2 gives 4, and 1 by 1 gives one big capture.
    return QStringLiteral("Number of Rows: 5") + CR + QStringLiteral("Number of Columns: 5") + CR +
           QStringLiteral("will produce 25 small captures (screenshots) within 1 image file") + CR + CR +
           QStringLiteral("Number of Rows: 2") + CR + QStringLiteral("Number of Columns: 2") + CR +
           QStringLiteral("will produce 4 small captures (screenshots) within 1 image file") + CR + CR +
           QStringLiteral("Number of Rows: 1") + CR + QStringLiteral("Number of Columns: 1") + CR +
           QStringLiteral("will produce 1 big capture (screenshots) within 1 image file") + CR + CR +
           QStringLiteral("Please do not use more than 5 rows.");
}

QString Help()
{
    // Two links are built by appending paths to product::kMakerSite.
    return QStringLiteral(
               "This software will produce 1 single image file with multiple snapshots in a grid (row "
               "and column) format.") +
           CRLF + CRLF +
           QStringLiteral(
               "If you want to extract multiple \"fullscreen\" snapshots from your video files please go ") +
           product::kMakerSite + QStringLiteral("/extractimagevideo/") + CR + CRLF +
           QStringLiteral("Questions? Please contact Team Marwendt at ") + product::kMakerSite +
           QStringLiteral("/contact/");
}

QString StampedFields()
{
    return QStringLiteral("This feature will stamp the following fields to the top of the output images: ") +
           CRLF + CRLF + QStringLiteral("Filename") + CRLF + QStringLiteral("Size") + CRLF +
           QStringLiteral("Duration") + CRLF + QStringLiteral("Average bitrate") + CRLF +
           QStringLiteral("Audio info") + CRLF + QStringLiteral("Video info");
}

QString BlankFrames()
{
    // A single line, so no line breaks are needed.
    return QStringLiteral("This option skips frames with no picture.");
}

} // namespace help_texts
