/*
 * Watches a served generator's line from a one-second timer, posting jobs to the line owner and
 * handling their results back on the watch's thread. While the generator is present, a tick that
 * finds the line idle only checks whether the port has hung up. Once away, each tick closes the
 * port, probes it as the search does, and reads the settings back when the serial number matches.
 * FBusy keeps at most one watch job on the line, and FAway chooses which job a tick posts.
 */
#include "scheduling/GeneratorWatch.h"

#include "comm/Communication.h"
#include "comm/LineOwner.h"
#include "readback/SnapshotReader.h"
#include "serial/JTComPort.h"

TGeneratorWatch::TGeneratorWatch(TLineOwner& line, const TSettingsSnapshot& served, TReports reports)
    : FLine(line), FServed(served), FReports(std::move(reports))
{
    FTimer.setInterval(1000);
    connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
}

void TGeneratorWatch::LineLost()
{
    // Both an unanswered exchange and a hung-up port lead here, so the flag keeps Away and Lost
    // from being reported twice.
    if (!FAway)
        GoneAway();
}

void TGeneratorWatch::GoneAway()
{
    FAway = true;
    FReports.Away(true);
    FReports.Lost();
}

void TGeneratorWatch::Tick()
{
    if (FBusy || FLine.Ending())
        return;
    if (!FAway) {
        // The front's own exchanges find a silent generator themselves.
        if (!FLine.Idle())
            return;
        FBusy = true;
        FLine.Post([this](TCommunication& channel) {
            const bool hungUp = channel.Port().HungUp();
            // Nothing of the front reaches the line from here on.
            if (hungUp)
                FReports.Away(true);
            TLineOwner::Deliver(this, [this, hungUp] {
                FBusy = false;
                if (hungUp && !FAway)
                    GoneAway();
            });
        });
        return;
    }
    FBusy = true;
    // The job runs on the line's thread, so it works on its own copy of the served snapshot.
    FLine.Post([this, served = FServed](TCommunication& channel) mutable {
        TJTComPort& port = channel.Port();
        const int number = port.Port();
        port.Close();
        // Probed as the search probes a port: its echo is turned off before
        // it is asked who it is.
        channel.ApplyScanSettings();
        const TPortProbe probe = channel.ProbePort(number);
        TLook look;
        look.Found = probe.Result == TProbeResult::prFound;
        look.Identity = probe.Identity;
        if (look.Found && probe.Identity.SerialNumber == served.DeviceIdentity.SerialNumber) {
            port.SetResponseTime(kAnswerTimeMs);
            TSnapshotReader reader(channel, [&port] { return port.Opened() && !port.TimedOut(); });
            look.Same = reader.Read(served);
            look.ReadBack = served;
        }
        if (look.Same)
            FReports.Away(false);  // before any line of the front
        else
            port.Close();
        TLineOwner::Deliver(this, [this, look] { Looked(look); });
    });
}

void TGeneratorWatch::Looked(const TLook& look)
{
    FBusy = false;
    if (look.Same) {
        FAway = false;
        FRefused.reset();
        FReports.Back(look.ReadBack);
        return;
    }
    // Refusal is only told for a different serial number than the last one, so the same other
    // generator is reported once until the served one returns.
    if (look.Found && look.Identity.SerialNumber != FServed.DeviceIdentity.SerialNumber &&
        look.Identity.SerialNumber != FRefused) {
        FRefused = look.Identity.SerialNumber;
        FReports.Refused(look.Identity);
    }
}
