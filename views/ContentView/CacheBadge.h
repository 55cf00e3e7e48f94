// The toolbar badge of a finished tree: how much of the occupied size the
// provider reported the tree accounts for (orange when it is less than 85 %),
// how old the cached result is, and "Rescan".
//
//   auto *badge = new mt::CacheBadge({cacheDate, root->size(), occupiedBytes}, [vm] { vm->rescan(); }, this);
//   badge->setInputs({...});                          // a new finished pane
//   mt::CacheBadge::fallsShort(84, 100);              // true
//   mt::CacheBadge::sizeText(1500000000, 2000000000); // "1.5 GB / 2 GB"
//
// Main thread only.
#pragma once

#include <QDateTime>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace mt {

class SymbolView;

class CacheBadge : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        std::optional<QDateTime> date;         // when the tree was cached
        int64_t accountedBytes = 0;            // the tree's size
        std::optional<int64_t> occupiedBytes;  // what the provider says is in use
    };

    // Below this share of the occupied size the scan falls short.
    static constexpr double kShortfallShare = 0.85;

    CacheBadge(Inputs inputs, std::function<void()> rescan, QWidget *parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return inputs_; }

    // The rules, over plain values.
    static bool fallsShort(int64_t accountedBytes, std::optional<int64_t> occupiedBytes);
    static QString sizeText(int64_t accountedBytes, int64_t occupiedBytes);
    static QString sizeToolTip(bool fallsShort);
    // "Cached 2 hours ago"; empty for an invalid date.
    static QString cachedText(const QDateTime &date, const QDateTime &now);

    SymbolView *sizeIcon() const { return sizeIcon_; }
    QLabel *sizeLabel() const { return sizeLabel_; }
    SymbolView *clockIcon() const { return clockIcon_; }
    QLabel *cachedLabel() const { return cachedLabel_; }
    QPushButton *rescanButton() const { return rescan_; }
    // The colour the Rescan button is filled with.
    QColor rescanTint() const { return rescanTint_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void sync();

    Inputs inputs_;
    std::function<void()> rescanAction_;
    SymbolView *sizeIcon_;
    QLabel *sizeLabel_;
    SymbolView *clockIcon_;
    QLabel *cachedLabel_;
    QPushButton *rescan_;
    QColor rescanTint_;
};

} // namespace mt
