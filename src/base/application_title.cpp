/*
 * Holds one title, set from the product name on first use and again by SetApplicationTitle, and
 * derives it by dropping trailing words.
 */
#include "base/application_title.h"

#include "base/product_info.h"

namespace {

QString& StoredTitle()
{
    // Set on the first call, from whichever thread makes it.
    static QString title = DeriveApplicationTitle(product::kProductName);
    return title;
}

} // namespace

const QString& ApplicationTitle()
{
    return StoredTitle();
}

void SetApplicationTitle()
{
    StoredTitle() = DeriveApplicationTitle(product::kProductName);
}

QString DeriveApplicationTitle(const QString& productName)
{
    constexpr qsizetype kLongest = 40;
    QString title = productName;
    // Example: "Alpha Beta" loses "Beta" on the first pass and stops at 5 characters; a name
    // without a blank is returned whole, cut to 40.
    do {
        const qsizetype blank = title.lastIndexOf(QLatin1Char(' '));
        if (blank < 0) // one long word left: keep what fits
            return title.left(kLongest);
        title.truncate(blank);
    } while (title.size() > kLongest);
    return title;
}
