// What a running scan reports: the stage it is in and the running counts.
//
//   ScanProgress p{ScanStage::listing(QStringLiteral("photos/2024")), 10, 2, 4096};
//   p.itemsScanned();   // 12
#pragma once

#include <QString>

#include <cstdint>

namespace mt {

struct ScanStage {
    enum class Kind { Listing, Computing, Complete };

    Kind kind = Kind::Complete;
    QString path;  // the folder label as the scanner shows it; empty for Complete

    static ScanStage listing(QString path) { return {Kind::Listing, std::move(path)}; }
    static ScanStage computing(QString path) { return {Kind::Computing, std::move(path)}; }
    static ScanStage complete() { return {Kind::Complete, {}}; }

    bool operator==(const ScanStage &) const = default;
};

struct ScanProgress {
    ScanStage stage;
    int64_t filesScanned = 0;
    int64_t foldersScanned = 0;
    int64_t bytesAccountedFor = 0;

    int64_t itemsScanned() const { return filesScanned + foldersScanned; }
    bool operator==(const ScanProgress &) const = default;
};

} // namespace mt
