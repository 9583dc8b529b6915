// A network front's watch over its generator. While the generator is there,
// the line is looked at once a second when nothing else uses it: a port that
// has hung up (the adapter pulled, the generator gone) is a lost generator;
// nothing is sent for that. A generator that is still connected but silent
// is found by the first exchange it leaves unanswered, which the front
// reports (LineLost).
// Once lost, the port is probed once a second as the search probes it; the
// generator that answers there is served again only when it has the serial
// number of the one that was lost and has been read back completely.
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

class TGeneratorWatch : public QObject {
public:
    struct TReports {
        // On the line's thread, inside the job that finds the loss or the
        // return: the front lets nothing of its own reach the line from then
        // on (true), or again (false). The reports below follow on the
        // watch's thread.
        std::function<void(bool away)> Away;
        std::function<void()> Lost;
        std::function<void(const TDeviceIdentity& other)> Refused;
        // The generator is back, with what its read-back found.
        std::function<void(const TSettingsSnapshot& readBack)> Back;
    };
    // Served is what the search found (its identity and the port the line
    // uses).
    TGeneratorWatch(TLineOwner& line, const TSettingsSnapshot& served, TReports reports);

    void Start() { FTimer.start(); }
    // An exchange went unanswered: the front has taken the generator as
    // lost.
    void LineLost();
    bool Away() const { return FAway; }

private:
    struct TLook {
        bool Found = false;  // a supported generator answered
        bool Same = false;   // the one served, read back
        TDeviceIdentity Identity;
        TSettingsSnapshot ReadBack;
    };
    void Tick();
    void GoneAway();
    void Looked(const TLook& look);

    TLineOwner& FLine;
    TSettingsSnapshot FServed;
    TReports FReports;
    QTimer FTimer;
    bool FAway = false;
    // A job of the watch is on the line.
    bool FBusy = false;
    // The serial number of the last generator refused, told once.
    std::optional<std::int32_t> FRefused;
};
