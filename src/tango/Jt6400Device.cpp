/*
 * The Tango face of the generator service. One device class makes the commands and the read-only
 * attributes. Each device attaches to its name's service in the TServiceHost and receives views
 * through Take into a locked inbox. Each command or attribute write becomes a service request
 * whose future is waited for, and a failed outcome becomes a DevFailed. Views are shown only once
 * the class is Ready. They are shown either by the device's own pusher thread, which first takes
 * the device monitor, or by a Tango call that already runs in the device. Setting attributes are
 * added to a device once, from the first served view.
 */
#include "tango/Jt6400Device.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace jttango {

namespace {

// How long a Tango call waits for its job: behind a whole read-back and an
// unanswered exchange or two, well within it.
constexpr auto kRequestWait = std::chrono::seconds(30);

// Tango's strings travel as Latin-1, as PyTango and Jive read them.
std::string Std(const QString& text)
{
    // Characters outside Latin-1 do not survive toLatin1; Qt turns them into '?'.
    return text.toLatin1().toStdString();
}

// Throws a DevFailed and never returns, so callers use it as the end of a path.
[[noreturn]] void Fail(const QString& reason, const QString& description, const char* origin)
{
    Tango::Except::throw_exception(Std(reason), Std(description), origin);
}

// The Tango type of a setting's value.
long TypeOf(const TSettingDescription& setting)
{
    // Keyword, number and channel settings become enums; their value is the item's index, read and
    // written as a DevShort.
    switch (setting.Kind) {
        case TValueKind::vkReal:
            return Tango::DEV_DOUBLE;
        case TValueKind::vkCount:
        case TValueKind::vkMask:
            return Tango::DEV_LONG;
        case TValueKind::vkUnsignedCount:
            return Tango::DEV_ULONG;
        case TValueKind::vkFlag:
            return Tango::DEV_BOOLEAN;
        case TValueKind::vkKeyword:
        case TValueKind::vkNumber:
        case TValueKind::vkChannel:
            return Tango::DEV_ENUM;
    }
    // Reached only for a Kind outside the enumerators listed.
    return Tango::DEV_DOUBLE;
}

// Gives the text form of a min or max limit. Doubles keep 15 significant digits; integer types are
// rounded to the nearest whole number, so 2.6 gives "3".
std::string LimitText(double value, long type)
{
    if (type == Tango::DEV_DOUBLE)
        return Std(QString::number(value, 'g', 15));
    return Std(QString::number(static_cast<qint64>(std::llround(value))));
}

Tango::DevState TangoState(TDeviceState state)
{
    switch (state) {
        case TDeviceState::dsInit:
            return Tango::INIT;
        case TDeviceState::dsOn:
            return Tango::ON;
        case TDeviceState::dsRunning:
            return Tango::RUNNING;
        case TDeviceState::dsFault:
            return Tango::FAULT;
        case TDeviceState::dsAlarm:
            return Tango::ALARM;
    }
    // Reached only for a value outside TDeviceState.
    return Tango::UNKNOWN;
}

// A setting of one channel as an attribute.
class TSettingAttr : public Tango::Attr {
public:
    // The key is kept so that reads and writes of this attribute reach the right setting and
    // channel.
    TSettingAttr(const TSettingAttribute& attribute, long type)
        : Tango::Attr(Std(attribute.Name).c_str(), type, Tango::READ_WRITE), FKey(attribute.Key)
    {
    }
    void read(Tango::DeviceImpl* device, Tango::Attribute& attribute) override
    {
        static_cast<TJt6400Device*>(device)->ReadSetting(FKey, attribute);
    }
    void write(Tango::DeviceImpl* device, Tango::WAttribute& attribute) override
    {
        // The service's Write takes a double, so every Tango type is widened to one. A flag
        // becomes 1 or 0, and an enum lands in the default case as its DevShort index.
        double value = 0;
        switch (get_type()) {
            case Tango::DEV_DOUBLE: {
                Tango::DevDouble v = 0;
                attribute.get_write_value(v);
                value = v;
                break;
            }
            case Tango::DEV_LONG: {
                Tango::DevLong v = 0;
                attribute.get_write_value(v);
                value = v;
                break;
            }
            case Tango::DEV_ULONG: {
                Tango::DevULong v = 0;
                attribute.get_write_value(v);
                value = v;
                break;
            }
            case Tango::DEV_BOOLEAN: {
                Tango::DevBoolean v = false;
                attribute.get_write_value(v);
                value = v ? 1 : 0;
                break;
            }
            default: {
                Tango::DevShort v = 0;
                attribute.get_write_value(v);
                value = v;
                break;
            }
        }
        // Waits for the request's outcome; a refusal or a timeout reaches the client as a
        // DevFailed.
        static_cast<TJt6400Device*>(device)->WriteSetting(FKey, value);
    }

private:
    TSettingKey FKey;
};

// The read-only attributes every device has.
class TFixedAttr : public Tango::Attr {
public:
    TFixedAttr(const char* name, long type) : Tango::Attr(name, type, Tango::READ) {}
    void read(Tango::DeviceImpl* device, Tango::Attribute& attribute) override
    {
        // One class serves all of kFixed: the name picks the value in ReadFixed.
        static_cast<TJt6400Device*>(device)->ReadFixed(get_name(), attribute);
    }
};

// An empty Unit or Format means that property is left at Tango's default.
struct TFixed {
    const char* Name;
    long Type;
    const char* Unit;
    const char* Label;
    const char* Format;
};
// Also walked by init_device to declare a change event for each of these names.
constexpr TFixed kFixed[] = {
    {"Model", Tango::DEV_STRING, "", "Model", ""},
    {"SerialNumber", Tango::DEV_LONG, "", "Serial Number", ""},
    {"Firmware", Tango::DEV_STRING, "", "Firmware", ""},
    {"ShotCount", Tango::DEV_ULONG, "", "Shot Count", ""},
    // As the panel's period counter shows it.
    {"MeasuredPeriod", Tango::DEV_DOUBLE, "s", "Measured Period", "%.10f"},
    {"ErrorCode", Tango::DEV_LONG, "", "Error Code", ""},
};

// A command: the device's request and what it hands back.
class TCall : public Tango::Command {
public:
    using TRun = std::function<CORBA::Any*(TCall& call, TJt6400Device& device, const CORBA::Any& in)>;
    TCall(const char* name, Tango::CmdArgType in, Tango::CmdArgType out, const char* inText, const char* outText,
          TRun run)
        : Tango::Command(name, in, out, inText, outText, Tango::OPERATOR), FRun(std::move(run))
    {
    }
    CORBA::Any* execute(Tango::DeviceImpl* device, const CORBA::Any& in) override
    {
        // The callback gets the command itself, whose extract and insert it uses for the argument
        // and result.
        return FRun(*this, *static_cast<TJt6400Device*>(device), in);
    }
    // Every command is allowed in every state; the service answers one it cannot carry out with an
    // error in its outcome.
    bool is_allowed(Tango::DeviceImpl*, const CORBA::Any&) override { return true; }

private:
    TRun FRun;
};

}  // namespace

