// The Tango device class JT6400: one device for each generator. Its
// attributes are made from the setting table once the generator has been
// read back (the connected model's channels only), beside the read-only
// identity and status attributes; its commands are Run, Stop, Refresh,
// StoreBin, RecallBin, SendCommand and Query. Everything it asks of the
// generator goes to the device's TGeneratorService, which carries it out as
// jobs of the line owner; the Tango calls wait for the outcome.
//
// Threads: Tango calls the device on its own threads, holding the device's
// monitor. The service hands out its views on the event loop's thread,
// which never waits for the monitor: a view goes into the device's inbox,
// and a thread of the device's own takes the monitor to show it (new
// attributes, changed values, state and status) and to push the change
// events.
#pragma once

#include <tango.h>

#include "tango/GeneratorService.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace jttango {

class TJt6400Device;

class TJt6400Class : public Tango::DeviceClass {
public:
    static TJt6400Class* Init(const char* name);
    static TJt6400Class* Instance();

    // The host of the devices' services; set before the server starts.
    static void SetHost(TServiceHost* host) { FHost = host; }
    static TServiceHost* Host() { return FHost; }
    // The server has made and exported its devices: they may show their
    // views from now on.
    static void SetReady();
    static bool Ready() { return FReady; }

protected:
    explicit TJt6400Class(std::string& name);
    void command_factory() override;
    void attribute_factory(std::vector<Tango::Attr*>& attributes) override;
    void device_factory(const Tango::DevVarStringArray* names) override;

private:
    static TJt6400Class* FInstance;
    static TServiceHost* FHost;
    static std::atomic<bool> FReady;
};

class TJt6400Device : public Tango::Device_5Impl, public IViewSink {
public:
    TJt6400Device(Tango::DeviceClass* deviceClass, std::string& name);
    ~TJt6400Device() override;

    void init_device() override;
    void delete_device() override;
    Tango::DevState dev_state() override;
    Tango::ConstDevString dev_status() override;

    // The server is ready: views are shown from now on.
    void Wake();

    // IViewSink, on the service's thread.
    void Take(const TGeneratorView& view, const std::vector<TSettingKey>& touched) override;

    // The attributes and commands, on Tango's threads (monitor held).
    void ReadSetting(const TSettingKey& key, Tango::Attribute& attribute);
    void WriteSetting(const TSettingKey& key, double value);
    void ReadFixed(const std::string& name, Tango::Attribute& attribute);
    // Waits for the outcome of a request; raises DevFailed for a failure.
    QString Outcome(std::future<TOutcome> future, const char* origin);
    TGeneratorService& Service(const char* origin);

    // Tango's call before it reads attributes: the newest view is shown
    // first.
    void read_attr_hardware(std::vector<long>& attributes) override;

private:
    void Pushing();
    // Shows the views waiting in the inbox, if any (monitor held).
    // Attributes are made only when MayMake: not in the middle of reading
    // them.
    void ShowInbox(bool mayMake);
    void Show(const TGeneratorView& view, const std::vector<TSettingKey>& touched);
    void MakeAttributes(const TSettingsSnapshot& snapshot);

    TGeneratorService* FService = nullptr;
    QString FName;
    // What the attributes read: the view last shown (monitor held).
    TGeneratorView FShown;
    bool FAttributesMade = false;
    std::vector<TSettingAttribute> FAttributes;
    // The texts of the string attributes: Tango keeps the pointer to a
    // string value until it has sent it (monitor held).
    std::string FModelText;
    std::string FFirmwareText;
    Tango::DevString FModelPointer = nullptr;
    Tango::DevString FFirmwarePointer = nullptr;

    // The inbox: the views not shown yet, in their order (a read-back's INIT
    // and the ON after it are both told), each with the settings it touched.
    struct TMail {
        TGeneratorView View;
        std::vector<TSettingKey> Touched;
    };
    std::mutex FInboxMutex;
    std::condition_variable FInboxWake;
    std::deque<TMail> FInbox;
    bool FStopping = false;
    std::thread FPusher;
};

}  // namespace jttango
