#pragma once

#include <QString>

// The option controls as a generation run reads them, afresh for every video. The window implements it
// over its controls; every text is handed over exactly as typed.
class RunInputs
{
public:
    virtual ~RunInputs();

    virtual QString rowsText() const = 0;         // Text1
    virtual QString columnsText() const = 0;      // Text2
    virtual QString outputFolderText() const = 0; // Text3
    virtual int check1Value() const = 0;          // "Skip blank frames": checked when 1
    virtual int check4Value() const = 0;          // "Stamp file details on image": unchecked when 0
    virtual bool option1Selected() const = 0;     // "Put time stamp on thumbnails"
    virtual bool option2Selected() const = 0;     // "Do not put time stamp on thumbnails"
};
