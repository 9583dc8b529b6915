// FindDevice: the scan for a supported generator at start-up.
#include "comm/Communication.h"

#include "comm/LineOwner.h"

#include "model/Capabilities.h"
#include "platform/Dialogs.h"
#include "serial/JTComPort.h"

namespace {

// Beyond this many listed ports the scan reports failure even when it found
// a generator.
constexpr qsizetype kMaxScannedPorts = 100;

}  // namespace

void TCommunication::ApplyScanSettings()
{
    FPort.SetBaud(115200);
    FPort.SetEndOfResponse(QByteArray(1, '\r'));
    FPort.SetAllowEvents(false);
    FPort.SetShowErrors(false);
    FPort.SetResponseTime(kScanAnswerTimeMs);
}

bool TCommunication::OpenSettled(int number)
{
    FPort.SetPort(number);
    if (!FPort.Open())
        return false;
    TLineOwner::Pause(100);
    return true;
}

TPortProbe TCommunication::ProbePort(int number)
{
    TPortProbe probe;
    if (!OpenSettled(number))
        return probe;
    bool heard = false;
    probe = AskIdentity(heard);
    // A port that replied to anything but gave no identity in time is asked
    // once more. A generator that has just been switched on, or a busy PC
    // whose driver hands its bytes on late, misses the short wait of the
    // search now and then; a generator that is always late misses it again,
    // and a silent port is not asked twice.
    if (probe.Result != TProbeResult::prFound && heard && probe.Identity.Model.isEmpty())
        probe = AskIdentity(heard);
    if (probe.Result != TProbeResult::prFound)
        FPort.Close();
    return probe;
}

TPortProbe TCommunication::AskIdentity(bool& heard)
{
    TPortProbe probe;
    const QString usbReply = SendCommand(QStringLiteral(":SYST:COMM:USB:ECH OFF"));
    const QString blueReply = SendCommand(QStringLiteral(":SYST:COMM:BLUE:ECH OFF"));
    heard = heard || !usbReply.isEmpty() || !blueReply.isEmpty();
    const QString first = QueryDevice(QStringLiteral("*IDN"));
    heard = heard || !first.isEmpty() || FPort.InCount() > 0;
    if (first.isEmpty()) {
        probe.Result = TProbeResult::prNoAnswer;
        return probe;
    }
    // An identification whose version parts do not convert does not name
    // a generator this program can work with: the port is passed over.
    const TIdnParseResult parsed = ParseIDN(probe.Identity);
    probe.Result = parsed != TIdnParseResult::iprBadVersion && IsSupportedModel(probe.Identity.Model)
                       ? TProbeResult::prFound
                       : TProbeResult::prUnsupported;
    return probe;
}

TScanResult TCommunication::FindDevice(const std::function<void(int port, const TPortProbe& probe)>& probed,
                                       const std::function<bool()>& ending)
{
    ApplyScanSettings();

    TScanResult scan;
    const QList<int> ports = FPort.GetValidSerialPorts();
    if (ports.isEmpty()) {
        FDialogs.MessageDlg(QStringLiteral("No available ports."), QString(), TMsgButton::mbOK);
        return scan;
    }

    for (int number : ports) {
        if (ending && ending())
            return TScanResult{};
        const TPortProbe probe = ProbePort(number);
        if (probed)
            probed(number, probe);
        // What the last instrument that answered said stays, found or not.
        if (probe.Result != TProbeResult::prNotOpened && probe.Result != TProbeResult::prNoAnswer)
            scan.Identity = probe.Identity;
        if (probe.Result == TProbeResult::prFound) {
            scan.Found = true;
            break;
        }
    }

    if (scan.Found && FTerminal)
        FTerminal->Clear();
    scan.Found = scan.Found && ports.size() <= kMaxScannedPorts;
    return scan;
}
