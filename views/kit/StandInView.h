// A plain labelled placeholder for a view that is not built yet: the view's
// name and a line of what it would show, as plain text. The factories of those
// views return one until the real view replaces it.
//
//   auto *view = new mt::StandInView(QStringLiteral("Scanning"), tr("1,204 items"), parent);
//   view->setDetail(tr("2,380 items"));
#pragma once

#include <QWidget>

class QLabel;

namespace mt {

class StandInView : public QWidget {
    Q_OBJECT

public:
    StandInView(const QString &name, const QString &detail, QWidget *parent = nullptr);

    void setDetail(const QString &detail);
    QString name() const;
    QString detail() const;

private:
    QLabel *name_;
    QLabel *detail_;
};

} // namespace mt
