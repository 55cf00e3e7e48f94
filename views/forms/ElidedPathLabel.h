// A file path shown in at most a given number of lines, cut in the middle
// (with "…") when it does not fit, so both the start of the path and the
// file's name stay visible. Plain text always; the whole path is its tool tip
// and accessible description.
//
//   auto *path = new mt::ElidedPathLabel(2, this);   // at most two lines
//   path->setPath(keyFilePath);
//   path->shownLines();   // what is drawn at the current width
//
// Main thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

namespace mt {

class ElidedPathLabel : public QWidget {
    Q_OBJECT

public:
    explicit ElidedPathLabel(int maximumLines, QWidget *parent = nullptr);

    void setPath(const QString &path);
    const QString &path() const { return m_path; }

    // The lines drawn at the current width.
    QStringList shownLines() const { return linesFor(width()); }
    // The lines `path` takes at `width` pixels in `font`: wrapped, and cut in
    // the middle until at most `maximumLines` remain.
    static QStringList layoutLines(const QString &path, const QFont &font, qreal width, int maximumLines);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QStringList linesFor(int width) const;

    int m_maximumLines;
    QString m_path;
};

} // namespace mt
