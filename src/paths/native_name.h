#pragma once

#include <QByteArray>
#include <QString>

namespace paths {

// A file name as the system hands it over is bytes, and not every name is valid UTF-8. Such a name
// keeps each stray byte as a lone low surrogate (U+DC80..U+DCFF), so that it turns back into exactly
// the bytes it came from and the file can still be opened.
QString NameFromBytes(const QByteArray& bytes);
QByteArray BytesOfName(const QString& name);

// The name for showing to a person: stray bytes become U+FFFD.
QString ShownName(const QString& name);

// True when the name keeps no stray byte: its bytes are valid UTF-8 and it reads as the text it is.
bool IsTextName(const QString& name);

} // namespace paths
