/*
 * Holds the timing diagram widget's state: a diagram rebuilt on demand, the time window shown and
 * a cursor time. Invalidate only marks the diagram dirty, and Diagram() rebuilds it from the
 * source on the next paint or query. While fitting is on, each rebuild refits the window. Wheel
 * zoom and drag panning go through SetWindow, which ends fitting. Each pointer move turns a pixel
 * column into a cursor time, using the same layout the painter uses.
 */
#include "timing/TimingView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

TTimingView::TTimingView(QWidget* parent) : QWidget(parent)
{
    setObjectName("TimingView");
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::WheelFocus);
}

void TTimingView::SetSource(std::function<TTimingDiagram()> source)
{
    FSource = std::move(source);
    Invalidate();
}

void TTimingView::Invalidate()
{
    FDirty = true;
    update();
}

const TTimingDiagram& TTimingView::Diagram()
{
    if (FDirty)
        Rebuild();
    return FDiagram;
}

void TTimingView::Rebuild()
{
    // Cleared first so that Fit's call to Diagram() below returns FDiagram instead of starting
    // another rebuild.
    FDirty = false;
    // Without a source the diagram is empty.
    FDiagram = FSource ? FSource() : TTimingDiagram{};
    if (FFitting)
        Fit();
    // The minimum size follows the lanes, so the layout system is told it may have changed.
    updateGeometry();
    emit Rebuilt();
}

void TTimingView::Fit()
{
    // Stays on, so later rebuilds fit again until SetWindow turns it off.
    FFitting = true;
    FWindow = FittedWindow(Diagram());
    update();
}

void TTimingView::SetWindow(TTimeWindow window)
{
    // A NaN fails the comparison too, so it is rejected along with empty or reversed windows.
    if (!(window.Stop > window.Start) || !std::isfinite(window.Start) || !std::isfinite(window.Stop))
        return;
    // Not finer than a picosecond across the plot.
    if (window.Stop - window.Start < 1e-12) {
        // Example: 0 to 0.4 ps is widened about its middle, 0.2 ps, to -0.3 to 0.7 ps.
        const double mid = (window.Start + window.Stop) / 2;
        window = {mid - 0.5e-12, mid + 0.5e-12};
    }
    FWindow = window;
    FFitting = false;
    update();
}

TDiagramLayout TTimingView::Layout()
{
    return LayOutDiagram(Diagram(), font(), size());
}

double TTimingView::TimeAt(double x) const
{
    const TDiagramLayout l = LayOutDiagram(FDiagram, font(), size());
    // Uses FDiagram as it stands, without rebuilding. The max(1, …) keeps a zero-width plot from
    // dividing by zero.
    return FWindow.Start + (x - l.Plot.left()) / std::max(1, l.Plot.width()) * (FWindow.Stop - FWindow.Start);
}

double TTimingView::XOf(double t) const
{
    const TDiagramLayout l = LayOutDiagram(FDiagram, font(), size());
    return l.Plot.left() + (t - FWindow.Start) / (FWindow.Stop - FWindow.Start) * l.Plot.width();
}

QString TTimingView::Readout()
{
    if (!FCursor)
        return {};
    QStringList high;
    for (const TTrace& t : Diagram().Traces)
        if (t.HighAt(*FCursor))
            high << t.Name;
    // As many digits as a pixel of the plot tells apart.
    const TDiagramLayout l = LayOutDiagram(FDiagram, font(), size());
    const double pixel = (FWindow.Stop - FWindow.Start) / std::max(1, l.Plot.width());
    // Example: 1 µs across 1000 pixels is 1 ns a pixel, log10 gives -9, so times are shown to 1
    // ns. A pixel of 1.5 ns also rounds down to 1 ns.
    const QString at = PreciseTimeText(*FCursor, std::pow(10.0, std::floor(std::log10(pixel))));
    return high.isEmpty() ? at + QStringLiteral(": all signals low") : at + QStringLiteral(": high ") + high.join(", ");
}

QSize TTimingView::minimumSizeHint() const
{
    // An empty size asks the layout for its minimum alone, whatever the widget's current size.
    return LayOutDiagram(FDiagram, font(), QSize()).Minimum;
}

QSize TTimingView::sizeHint() const
{
    const QSize m = minimumSizeHint();
    return {std::max(m.width(), 900), m.height()};
}

void TTimingView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintTimingDiagram(p, rect(), Diagram(), FWindow, font(), FCursor);
}

void TTimingView::wheelEvent(QWheelEvent* event)
{
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    const double at = TimeAt(event->position().x());
    // One notch (120) shrinks the span to 0.8 of itself around the pointer's time, and backward
    // notches widen it. Example: 0 to 10 µs with the pointer at 5 µs becomes 1 to 9 µs.
    const double factor = std::pow(0.8, steps);
    SetWindow({at - (at - FWindow.Start) * factor, at + (FWindow.Stop - at) * factor});
    SetCursorAt(event->position().x());
    event->accept();
}

void TTimingView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    FDragFrom = event->position();
    FDragWindow = FWindow;
    setCursor(Qt::ClosedHandCursor);
}

void TTimingView::mouseMoveEvent(QMouseEvent* event)
{
    if (FDragFrom) {
        const TDiagramLayout l = Layout();
        // The shift is measured from the window at press, not from the last move, so it does not
        // build up. Dragging right moves the window to earlier times.
        const double dt = (event->position().x() - FDragFrom->x()) / std::max(1, l.Plot.width()) *
                          (FDragWindow.Stop - FDragWindow.Start);
        SetWindow({FDragWindow.Start - dt, FDragWindow.Stop - dt});
    }
    SetCursorAt(event->position().x());
}

void TTimingView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        FDragFrom.reset();
        unsetCursor();
    }
}

void TTimingView::leaveEvent(QEvent*)
{
    // During a drag the cursor stays even after the pointer leaves the widget.
    if (!FDragFrom) {
        FCursor.reset();
        update();
        emit CursorMoved();
    }
}

void TTimingView::SetCursorAt(double x)
{
    const TDiagramLayout l = Layout();
    // The label column and anything past the plot give no cursor. CursorMoved is emitted either
    // way, so the readout follows.
    if (x < l.Plot.left() || x > l.Plot.right())
        FCursor.reset();
    else
        FCursor = TimeAt(x);
    update();
    emit CursorMoved();
}