// ---- The class

TJt6400Class* TJt6400Class::FInstance = nullptr;
TServiceHost* TJt6400Class::FHost = nullptr;
// Atomic because it is read from the devices' pusher threads and from Tango's threads.
std::atomic<bool> TJt6400Class::FReady{false};

// The flag is set before the devices are woken, so each woken pusher's wait sees Ready and shows
// the views already waiting.
void TJt6400Class::SetReady()
{
    FReady = true;
    if (FInstance)
        for (Tango::DeviceImpl* device : FInstance->get_device_list())
            static_cast<TJt6400Device*>(device)->Wake();
}

TJt6400Class::TJt6400Class(std::string& name) : Tango::DeviceClass(name)
{
    set_type(name);
}

// Makes the one instance on the first call; later calls return it and ignore the name.
TJt6400Class* TJt6400Class::Init(const char* name)
{
    if (!FInstance) {
        std::string text(name);
        FInstance = new TJt6400Class(text);
    }
    return FInstance;
}

TJt6400Class* TJt6400Class::Instance()
{
    return FInstance;
}

void TJt6400Class::command_factory()
{
    // Makes a command that takes and returns nothing. Its name is also the origin of any error it
    // raises; the names are string literals, so capturing the pointer is enough.
    const auto simple = [this](const char* name, const char* text, std::function<std::future<TOutcome>(TGeneratorService&)> request) {
        command_list.push_back(new TCall(name, Tango::DEV_VOID, Tango::DEV_VOID, "", text,
                                         [name, request](TCall& call, TJt6400Device& device, const CORBA::Any&) {
                                             device.Outcome(request(device.Service(name)), name);
                                             return call.insert();
                                         }));
    };
    simple("Run", "Starts the generator's pulses", [](TGeneratorService& s) { return s.RunStop(true); });
    simple("Stop", "Stops the generator's pulses", [](TGeneratorService& s) { return s.RunStop(false); });
    simple("Refresh", "Reads every setting of the generator back", [](TGeneratorService& s) { return s.Refresh(); });
    // Makes a bin command that takes a DevShort bin number; Recall chooses RecallBin over
    // StoreBin.
    const auto bin = [this](const char* name, const char* text, bool recall) {
        command_list.push_back(new TCall(name, Tango::DEV_SHORT, Tango::DEV_VOID, text, "",
                                         [name, recall](TCall& call, TJt6400Device& device, const CORBA::Any& in) {
                                             Tango::DevShort n = 0;
                                             call.extract(in, n);
                                             TGeneratorService& service = device.Service(name);
                                             device.Outcome(recall ? service.RecallBin(n) : service.StoreBin(n), name);
                                             return call.insert();
                                         }));
    };
    bin("StoreBin", "Storage bin 1 to 6", false);
    bin("RecallBin", "Storage bin 1 to 6, or 0 for the factory settings", true);
    // Makes a command that takes a line of text and returns the generator's reply from the
    // outcome; Query chooses how the service checks the line.
    const auto line = [this](const char* name, const char* text, bool query) {
        command_list.push_back(new TCall(name, Tango::DEV_STRING, Tango::DEV_STRING, text, "The generator's reply",
                                         [name, query](TCall& call, TJt6400Device& device, const CORBA::Any& in) {
                                             const char* command = nullptr;
                                             call.extract(in, command);
                                             const QString reply = device.Outcome(
                                                 device.Service(name).Send(QString::fromLatin1(command), query), name);
                                             return call.insert(Std(reply).c_str());
                                         }));
    };
    line("SendCommand", "A line of the generator's own language, e.g. :PULS1:WIDT 0.000002", false);
    line("Query", "A query of the generator's own language, e.g. :PULS1:WIDT? (the ? may be left out)", true);
}

