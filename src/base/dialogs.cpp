#include "base/dialogs.h"

Dialogs::~Dialogs() = default;

// Without a box of its own: one OK message box of summary and lists. The folder is ignored and
// false returned, so nothing is ever opened.
bool Dialogs::RunReport(const QString& summary, const QString& details, const QString& caption,
                        const QString&)
{
    Message(summary + details, caption);
    return false;
}
