// serve's watch over its generator. While the generator is there, the line
// is looked at once a second when no client uses it: a port that has hung up
// (the adapter pulled, the generator gone) is a lost generator; nothing is
// sent for that. A generator that is still connected but silent is found by
// the first client line it leaves unanswered (the server reports it).
// Once lost, the server answers its clients' lines for the generator with
// -240 at once, and the port is probed once a second as the search probes
// it; the generator that answers there is served again only when it has the
// serial number of the one that was lost and has been read back completely.
// Another generator on the port is refused, and told once.
#pragma once

#include "model/DeviceIdentity.h"
#include "model/SettingsSnapshot.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

class TLineOwner;

namespace remote {
class TChannelLine;
class TScpiServer;
}  // namespace remote

namespace jtcli {

class TGeneratorWatch : public QObject {
public:
    struct TReports {
        std::function<void()> Lost;
        std::function<void(const TDeviceIdentity& other)> Refused;
        std::function<void()> Back;
    };
    // Served is what the search found (its identity and the port the line
    // uses).
    TGeneratorWatch(TLineOwner& line, remote::TChannelLine& remote, remote::TScpiServer& server,
                    const TSettingsSnapshot& served, TReports reports);

    void Start() { FTimer.start(); }
    // A client's line went unanswered: the server has taken the generator
    // as lost.
    void LineLost();
    bool Away() const { return FAway; }

private:
    struct TLook {
        bool Found = false;  // a supported generator answered
        bool Same = false;   // the one served, read back
        TDeviceIdentity Identity;
    };
    void Tick();
    void GoneAway();
    void Looked(const TLook& look);

    TLineOwner& FLine;
    remote::TChannelLine& FRemote;
    remote::TScpiServer& FServer;
    TSettingsSnapshot FServed;
    TReports FReports;
    QTimer FTimer;
    bool FAway = false;
    // A job of the watch is on the line.
    bool FBusy = false;
    // The serial number of the last generator refused, told once.
    std::optional<std::int32_t> FRefused;
};

}  // namespace jtcli