// Only the fixed attributes are made per class. A device's setting attributes depend on its
// generator and are added in MakeAttributes.
void TJt6400Class::attribute_factory(std::vector<Tango::Attr*>& attributes)
{
    for (const TFixed& fixed : kFixed) {
        auto* attribute = new TFixedAttr(fixed.Name, fixed.Type);
        Tango::UserDefaultAttrProp properties;
        properties.set_label(fixed.Label);
        if (*fixed.Unit)
            properties.set_unit(fixed.Unit);
        if (*fixed.Format)
            properties.set_format(fixed.Format);
        attribute->set_default_properties(properties);
        attributes.push_back(attribute);
    }
}

void TJt6400Class::device_factory(const Tango::DevVarStringArray* names)
{
    for (CORBA::ULong i = 0; i < names->length(); ++i) {
        std::string name((*names)[i].in());
        device_list.push_back(new TJt6400Device(this, name));
        // With no database, or a file database, the device is exported under its name.
        if (Tango::Util::_UseDb && !Tango::Util::_FileDb)
            export_device(device_list.back());
        else
            export_device(device_list.back(), name.c_str());
    }
}

// ---- The device

TJt6400Device::TJt6400Device(Tango::DeviceClass* deviceClass, std::string& name)
    : Tango::Device_5Impl(deviceClass, name), FName(QString::fromStdString(name))
{
    // The constructor runs the same setup that Tango's Init runs.
    init_device();
}

