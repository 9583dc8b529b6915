// The timing diagram painted with QPainter: a time axis, one lane per trace
// with its name and what it follows, and the legend below, on any painter,
// so the window, its PNG and SVG exports and the web page show the same
// picture. Needs Qt GUI (fonts), not the widgets.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QRect>
#include <QSize>
#include <optional>

#include "timing/PulseTrains.h"

class QPainter;

// The stretch of time shown across the plot area.
struct TTimeWindow {
    double Start = 0;
    double Stop = 1;
};

// Where things lie in a picture of a given size: the legend follows the
// lanes, the plot area takes the width.
struct TDiagramLayout {
    int LabelWidth = 0;  // the names and details column
    int AxisHeight = 0;  // the time labels at the top
    int LaneHeight = 0;
    int LegendTop = 0;
    QRect Plot;  // the lanes' drawing area, right of the labels
    QSize Minimum;

    int LaneTop(int index) const { return Plot.top() + index * LaneHeight; }
};

TDiagramLayout LayOutDiagram(const TTimingDiagram& diagram, const QFont& font, QSize size);

// Paints the whole picture into Rect's size at Rect's top-left; a cursor
// line at Cursor when it is given. Pulses closer together than a pixel are
// drawn as a hatched train with their count; a pulse narrower than a pixel
// is drawn a pixel wide. Without Traces, the lanes are left empty for
// TraceSvg.
void PaintTimingDiagram(QPainter& painter, const QRect& rect, const TTimingDiagram& diagram, TTimeWindow window,
                        const QFont& font, std::optional<double> cursor = std::nullopt, bool traces = true);

// The traces (and their flagged stretches) of the picture PaintTimingDiagram
// paints into Rect, as SVG elements: one group per trace, titled with its
// name, with every edge at its exact time, however far the picture is
// zoomed. A painter's SVG output keeps six digits of a coordinate, too few
// for a nanosecond in a long span; these keep every digit of a double.
QByteArray TraceSvg(const QRect& rect, const TTimingDiagram& diagram, TTimeWindow window, const QFont& font);

// The whole picture as an SVG document of Size: PaintTimingDiagram's
// picture with TraceSvg's traces on top. Empty when it cannot be made.
QByteArray TimingDiagramSvg(const TTimingDiagram& diagram, TTimeWindow window, const QFont& font, QSize size);
// The window that shows every pulse of the diagram.
TTimeWindow FittedWindow(const TTimingDiagram& diagram);
