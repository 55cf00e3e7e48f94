// The MIME type of a local file judged by its name alone, the way
// QMimeDatabase::mimeTypeForFile(name, QMimeDatabase::MatchExtension) judges it:
// the type's name, or absent when the database knows no type for the name.
// The file's contents are never read (a scan must not open files).
//
//   MimeTypeGuesser::forFileName(u"photo.JPG");    // "image/jpeg"
//   MimeTypeGuesser::forFileName(u"notes");        // absent
//
// The database takes a global lock and several microseconds per name, which a
// million-file scan on many threads cannot afford. Its glob patterns are read
// once; a name whose type depends only on its last extension is answered from a
// per-thread table of extensions (each answer asked of the database once);
// names that one of the other patterns might match (Makefile, *.tar.gz, *.C,
// README*, ...) are handed to the database itself. Callable from any thread.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace mt::MimeTypeGuesser {

std::optional<QString> forFileName(QStringView name);

} // namespace mt::MimeTypeGuesser
