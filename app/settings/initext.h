#ifndef INITEXT_H
#define INITEXT_H

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringList>

// The settings file's text, changed as QSettings will read it back and
// otherwise kept as it was (other keys and sections, comments, a byte
// order mark, CRLF line ends): the panel replaces the file whole, and a
// pilot's hand edits in it must survive.
namespace IniText {

// The text with the given top-level keys set. QSettings takes keys before
// any header and in every [General] section (in any case) alike, the last
// one winning, so they are taken out of all of them (in any case: the INI
// format ignores it on Windows and macOS) and written once, at the end of
// the last [General].
QByteArray withGeneralValues(const QByteArray &old, const QList<QPair<QByteArray, QByteArray>> &values);

// The text with one section's lines replaced, or the section left out when
// lines is empty; every other section kept.
QByteArray withSection(const QByteArray &old, const QByteArray &section, const QList<QByteArray> &lines);

// A list as QSettings reads one back: each entry quoted, since an entry may
// hold a comma of its own ("key:Ctrl+,").
QByteArray list(const QStringList &entries);

} // namespace IniText

#endif // INITEXT_H
