#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace wire {

// One :NAME parameter marker in a command text.
struct CommandMarker {
    qsizetype start = 0;  // index of the colon
    qsizetype length = 0; // colon and name
    QString name;
};

// The :NAME markers of a command text, in order of appearance, repeats
// included. Client and server must count markers alike, so both read them
// here. A name is an unquoted identifier (a letter or "_" first, then
// letters, digits, "_" or "$"). Text inside '...' and "..." (a doubled quote
// stays inside) and inside -- and /* */ comments holds no markers, and "::"
// is a literal colon pair, not a marker.
QList<CommandMarker> commandMarkers(QStringView commandText);

// Length of the quoted text or comment starting at `pos`; 0 when none starts
// there. An unterminated one runs to the end of the text.
qsizetype quotedOrCommentLength(QStringView text, qsizetype pos);

} // namespace wire
