/*
 * Stateless functions turn a progress report into display strings. Counts meant for the screen go
 * through wholeNumber and the locale, while the accessible label prints them with QString::number,
 * which ignores it.
 */
#include "ContentView/ScanProgressTexts.h"

#include "format/SizeFormatter.h"

#include <QCoreApplication>
#include <QLocale>

namespace mt::ScanProgressTexts {

namespace {

// Free functions have no class to supply a translation context, so each lookup here names the same
// one.
QString tr(const char *text)
{
    return QCoreApplication::translate("ScanProgressTexts", text);
}

} // namespace

QString wholeNumber(int64_t value)
{
    // The default locale is looked up at each call, so a changed one applies from the next text
    // on.
    return QLocale().toString(qlonglong(value));
}

QString items(const ScanProgress &progress)
{
    return wholeNumber(progress.itemsScanned());
}

QString filesAndFolders(const ScanProgress &progress)
{
    return tr("%1 files · %2 folders").arg(wholeNumber(progress.filesScanned), wholeNumber(progress.foldersScanned));
}

QString sizeAccounted(const ScanProgress &progress)
{
    return formatBytes(progress.bytesAccountedFor);
}

QString stageLine(const ScanStage &stage)
{
    switch (stage.kind) {
    case ScanStage::Kind::Listing:
    case ScanStage::Kind::Computing: return stage.path;
    case ScanStage::Kind::Complete: return {};
    }
    // Reached only by a value outside the listed kinds; without a default label, a compiler can
    // point out a newly added kind.
    return {};
}

QString stripAccessibleLabel(const ScanProgress &progress)
{
    return tr("Scan progress, %1 items, %2 files, %3 folders, %4 accounted")
        .arg(QString::number(progress.itemsScanned()), QString::number(progress.filesScanned),
             QString::number(progress.foldersScanned), sizeAccounted(progress));
}

} // namespace mt::ScanProgressTexts
