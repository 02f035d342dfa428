#pragma once

#include <QString>
#include <QStringList>

namespace appserver::db {

// A command text whose `:NAME` markers became positional `?` markers.
struct PositionalCommand {
    QString text;
    QStringList markerNames; // one per marker, in order of appearance, repeats included
};

// Turns `:NAME` markers into `?`. Quoted literals ('...'), quoted identifiers
// ("...") and comments (-- and /* */) are copied unchanged: a colon there is
// no marker.
PositionalCommand toPositional(const QString& command);

// Splits an SQL script into statements. Statements end with the current
// terminator (";" at first); `SET TERM x ;` changes it, so procedure bodies
// can hold semicolons. Comments are dropped, literals kept as written.
QStringList splitScript(const QString& script);

} // namespace appserver::db
