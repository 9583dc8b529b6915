// The timing diagram drawn with QPainter: a time axis, one lane per trace
// with its name and what it follows, and the legend below. TTimingView shows
// it in a window with zoom (wheel, around the pointer), panning (drag) and a
// cursor line; PaintTimingDiagram draws it on any painter, so the PNG and SVG
// exports are the same picture.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QWidget>
#include <functional>
#include <optional>

#include "timing/PulseTrains.h"
#include "timing/TimingPaint.h"

class QPainter;

class TTimingView : public QWidget {
    Q_OBJECT
public:
    explicit TTimingView(QWidget* parent = nullptr);

    // Where the diagram comes from; it is rebuilt from there after
    // Invalidate, when it is next painted or asked for.
    void SetSource(std::function<TTimingDiagram()> source);
    void Invalidate();
    const TTimingDiagram& Diagram();

    // Shows every pulse. The view keeps fitting each new diagram until the
    // user zooms or pans.
    void Fit();
    TTimeWindow Window() const { return FWindow; }
    void SetWindow(TTimeWindow window);
    std::optional<double> Cursor() const { return FCursor; }

    // Time at a pixel column and back, in this widget's coordinates.
    double TimeAt(double x) const;
    double XOf(double t) const;
    TDiagramLayout Layout();

    // "1.25 µs: high Ch A, Out A" for the cursor; empty without a cursor.
    QString Readout();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The diagram was rebuilt from its source.
    void Rebuilt();
    void CursorMoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Rebuild();
    void SetCursorAt(double x);

    std::function<TTimingDiagram()> FSource;
    TTimingDiagram FDiagram;
    bool FDirty = true;
    bool FFitting = true;
    TTimeWindow FWindow;
    std::optional<double> FCursor;
    std::optional<QPointF> FDragFrom;
    TTimeWindow FDragWindow;
};
