#pragma once

#include <QString>
#include <QStringList>

// What a run tells the user at its end: a summary line, then the lists, in the order of the list of
// videos. Texts use CR LF, as every message of the program does.
struct RunReport
{
    bool stopped = false;
    // Videos that gave no sheet: "path" or "path: reason".
    QStringList failed;
    // Whether the advice about columns and blank frames applies: a failure without a reason.
    bool adviseColumns = false;
    // Sheets made but not delivered: "path: why", then where the sheet is kept.
    QStringList undelivered;
    // Videos whose sheet's name was cut to fit the file system: "path", then the name it got.
    QStringList shortened;
    // Videos a stopped run did not get to.
    QStringList notDone;
    // The data folder that was full, when sheets were made elsewhere for that reason.
    QString fullFolder;
    QString madeInstead;

    QString summary() const; // "Done." or "Stopped."
    QString details() const; // the lists, each after an empty line; empty when there is nothing to list
};