// Detaching first means no Take reaches this device once the host returns. After that the pusher
// is stopped and joined before the members it uses go away.
TJt6400Device::~TJt6400Device()
{
    // The service lives on with the host: a device made again (Tango's
    // restart of a device) goes on with it.
    if (TServiceHost* host = TJt6400Class::Host())
        host->Detach(FName, this);
    {
        std::lock_guard lock(FInboxMutex);
        // Set under the inbox mutex so that the pusher cannot check its wait condition and miss
        // the notify.
        FStopping = true;
    }
    FInboxWake.notify_all();
    if (FPusher.joinable())
        FPusher.join();
}

void TJt6400Device::init_device()
{
    // A second Init reads the same generator back, before it returns.
    if (FService) {
        // The device is already attached, so a second Init does not attach again. It waits for a
        // full read-back and throws if that fails.
        Outcome(FService->Refresh(), "Init");
        return;
    }
    set_state(Tango::INIT);
    set_status("Looking for the generator.");
    // Declared with detection off, so each push goes out as it is, without Tango comparing values
    // first.
    for (const TFixed& fixed : kFixed)
        set_change_event(fixed.Name, true, false);
    set_change_event("State", true, false);
    set_change_event("Status", true, false);
    TGeneratorChoice choice;
    // Without a database the choice stays at its defaults: an empty port text, which means the
    // search, and no serial number.
    if (Tango::Util::_UseDb) {
        Tango::DbData properties;
        properties.push_back(Tango::DbDatum("Port"));
        properties.push_back(Tango::DbDatum("SerialNumber"));
        get_db_device()->get_property(properties);
        std::string port;
        if (!properties[0].is_empty())
            properties[0] >> port;
        choice.PortText = QString::fromStdString(port);
        if (!properties[1].is_empty()) {
            Tango::DevLong serial = 0;
            properties[1] >> serial;
            choice.Serial = serial;
        }
    }
    // Started before Attach, because Attach hands the last view over through Take at once.
    FPusher = std::thread([this] { Pushing(); });
    // With no host, FService stays null and every later request fails in Service.
    if (TJt6400Class::Host())
        FService = TJt6400Class::Host()->Attach(FName, choice, this);
}

void TJt6400Device::delete_device()
{
    // The service and what the device shows stay for the next init_device.
}

// Returns the state that Show last set, as it is.
Tango::DevState TJt6400Device::dev_state()
{
    return get_state();
}

Tango::ConstDevString TJt6400Device::dev_status()
{
    return device_status.c_str();
}

TGeneratorService& TJt6400Device::Service(const char* origin)
{
    // The origin is the Tango call named in the error.
    if (!FService)
        Fail("JT6400_Ending", "The device server is ending.", origin);
    return *FService;
}

QString TJt6400Device::Outcome(std::future<TOutcome> future, const char* origin)
{
    // On a timeout the request stays queued in the service; only this call gives up.
    if (future.wait_for(kRequestWait) != std::future_status::ready)
        Fail("JT6400_NoAnswer", "The generator's line did not carry the request out in time.", origin);
    const TOutcome outcome = future.get();
    // What the request changed is shown before the call returns: a read
    // right after it reads it.
    ShowInbox(true);
    if (!outcome.Ok())
        Fail("JT6400_Refused", outcome.Error, origin);
    return outcome.Reply;
}

// ---- Attributes

