/*
 * Builds the timing diagram window: a File menu with PNG and SVG export, a Fit button beside the
 * cursor readout, and a TTimingView inside a scroll area. The view gets its diagram from the
 * settings through a source callback. When settings change the view is only invalidated, and it
 * rebuilds on its next paint. Both exports take the view's current diagram, window and font at the
 * view's size, so the file matches the screen. Both go through WriteExport, which reports any
 * failure in a dialog.
 */
#include "timing/TimingWindow.h"

#include <QPointer>

#include <QAction>
#include <QBuffer>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSvgGenerator>
#include <QVBoxLayout>

#include "model/SettingsSnapshot.h"
#include "platform/AtomicFile.h"
#include "platform/Dialogs.h"
#include "window/TextFit.h"

TTimingWindow::TTimingWindow(const TSettingsSnapshot& settings, IDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), FSettings(settings), FDialogs(dialogs)
{
    setObjectName("TimingDiagramForm");
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Timing Diagram"));
    setFont(PanelFont(12));

    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->setObjectName("TimingFileMenu");
    QMenu* exportMenu = file->addMenu(QStringLiteral("Export"));
    exportMenu->setObjectName("TimingExportMenu");
    ExportPngAction = exportMenu->addAction(QStringLiteral("PNG Image..."));
    ExportPngAction->setObjectName("ExportPngAction");
    ExportSvgAction = exportMenu->addAction(QStringLiteral("SVG Image..."));
    ExportSvgAction->setObjectName("ExportSvgAction");
    CloseAction = file->addAction(QStringLiteral("Close"));
    CloseAction->setObjectName("TimingCloseAction");
    connect(ExportPngAction, &QAction::triggered, this, &TTimingWindow::ExportPngClick);
    connect(ExportSvgAction, &QAction::triggered, this, &TTimingWindow::ExportSvgClick);
    connect(CloseAction, &QAction::triggered, this, &QWidget::close);

    auto* client = new QWidget(this);
    auto* column = new QVBoxLayout(client);
    auto* bar = new QHBoxLayout;
    FitButton = new QPushButton(QStringLiteral("Fit"), client);
    FitButton->setObjectName("FitButton");
    FitButton->setToolTip(QStringLiteral("Show every pulse"));
    Readout = new QLabel(client);
    Readout->setObjectName("CursorReadout");
    Readout->setWordWrap(true);
    Readout->setTextFormat(Qt::PlainText);
    bar->addWidget(FitButton);
    bar->addWidget(Readout, 1);
    column->addLayout(bar);

    View = new TTimingView;
    FScroll = new QScrollArea(client);
    FScroll->setObjectName("TimingScroll");
    // Lets the scroll area resize the view to its viewport.
    FScroll->setWidgetResizable(true);
    FScroll->setWidget(View);
    FScroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(FScroll, 1);
    setCentralWidget(client);

    // The lambda reads FSettings at each rebuild and always covers DefaultPeriodCount periods of
    // them.
    View->SetSource([this] { return BuildTimingDiagram(FSettings, DefaultPeriodCount(FSettings)); });
    connect(FitButton, &QPushButton::clicked, View, &TTimingView::Fit);
    connect(View, &TTimingView::CursorMoved, this, &TTimingWindow::ShowReadout);
    // Also refreshed on a rebuild, because the signals high at the cursor can change with the
    // diagram.
    connect(View, &TTimingView::Rebuilt, this, &TTimingWindow::ShowReadout);
    ShowReadout();
}

void TTimingWindow::showEvent(QShowEvent* event)
{
    // The first time: the whole diagram where the screen allows, else as
    // much as fits, with the rest a scroll away.
    if (!FSized) {
        FSized = true;
        // Forces the rebuild, because sizeHint lays out the last built diagram.
        View->Diagram();
        // The extra height leaves room for the menu bar and the Fit button row above the view,
        // plus a margin.
        QSize size = View->sizeHint() + QSize(40, menuBar()->sizeHint().height() + FitButton->sizeHint().height() + 40);
        if (const QScreen* s = screen())
            size = size.boundedTo(s->availableGeometry().size() * 0.9);
        resize(size);
    }
    QMainWindow::showEvent(event);
}

void TTimingWindow::SettingsChanged()
{
    View->Invalidate();
}

void TTimingWindow::ShowReadout()
{
    const QString text = View->Readout();
    Readout->setText(
        text.isEmpty() ? QStringLiteral("Point at the diagram to read the time and the signals that are high.") : text);
}

QSize TTimingWindow::PictureSize()
{
    // Rebuilds first, so minimumSizeHint matches the diagram being exported.
    View->Diagram();
    // The view's own size, but never below the layout's minimum, so a smaller view still gives the
    // whole picture.
    return View->size().expandedTo(View->minimumSizeHint());
}

bool TTimingWindow::ExportPng(const QString& path)
{
    const QSize size = PictureSize();
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        PaintTimingDiagram(p, QRect(QPoint(0, 0), size), View->Diagram(), View->Window(), View->font());
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // A failed PNG encoding hands WriteExport empty bytes, which it reports as a picture that
    // could not be made.
    return WriteExport(path, image.save(&buffer, "PNG") ? bytes : QByteArray());
}

bool TTimingWindow::ExportSvg(const QString& path)
{
    return WriteExport(path, TimingDiagramSvg(View->Diagram(), View->Window(), View->font(), PictureSize()));
}

bool TTimingWindow::WriteExport(const QString& path, const QByteArray& bytes)
{
    // A picture that cannot be made or written leaves the file that was there.
    const QString reason =
        bytes.isEmpty() ? QStringLiteral("the picture could not be made.") : WriteFileAtomically(path, bytes);
    if (!reason.isEmpty())
        FDialogs.MessageDlg(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + reason, QString(),
                            TMsgButton::mbOK, TMsgKind::mkError);
    // WriteFileAtomically returns empty text on success, or else the reason shown in the dialog.
    return reason.isEmpty();
}

void TTimingWindow::ExportPngClick()
{
    // The save dialog answers through a callback. The QPointer is null if the window was deleted
    // before then, and the export is skipped. An empty path is ignored.
    const QPointer<TTimingWindow> self(this);
    FDialogs.SaveFileName(QStringLiteral("Export Timing Diagram"), QStringLiteral("PNG image (*.png)"),
                          QStringLiteral("timing.png"), QStringLiteral("png"), [self](const QString& path) {
                              if (self && !path.isEmpty())
                                  self->ExportPng(path);
                          });
}

void TTimingWindow::ExportSvgClick()
{
    const QPointer<TTimingWindow> self(this);
    FDialogs.SaveFileName(QStringLiteral("Export Timing Diagram"), QStringLiteral("SVG image (*.svg)"),
                          QStringLiteral("timing.svg"), QStringLiteral("svg"), [self](const QString& path) {
                              if (self && !path.isEmpty())
                                  self->ExportSvg(path);
                          });
}
