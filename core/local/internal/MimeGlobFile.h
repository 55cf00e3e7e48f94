// The file-name patterns of the MIME database, read straight from the
// shared-mime-info "globs2" files it is built from. Asking the database for
// every type's patterns makes it load each type's details, which costs a
// tenth of a second; the glob files hold the same patterns in a few kilobytes.
//
//   QSet<QString> patterns;
//   MimeGlobFile::addPatterns(file.readAll(), patterns);
//
//   // All the patterns of these directories, or absent when they cannot
//   // stand in for the database (then ask QMimeType::globPatterns()).
//   auto all = MimeGlobFile::patternsOfDirectories(MimeGlobFile::databaseDirectories());
#pragma once

#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace mt::MimeGlobFile {

// Adds the patterns of one globs2 text (lines "weight:type:glob[:flags]",
// '#' comments) to `patterns`. Lines that are not of that shape are skipped.
// Where a line could be read more than one way (a pattern with ':' in it), every
// reading is added: an extra pattern only makes its users more careful.
void addPatterns(QByteArrayView globs2Text, QSet<QString> &patterns);

// The "mime" directories of the XDG data directories, most important first:
// the ones QMimeDatabase is built from.
QStringList databaseDirectories();

// The union of the patterns of the globs2 files of `mimeDirectories`, or absent
// when those files may not hold every pattern the database knows: a directory
// whose database is read from its XML sources (no mime.cache beside them) or
// whose globs2 is missing or unreadable, or no directory holding the
// freedesktop.org definitions (the database then uses Qt's own copy).
std::optional<QSet<QString>> patternsOfDirectories(const QStringList &mimeDirectories);

} // namespace mt::MimeGlobFile