void TJt6400Device::ReadSetting(const TSettingKey& key, Tango::Attribute& attribute)
{
    // Reads from the last view shown; no exchange with the generator happens here.
    const TSettingDescription& setting = Setting(key.Id);
    const double value = setting.Get(FShown.Snapshot, key.Channel);
    switch (TypeOf(setting)) {
        case Tango::DEV_DOUBLE: {
            // The last argument hands ownership of the new value to Tango, which frees it after
            // the read.
            attribute.set_value(new Tango::DevDouble(value), 1, 0, true);
            break;
        }
        case Tango::DEV_LONG: {
            attribute.set_value(new Tango::DevLong(static_cast<Tango::DevLong>(std::llround(value))), 1, 0, true);
            break;
        }
        case Tango::DEV_ULONG: {
            attribute.set_value(new Tango::DevULong(static_cast<Tango::DevULong>(std::llround(value))), 1, 0, true);
            break;
        }
        case Tango::DEV_BOOLEAN: {
            attribute.set_value(new Tango::DevBoolean(value != 0), 1, 0, true);
            break;
        }
        default: {
            attribute.set_value(new Tango::DevShort(static_cast<Tango::DevShort>(std::llround(value))), 1, 0, true);
            break;
        }
    }
    // In fault the value is the last one known, marked invalid.
    if (FShown.State == TDeviceState::dsFault)
        attribute.set_quality(Tango::ATTR_INVALID);
}

void TJt6400Device::WriteSetting(const TSettingKey& key, double value)
{
    Outcome(Service("write_attribute").Write(key, value), "write_attribute");
}

void TJt6400Device::ReadFixed(const std::string& name, Tango::Attribute& attribute)
{
    const TDeviceIdentity& id = FShown.Snapshot.DeviceIdentity;
    if (name == "Model") {
        // A string attribute gets a pointer to a char pointer. FModelPointer and FFirmwarePointer
        // point into member strings that Show refreshes, so they outlive the read.
        attribute.set_value(&FModelPointer);
    } else if (name == "Firmware") {
        attribute.set_value(&FFirmwarePointer);
    } else if (name == "SerialNumber") {
        attribute.set_value(new Tango::DevLong(id.SerialNumber), 1, 0, true);
    } else if (name == "ShotCount") {
        attribute.set_value(new Tango::DevULong(FShown.ShotCount), 1, 0, true);
    } else if (name == "MeasuredPeriod") {
        attribute.set_value(new Tango::DevDouble(FShown.MeasuredPeriod), 1, 0, true);
    } else if (name == "ErrorCode") {
        attribute.set_value(new Tango::DevLong(FShown.ErrorCode), 1, 0, true);
    }
    // Before the first served view the identity and poll values are defaults, so they are marked
    // invalid.
    if (!FShown.Served)
        attribute.set_quality(Tango::ATTR_INVALID);
}

// ---- Showing the service's views

void TJt6400Device::Take(const TGeneratorView& view, const std::vector<TSettingKey>& touched)
{
    {
        std::lock_guard lock(FInboxMutex);
        FInbox.push_back({view, touched});
        // A device that cannot show them for long (its monitor held) keeps
        // the newest views: the oldest give way, their settings still told.
        constexpr std::size_t kKept = 64;
        // At most 64 views wait. Each view is whole, so dropping the oldest loses only the list of
        // settings it touched, and that list is appended to the next view. With 65 waiting, the
        // first's keys join the second's, and 64 remain.
        while (FInbox.size() > kKept) {
            std::vector<TSettingKey>& next = FInbox[1].Touched;
            next.insert(next.end(), FInbox.front().Touched.begin(), FInbox.front().Touched.end());
            FInbox.pop_front();
        }
    }
    // Notified outside the lock, so the woken pusher does not block on it at once.
    FInboxWake.notify_all();
}

void TJt6400Device::read_attr_hardware(std::vector<long>&)
{
    // Tango calls this before reading attributes. Pending views are shown, but attributes are not
    // added in the middle of a read.
    ShowInbox(false);
}

void TJt6400Device::ShowInbox(bool mayMake)
{
    std::deque<TMail> mail;
    {
        std::lock_guard lock(FInboxMutex);
        // Until the class is Ready, every view stays in the inbox.
        if (FInbox.empty() || !TJt6400Class::Ready())
            return;
        // A served view would make the attributes, which this caller may not do. All mail waits,
        // in order, for the pusher or a request's call.
        if (!mayMake && !FAttributesMade &&
            std::any_of(FInbox.begin(), FInbox.end(), [](const TMail& m) { return m.View.Served; }))
            return;
        // Swapped out under the lock and shown outside it, so Take is never held up by the
        // showing.
        mail.swap(FInbox);
    }
    for (const TMail& m : mail) {
        try {
            Show(m.View, m.Touched);
        } catch (const Tango::DevFailed&) {
        }
    }
}

