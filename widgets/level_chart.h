// The level history chart widget: the chart painter's picture of a history. The wheel zooms, a drag
// or the arrow keys scroll; either stops the automatic scrolling, which End or
// a double click resumes.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "exposure/level_history.h"

class QPainter;

namespace vt {

class TLevelChart : public QWidget {
public:
    explicit TLevelChart(QWidget *parent = nullptr);

    // The history shown (not owned); null shows an empty chart.
    void setHistory(const LevelHistory *history);
    // A point was added: a following view moves to it; repaints.
    void secondAdded();
    // Frozen: the session ended; the chart says so.
    void setFrozen(bool frozen);
    bool frozen() const { return frozen_; }
    // No status for this long (ms): the newest value is stale; nothing: live.
    void setStale(std::optional<int64_t> silentMs);
    // The peak action values (dB(C)) over C-weighted peaks.
    void setPeakLines(bool on);
    bool peakLines() const { return peakLines_; }

    ChartView &view() { return view_; }
    const ChartView &view() const { return view_; }
    void followNewest();

    // Paints the whole chart into `size` pixels at the painter's origin; the
    // widget's paint event and the picture export both use it.
    void paintChart(QPainter &painter, QSize size) const;
    // The chart as a picture of the given size.
    QImage picture(QSize size) const;

    // Called after the user scrolled or zoomed, or following resumed.
    std::function<void()> onViewChanged;

    QSize sizeHint() const override { return {800, 400}; }
    QSize minimumSizeHint() const override { return {320, 200}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRect plotRect(QSize size) const;
    void viewChanged();

    const LevelHistory *history_ = nullptr;
    ChartView view_;
    bool frozen_ = false;
    std::optional<int64_t> staleMs_;
    bool peakLines_ = false;
    bool dragging_ = false;
    int dragX_ = 0;
    int64_t dragEndMs_ = 0;
};

}  // namespace vt
