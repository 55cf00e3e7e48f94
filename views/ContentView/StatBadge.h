// A figure with its caption under it, both centred: the size accounted and
// the average rate of the scan progress views.
//
//   auto *size = new mt::StatBadge(tr("Size accounted"), mt::formatBytes(bytes), this);
//   size->setValue(mt::formatBytes(moreBytes));   // a new report, the same badge
//   size->value();                                // "4.2 MB"
#pragma once

#include <QWidget>

class QLabel;

namespace mt {

class StatBadge : public QWidget {
    Q_OBJECT

public:
    StatBadge(const QString &label, const QString &value, QWidget *parent = nullptr);

    void setValue(const QString &value);
    QString value() const;
    QString label() const;

    QLabel *valueLabel() const { return value_; }

private:
    QLabel *value_;
    QLabel *label_;
};

} // namespace mt