void TJt6400Device::Wake()
{
    {
        // Taking and releasing the lock orders this notify after any pusher's check of its wait
        // condition. Without it, a pusher that checked Ready just before SetReady could sleep
        // through the wake.
        std::lock_guard lock(FInboxMutex);
    }
    FInboxWake.notify_all();
}

void TJt6400Device::Pushing()
{
    // Makes this std::thread known to omniORB, as Tango's calls from it need.
    omni_thread::ensure_self self;
    for (;;) {
        {
            std::unique_lock lock(FInboxMutex);
            // Wakes only to stop, or when there is mail that may be shown.
            FInboxWake.wait(lock, [this] { return FStopping || (!FInbox.empty() && TJt6400Class::Ready()); });
            if (FStopping)
                return;
        }
        // The view stays in the inbox until the monitor is held: a Tango
        // call holding it meanwhile shows the view itself.
        std::unique_ptr<Tango::AutoTangoMonitor> monitor;
        try {
            monitor = std::make_unique<Tango::AutoTangoMonitor>(this, true);
        } catch (const Tango::DevFailed&) {
            // The mail is still there, so the wait returns at once and the monitor is tried again.
            continue;  // not to be had in time: asked for again
        }
        // The monitor is held until the end of this pass, when the unique_ptr frees it.
        ShowInbox(true);
    }
}

void TJt6400Device::MakeAttributes(const TSettingsSnapshot& snapshot)
{
    // The list is kept: Show walks it to push each setting's events.
    FAttributes = SettingAttributes(snapshot);
    for (const TSettingAttribute& made : FAttributes) {
        const TSettingDescription& setting = *made.Setting;
        const long type = TypeOf(setting);
        auto* attribute = new TSettingAttr(made, type);
        Tango::UserDefaultAttrProp properties;
        properties.set_label(Std(SettingCaption(setting, made.Key.Channel)).c_str());
        // The description names the generator's set and query commands for this setting and
        // channel.
        properties.set_description(Std(QStringLiteral("Set with \"%1 VALUE\", read with \"%2\" on the generator.")
                                           .arg(SetHeaderOf(setting, made.Key.Channel), QueryOf(setting, made.Key.Channel)))
                                       .c_str());
        if (*setting.Unit)
            properties.set_unit(setting.Unit);
        // Shown with the digits the generator takes, as the panel shows
        // them (Tango's default would show a width of 2 us as 0.00).
        if (setting.Kind == TValueKind::vkReal)
            properties.set_format(Std(QStringLiteral("%.%1f").arg(setting.Decimals)).c_str());
        // Enums get their labels from the model and channel count; booleans get no limits; every
        // other type gets the range RangeOf gives for this generator.
        if (type == Tango::DEV_ENUM) {
            std::vector<std::string> labels;
            for (const QString& label : EnumLabels(snapshot, setting))
                labels.push_back(Std(label));
            properties.set_enum_labels(labels);
        } else if (type != Tango::DEV_BOOLEAN) {
            const TValueRange range = TGeneratorService::RangeOf(snapshot, setting);
            properties.set_min_value(LimitText(range.Minimum, type).c_str());
            properties.set_max_value(LimitText(range.Maximum, type).c_str());
        }
        attribute->set_default_properties(properties);
        add_attribute(attribute);
        set_change_event(Std(made.Name), true, false);
    }
    // From now on no view adds attributes again; the device keeps this set.
    FAttributesMade = true;
}

void TJt6400Device::Show(const TGeneratorView& view, const std::vector<TSettingKey>& touched)
{
    // An event that cannot be sent leaves the others alone.
    const auto push = [this](const std::string& name, auto* data, auto&&... rest) {
        try {
            push_change_event(name, data, rest...);
        } catch (const Tango::DevFailed&) {
        }
    };
    // Copied before the view is replaced, to tell what changed.
    const TGeneratorView before = FShown;
    FShown = view;
    FModelText = Std(view.Snapshot.DeviceIdentity.Model);
    FFirmwareText = Std(view.Snapshot.DeviceIdentity.FirmwareVersion);
    // Repointed after each assignment, because assigning a string may move its buffer.
    FModelPointer = FModelText.data();
    FFirmwarePointer = FFirmwareText.data();
    // The first served view makes the attributes, and every value on it is pushed, changed or not.
    const bool made = !FAttributesMade && view.Served;
    if (made)
        MakeAttributes(view.Snapshot);

    const Tango::DevState state = TangoState(view.State);
    // Compared before the state and status are set, so that an event goes out only on a change.
    const bool stateChanged = state != get_state();
    const bool statusChanged = Std(view.Status) != get_status();
    set_state(state);
    set_status(Std(view.Status));
    if (stateChanged) {
        Tango::DevState pushed = state;
        push("State", &pushed);
    }
    if (statusChanged) {
        Tango::DevString pushed = const_cast<char*>(device_status.c_str());
        push("Status", &pushed);
    }
    // Before a served view there are no setting attributes to push.
    if (!view.Served)
        return;

    // The settings: each one that changed, and each one a request touched.
    const bool fault = view.State == TDeviceState::dsFault;
    // When the device enters or leaves fault, every setting is pushed so its quality follows.
    const bool faultChanged = fault != (before.State == TDeviceState::dsFault);
    for (const TSettingAttribute& attribute : FAttributes) {
        const TSettingDescription& setting = *attribute.Setting;
        const double now = setting.Get(view.Snapshot, attribute.Key.Channel);
        const bool wasTouched = std::find(touched.begin(), touched.end(), attribute.Key) != touched.end();
        // A setting is skipped only when it is neither new, touched, nor changed in quality or
        // value; the comparison is exact.
        if (!made && !wasTouched && !faultChanged && now == setting.Get(before.Snapshot, attribute.Key.Channel))
            continue;
        const std::string name = Std(attribute.Name);
        const Tango::AttrQuality quality = fault ? Tango::ATTR_INVALID : Tango::ATTR_VALID;
        timeval when{};
        gettimeofday(&when, nullptr);
        switch (TypeOf(setting)) {
            case Tango::DEV_DOUBLE: {
                Tango::DevDouble v = now;
                push(name, &v, when, quality);
                break;
            }
            case Tango::DEV_LONG: {
                Tango::DevLong v = static_cast<Tango::DevLong>(std::llround(now));
                push(name, &v, when, quality);
                break;
            }
            case Tango::DEV_ULONG: {
                Tango::DevULong v = static_cast<Tango::DevULong>(std::llround(now));
                push(name, &v, when, quality);
                break;
            }
            case Tango::DEV_BOOLEAN: {
                Tango::DevBoolean v = now != 0;
                push(name, &v, when, quality);
                break;
            }
            default: {
                Tango::DevShort v = static_cast<Tango::DevShort>(std::llround(now));
                push(name, &v, when, quality);
                break;
            }
        }
    }
    // The read-only values of the status poll and the identity.
    if (made || view.ShotCount != before.ShotCount) {
        Tango::DevULong v = view.ShotCount;
        push("ShotCount", &v);
    }
    if (made || view.MeasuredPeriod != before.MeasuredPeriod) {
        Tango::DevDouble v = view.MeasuredPeriod;
        push("MeasuredPeriod", &v);
    }
    if (made || view.ErrorCode != before.ErrorCode) {
        Tango::DevLong v = view.ErrorCode;
        push("ErrorCode", &v);
    }
    // The identity comes with the read-back, so it is pushed only with the attributes it belongs
    // to.
    if (made) {
        Tango::DevLong serial = view.Snapshot.DeviceIdentity.SerialNumber;
        push("SerialNumber", &serial);
        push("Model", &FModelPointer);
        push("Firmware", &FFirmwarePointer);
    }
}

}  // namespace jttango

// Tango asks the program for its classes.
void Tango::DServer::class_factory()
{
    // Offers one class, named "JT6400".
    add_class(jttango::TJt6400Class::Init("JT6400"));
}
