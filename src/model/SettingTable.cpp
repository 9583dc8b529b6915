/*
 * Holds the table that describes every generator setting (its command headers, value kind, range,
 * caption and the snapshot field it reads and writes) and the functions that turn a row into
 * command text or find the row behind a command line. Each row carries two accessor functions,
 * instantiated from one member pointer, that move a value between the snapshot and a plain double,
 * so callers can treat every setting as a number. The value kind decides how that number becomes
 * text: keyword kinds index one of the keyword lists, where a row's position is the stored value.
 * Compile-time checks keep the rows in identifier order, so Setting can index them directly.
 * SettingOfCommand reverses the header building, accepting long node forms and a channel prefix.
 */
#include "model/SettingTable.h"

#include <QHash>
#include <QRegularExpression>

#include <array>
#include <type_traits>

#include "model/Capabilities.h"
#include "model/SettingsSnapshot.h"

namespace {

// ---- Keyword lists

// Captions shared by two lists are written once.
constexpr char kSingleShot[] = "Single Shot";
constexpr char kBurst[] = "Burst";
constexpr char kDutyCycle[] = "Duty Cycle";
constexpr char kDisabled[] = "Disabled";
constexpr char kGated[] = "Gated";
constexpr char kNormal[] = "Normal";

// Each keyword row holds the word sent to and read back from the generator, the caption shown, and
// whether it exists only with Plus features. A setting's value is the row's position, so the order
// here is the order of the values.
constexpr TKeyword kSystemModes[] = {
    {"NORM", "Continuous", false},
    {"SING", kSingleShot, false},
    {"BURS", kBurst, false},
    {"DCYC", kDutyCycle, false},
};
constexpr TKeyword kChannelModes[] = {
    {"NORM", kNormal, false},
    {"SING", kSingleShot, false},
    {"BURS", kBurst, false},
    {"DCYC", kDutyCycle, false},
};
constexpr TKeyword kExtModes[] = {
    {"DIS", kDisabled, false},
    {"TRIG", "Triggered", false},
    {"GAT", kGated, false},
    {"REARM", "ReArm", true},
};
constexpr TKeyword kTriggerEdges[] = {
    {"FALL", "Falling", false},
    {"RIS", "Rising", false},
};
constexpr TKeyword kGatePolarities[] = {
    {"LOW", "Low", false},
    {"HIGH", "High", false},
};
constexpr TKeyword kChannelPolarities[] = {
    {"INV", "Inverted", false},
    {"NORM", kNormal, false},
};
constexpr TKeyword kChannelGateModes[] = {
    {"DIS", kDisabled, false},  {"LOW", "Active Low", false},   {"HIGH", "Active High", false},
    {"LOWWR", "ActiveLoWR", true}, {"HIGHWR", "ActiveHiWR", true},
};
constexpr TKeyword kShotCountSources[] = {
    {"T0", "T0", false}, {"CHA", "ChA", false}, {"CHB", "ChB", false}, {"CHC", "ChC", false}, {"CHD", "ChD", false},
};
// Sent and read back as the item's position.
constexpr TKeyword kMuxGates[] = {
    {"0", kDisabled, false},
    {"1", kGated, false},
    {"2", "Inhibit", false},
    {"3", "Invert", false},
};

// ---- Snapshot fields as numbers

template <typename T>
double ToNumber(T value)
{
    // Enum fields go through IndexOf, and every other field converts straight to double, so each
    // setting's Get hands its caller a plain number.
    if constexpr (std::is_enum_v<T>)
        return IndexOf(value);
    else
        return static_cast<double>(value);
}

template <typename T>
T FromNumber(double value)
{
    // This is the reverse of ToNumber: an enum is rebuilt by ModeAt from the rounded position, a
    // double passes through unchanged, a 32-bit unsigned count goes through RoundUnsignedCount,
    // and any other integer is rounded by RoundCount and then cast.
    if constexpr (std::is_enum_v<T>)
        return ModeAt<T>(RoundCount(value));
    else if constexpr (std::is_same_v<T, double>)
        return value;
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return RoundUnsignedCount(value);
    else
        return static_cast<T>(RoundCount(value));
}

bool IsChannel(int n)
{
    // Guards every index into ChannelSettings: ChannelGet reads 0 and ChannelPut does nothing for
    // a number outside 1..kMaxChannel.
    return n >= 1 && n <= kMaxChannel;
}

// The channel argument is ignored; it exists so that system and channel accessors share one
// signature and fit the same Get and Put pointers of a row.
template <auto Field>
double SystemGet(const TSettingsSnapshot& s, int)
{
    return ToNumber(s.SystemSettings.*Field);
}

template <auto Field>
void SystemPut(TSettingsSnapshot& s, int, double value)
{
    auto& field = s.SystemSettings.*Field;
    field = FromNumber<std::remove_reference_t<decltype(field)>>(value);
}

template <auto Field>
double ChannelGet(const TSettingsSnapshot& s, int n)
{
    return IsChannel(n) ? ToNumber(s.ChannelSettings[n].*Field) : 0;
}

template <auto Field>
void ChannelPut(TSettingsSnapshot& s, int n, double value)
{
    if (!IsChannel(n))
        return;
    auto& field = s.ChannelSettings[n].*Field;
    field = FromNumber<std::remove_reference_t<decltype(field)>>(value);
}

// ---- Ranges

// The limits are named constants, passed by reference: not every compiler
// takes a double itself as a template argument.
constexpr double kNoneMinimum = 0;
template <const double& Min, const double& Max>
TValueRange Fixed(const TVariantValues&)
{
    return {Min, Max};
}
TValueRange FlagRange(const TVariantValues&)
{
    return {0, 1};
}
TValueRange PeriodRange(const TVariantValues& v)
{
    return {v.PeriodMinimum, v.PeriodMaximum};
}
TValueRange WidthRange(const TVariantValues& v)
{
    // The variant's own width minimum applies only when the variant marks it as changed; otherwise
    // the fixed kWidthMinimum is used.
    return {v.WidthMinimumChanged ? v.WidthMinimum : kWidthMinimum, v.WidthMaximum};
}
TValueRange DelayRange(const TVariantValues& v)
{
    return {v.DelayMinimum, v.DelayMaximum};
}
template <TKeywordTable Table>
TValueRange ListRange(const TVariantValues& v)
{
    // Counts the rows visible on this variant, so the range is 0 to that count minus one. Example:
    // the five channel gate modes give 0..2 without Plus features and 0..4 with them. An empty
    // table yields {0, -1}, which no value satisfies.
    int last = -1;
    for (const TKeyword& k : KeywordRows(Table))
        if (v.PlusFeatures || !k.PlusOnly)
            ++last;
    return {0, double(last)};
}
TValueRange ChannelNameRange(const TVariantValues&)
{
    // The range starts at 0, which is below the first channel number IsChannel accepts; the range
    // alone does not exclude loops, which CheckEdit's sync-source rule handles.
    return {0, kMaxChannel};
}
TValueRange MaskRange(const TVariantValues&)
{
    // One bit per channel: with eight channels, the mask range is 0..255.
    return {0, (1 << kMaxChannel) - 1};
}

// ---- Rows

using S = TSettingScope;
using K = TValueKind;
using G = TReadGroup;
using T = TKeywordTable;
using C = TSettingSection;
// A row names the snapshot field it reads and writes once; the two functions
// follow from it.
#define SYS(field) .Get = &SystemGet<&TSystemSettings::field>, .Put = &SystemPut<&TSystemSettings::field>
// Each macro expands to two designated initialisers, Get and Put, both instantiated for the same
// member, so a row names its field once. Designated initialisers must follow the declaration order
// of TSettingDescription, which is why SYS and CH sit between the kind details and Range in every
// row.
#define CH(field) .Get = &ChannelGet<&TChannelSettings::field>, .Put = &ChannelPut<&TChannelSettings::field>

// Every row, in the order of TSettingId; each names only what its kind
// needs (a keyword list, decimals, flag texts).
// clang-format off: a row is a few lines, not one line a field.
constexpr TSettingDescription kRows[] = {
    // Plus features.
    {.Id = TSettingId::siPeriodCounterEnabled, .Name = "periodCounterEnabled", .Section = C::scPeriodCounter, .Scope = S::ssSystem, .SetHeader = ":PULS0:EXTP:STAT",
     .QueryHeader = ":PULS0:EXTP:STAT", .Kind = K::vkFlag, .Read = G::rgPlus, .OnText = "ON", .OffText = "OFF",
     SYS(PeriodCounterEnabled), .Range = FlagRange, .Caption = "Period Counter"},
    {.Id = TSettingId::siPeriodAutoUpdate, .Name = "periodAutoUpdate", .Section = C::scPeriodCounter, .Scope = S::ssSystem, .SetHeader = ":PULS0:EXTP:AUT",
     .QueryHeader = ":PULS0:EXTP:AUT", .Kind = K::vkFlag, .Read = G::rgPlus, .OnText = "ON", .OffText = "OFF",
     SYS(PeriodAutoUpdate), .Range = FlagRange, .Caption = "Period Counter Auto Update"},
    {.Id = TSettingId::siPeriodsToAverage, .Name = "periodsToAverage", .Section = C::scPeriodCounter, .Scope = S::ssSystem, .SetHeader = ":PULS0:EXTP:NCOU",
     .QueryHeader = ":PULS0:EXTP:NCOU", .Kind = K::vkCount, .Read = G::rgPlus, SYS(PeriodsToAverage),
     .Range = Fixed<kPeriodsToAverageMinimum, kPeriodsToAverageMaximum>, .Caption = "Periods to Average"},
    {.Id = TSettingId::siShotCountEnabled, .Name = "shotCountEnabled", .Section = C::scShotCounter, .Scope = S::ssSystem, .SetHeader = ":PULS0:COUN:STAT",
     .QueryHeader = ":PULS0:COUN:STAT", .Kind = K::vkFlag, .Read = G::rgPlus, SYS(ShotCountEnabled),
     .Range = FlagRange, .Caption = "Shot Counter"},
    {.Id = TSettingId::siShotCountSource, .Name = "shotCountSource", .Section = C::scShotCounter, .Scope = S::ssSystem, .SetHeader = ":PULS0:COUN:SOUR",
     .QueryHeader = ":PULS0:COUN:SOUR", .Kind = K::vkKeyword, .Read = G::rgPlus, .Keywords = T::ktShotCountSource,
     SYS(ShotCountSource), .Range = ListRange<T::ktShotCountSource>, .Caption = "Shot Counter Source"},
    {.Id = TSettingId::siSyncUpdateAuto, .Name = "syncUpdateAuto", .Section = C::scSyncUpdate, .Scope = S::ssSystem, .SetHeader = ":SYST:UPD:AUTO",
     .QueryHeader = ":SYST:UPD:AUTO", .Kind = K::vkFlag, .Read = G::rgPlus, SYS(SyncUpdateAuto), .Range = FlagRange, .Caption = "Sync Update"},
    {.Id = TSettingId::siCycleCount, .Name = "cycleCount", .Section = C::scPlus, .Scope = S::ssSystem, .SetHeader = ":PULS0:CCO", .QueryHeader = ":PULS0:CCO",
     .Kind = K::vkCount, .Read = G::rgPlus, SYS(CycleCount), .Range = Fixed<kNoneMinimum, kCycleCountMaximum>, .Caption = "Duty Cycle Counts"},
    // System timer T0 and the external input.
    {.Id = TSettingId::siPeriod, .Name = "period", .Section = C::scSystem, .Scope = S::ssSystem, .SetHeader = ":PULS0:PER", .QueryHeader = ":PULS0:PER",
     .Kind = K::vkReal, .Read = G::rgSystem, .Decimals = 9, SYS(Period), .Range = PeriodRange, .Caption = "Period", .Unit = "s"},
    {.Id = TSettingId::siSystemBurstCount, .Name = "systemBurstCount", .Section = C::scSystem, .Scope = S::ssSystem, .SetHeader = ":PULS0:BCO", .QueryHeader = ":PULS0:BCO",
     .Kind = K::vkUnsignedCount, .Read = G::rgSystem, SYS(BurstCount),
     .Range = Fixed<kSystemCountMinimum, kSystemCountMaximum>, .Caption = "Burst Count"},
    {.Id = TSettingId::siSystemMode, .Name = "systemMode", .Section = C::scSystem, .Scope = S::ssSystem, .SetHeader = ":PULS0:MOD", .QueryHeader = ":PULS0:MOD",
     .Kind = K::vkKeyword, .Read = G::rgSystem, .Keywords = T::ktSystemMode, SYS(SystemMode),
     .Range = ListRange<T::ktSystemMode>, .Caption = "Pulse Mode"},
    {.Id = TSettingId::siSystemDutyOnCount, .Name = "systemDutyOnCount", .Section = C::scSystemDutyCycle, .Scope = S::ssSystem, .SetHeader = ":PULS0:PCO",
     .QueryHeader = ":PULS0:PCO", .Kind = K::vkUnsignedCount, .Read = G::rgSystem, SYS(DutyOnCount),
     .Range = Fixed<kSystemCountMinimum, kSystemCountMaximum>, .Caption = "Duty Cycle On Counts"},
    {.Id = TSettingId::siSystemDutyOffCount, .Name = "systemDutyOffCount", .Section = C::scSystemDutyCycle, .Scope = S::ssSystem, .SetHeader = ":PULS0:OCO",
     .QueryHeader = ":PULS0:OCO", .Kind = K::vkUnsignedCount, .Read = G::rgSystem, SYS(DutyOffCount),
     .Range = Fixed<kSystemCountMinimum, kSystemCountMaximum>, .Caption = "Duty Cycle Off Counts"},
    {.Id = TSettingId::siExtMode, .Name = "extMode", .Section = C::scExternal, .Scope = S::ssSystem, .SetHeader = ":PULS0:EXT:MOD", .QueryHeader = ":PULS0:EXT:MODE",
     .Kind = K::vkKeyword, .Read = G::rgSystem, .Keywords = T::ktExtMode, SYS(ExtMode),
     .Range = ListRange<T::ktExtMode>, .Caption = "External Mode"},
    {.Id = TSettingId::siTriggerLevel, .Name = "triggerLevel", .Section = C::scExternal, .Scope = S::ssSystem, .SetHeader = ":PULS0:EXT:LEV",
     .QueryHeader = ":PULS0:EXT:LEV", .Kind = K::vkReal, .Read = G::rgSystem, .Decimals = 2, SYS(TriggerLevel),
     .Range = Fixed<kTriggerLevelMinimum, kTriggerLevelMaximum>, .Caption = "Threshold", .Unit = "V"},
    {.Id = TSettingId::siTriggerEdge, .Name = "triggerEdge", .Section = C::scExternal, .Scope = S::ssSystem, .SetHeader = ":PULS0:EXT:EDG",
     .QueryHeader = ":PULS0:EXT:EDG", .Kind = K::vkKeyword, .Read = G::rgSystem, .Keywords = T::ktTriggerEdge,
     SYS(TriggerEdge), .Range = ListRange<T::ktTriggerEdge>, .Caption = "Trigger Edge"},
    {.Id = TSettingId::siGatePolarity, .Name = "gatePolarity", .Section = C::scExternal, .Scope = S::ssSystem, .SetHeader = ":PULS0:EXT:POL",
     .QueryHeader = ":PULS0:EXT:POL", .Kind = K::vkKeyword, .Read = G::rgSystem, .Keywords = T::ktGatePolarity,
     SYS(GatePolarity), .Range = ListRange<T::ktGatePolarity>, .Caption = "Gate Polarity"},
    {.Id = TSettingId::siAutoStart, .Name = "autoStart", .Section = C::scSystem, .Scope = S::ssSystem, .SetHeader = ":SYST:AUT", .QueryHeader = ":SYST:AUT",
     .Kind = K::vkFlag, .Read = G::rgSystem, SYS(AutoStart), .Range = FlagRange, .Caption = "Auto Start"},
    // Every channel.
    {.Id = TSettingId::siEnabled, .Name = "enabled", .Section = C::scChannel, .Scope = S::ssChannel, .SetHeader = ":STAT", .QueryHeader = ":STAT",
     .Kind = K::vkFlag, .Read = G::rgChannel, CH(Enabled), .Range = FlagRange, .Caption = "Enabled"},
    {.Id = TSettingId::siDelay, .Name = "delay", .Section = C::scChannel, .Scope = S::ssChannel, .SetHeader = ":DEL", .QueryHeader = ":DEL", .Kind = K::vkReal,
     .Read = G::rgChannel, .Decimals = 12, CH(Delay), .Range = DelayRange, .Caption = "Delay", .Unit = "s"},
    {.Id = TSettingId::siWidth, .Name = "width", .Section = C::scChannel, .Scope = S::ssChannel, .SetHeader = ":WIDT", .QueryHeader = ":WIDT", .Kind = K::vkReal,
     .Read = G::rgChannel, .Decimals = 9, CH(Width), .Range = WidthRange, .Caption = "Width", .Unit = "s"},
    {.Id = TSettingId::siChannelMode, .Name = "mode", .Section = C::scChannel, .Scope = S::ssChannel, .SetHeader = ":CMOD", .QueryHeader = ":CMOD",
     .Kind = K::vkKeyword, .Read = G::rgChannel, .Keywords = T::ktChannelMode, CH(Mode),
     .Range = ListRange<T::ktChannelMode>, .Caption = "Mode"},
    {.Id = TSettingId::siBurstCount, .Name = "burstCount", .Section = C::scChannel, .Scope = S::ssChannel, .SetHeader = ":BCO", .QueryHeader = ":BCO",
     .Kind = K::vkUnsignedCount, .Read = G::rgChannel, CH(BurstCount),
     .Range = Fixed<kChannelCountMinimum, kChannelCountMaximum>, .Caption = "Burst Count"},
    {.Id = TSettingId::siDutyOnCount, .Name = "dutyOnCount", .Section = C::scChannel, .Scope = S::ssChannel, .SetHeader = ":PCO", .QueryHeader = ":PCO",
     .Kind = K::vkCount, .Read = G::rgChannel, CH(DutyOnCount),
     .Range = Fixed<kChannelCountMinimum, kChannelCountMaximum>, .Caption = "Duty Cycle On"},
    {.Id = TSettingId::siDutyOffCount, .Name = "dutyOffCount", .Section = C::scChannel, .Scope = S::ssChannel, .SetHeader = ":OCO", .QueryHeader = ":OCO",
     .Kind = K::vkCount, .Read = G::rgChannel, CH(DutyOffCount),
     .Range = Fixed<kChannelCountMinimum, kChannelCountMaximum>, .Caption = "Duty Cycle Off"},
    {.Id = TSettingId::siSyncSource, .Name = "syncSource", .Section = C::scChannel, .Scope = S::ssChannel, .SetHeader = ":SYNC", .QueryHeader = ":SYNC",
     .Kind = K::vkChannel, .Read = G::rgChannel, CH(SyncSource), .Range = ChannelNameRange, .Caption = "Sync Source"},
    {.Id = TSettingId::siPolarity, .Name = "polarity", .Section = C::scChannel, .Scope = S::ssChannel, .SetHeader = ":POL", .QueryHeader = ":POL",
     .Kind = K::vkKeyword, .Read = G::rgChannel, .Keywords = T::ktChannelPolarity, CH(Polarity),
     .Range = ListRange<T::ktChannelPolarity>, .Caption = "Polarity"},
    {.Id = TSettingId::siWaitCount, .Name = "waitCount", .Section = C::scChannel, .Scope = S::ssChannel, .SetHeader = ":WCO", .QueryHeader = ":WCO",
     .Kind = K::vkCount, .Read = G::rgChannel, CH(WaitCount), .Range = Fixed<kNoneMinimum, kWaitCountMaximum>, .Caption = "Wait Count"},
    {.Id = TSettingId::siGateMode, .Name = "gateMode", .Section = C::scChannel, .Scope = S::ssChannel, .SetHeader = ":CGAT", .QueryHeader = ":CGAT",
     .Kind = K::vkKeyword, .Read = G::rgChannel, .Keywords = T::ktChannelGateMode, CH(GateMode),
     .Range = ListRange<T::ktChannelGateMode>, .Caption = "Gate Mode"},
    // Output stage of a standard channel.
    {.Id = TSettingId::siAmplitude, .Name = "amplitude", .Section = C::scOutputStage, .Scope = S::ssChannel, .SetHeader = ":OUTP:AMPL", .QueryHeader = ":OUTP:AMPL",
     .Kind = K::vkReal, .Read = G::rgOutputStage, .Decimals = 2, CH(Amplitude),
     .Range = Fixed<kAmplitudeMinimum, kAmplitudeMaximum>, .Caption = "Amplitude", .Unit = "V"},
    {.Id = TSettingId::siMuxMask, .Name = "muxMask", .Section = C::scOutputStage, .Scope = S::ssChannel, .SetHeader = ":MUX", .QueryHeader = ":MUX", .Kind = K::vkMask,
     .Read = G::rgOutputStage, CH(MuxMask), .Range = MaskRange, .Caption = "Multiplexer"},
    {.Id = TSettingId::siMuxGate, .Name = "muxGate", .Section = C::scOutputStage, .Scope = S::ssChannel, .SetHeader = ":MUXG", .QueryHeader = ":MUXG",
     .Kind = K::vkNumber, .Read = G::rgMuxGate, .Keywords = T::ktMuxGate, CH(MuxGate),
     .Range = ListRange<T::ktMuxGate>, .Caption = "Mux Gate"},
};
// clang-format on

#undef SYS
#undef CH

constexpr bool IsList(TValueKind kind)
{
    // Keyword and number kinds are the kinds that take a keyword table. The number kind, used by
    // the mux gate, sends the row's position, because its words are digits.
    return kind == TValueKind::vkKeyword || kind == TValueKind::vkNumber;
}

// Checked when the program is compiled: row N describes setting N, every
// setting has a row, and each row has what its kind needs and nothing it
// does not.
constexpr bool RowsInIdOrder()
{
    // Each row's Id must equal its index, and the row count must equal siMuxGate plus one; Setting
    // relies on both to index kRows directly.
    for (std::size_t i = 0; i < std::size(kRows); ++i)
        if (static_cast<std::size_t>(kRows[i].Id) != i)
            return false;
    return std::size(kRows) == static_cast<std::size_t>(TSettingId::siMuxGate) + 1;
}
static_assert(RowsInIdOrder(), "the rows are not in the order of TSettingId, one for each");

constexpr bool RowsComplete()
{
    for (const TSettingDescription& row : kRows) {
        // Every pointer a row needs must be set and its caption must be non-empty. A keyword table
        // must be present exactly for list kinds, and Decimals must be positive exactly for real
        // values.
        if (!row.Name || !row.SetHeader || !row.QueryHeader || !row.Get || !row.Put || !row.Range || !row.Caption ||
            !*row.Caption)
            return false;
        if (IsList(row.Kind) != (row.Keywords != TKeywordTable::ktNone))
            return false;
        if ((row.Kind == TValueKind::vkReal) != (row.Decimals > 0))
            return false;
    }
    return true;
}
// The undefined-behaviour checks of the sanitized build make a comparison of
// function pointers no constant expression; the ordinary build checks it.
#ifndef JT6400_SANITIZED
static_assert(RowsComplete(), "a row lacks its name, headers, field, range, caption, or what its kind needs");
#endif

// Long forms of the header nodes, upper case, with their short forms.
const QHash<QString, QString>& LongForms()
{
    // Built once, on first use. SettingOfCommand replaces each upper-cased node found here with
    // its short form and keeps any other node as it is.
    static const QHash<QString, QString> forms{
        {"SYSTEM", "SYST"},   {"PERIOD", "PER"},  {"MODE", "MOD"},        {"BCOUNT", "BCO"},   {"PCOUNT", "PCO"},
        {"OCOUNT", "OCO"},    {"CCOUNT", "CCO"},  {"WCOUNT", "WCO"},      {"NCOUNT", "NCOU"},  {"EXTERNAL", "EXT"},
        {"LEVEL", "LEV"},     {"EDGE", "EDG"},    {"POLARITY", "POL"},    {"STATE", "STAT"},   {"COUNTER", "COUN"},
        {"SOURCE", "SOUR"},   {"UPDATE", "UPD"},  {"WIDTH", "WIDT"},      {"DELAY", "DEL"},    {"CMODE", "CMOD"},
        {"OUTPUT", "OUTP"},   {"AMPLITUDE", "AMPL"}, {"CGATE", "CGAT"},
    };
    return forms;
}

}  // namespace

std::span<const TSettingDescription> SettingTable()
{
    return kRows;
}

// The static_assert on RowsInIdOrder guarantees that row N describes identifier N.
const TSettingDescription& Setting(TSettingId id)
{
    // The rows are in the order of the identifiers.
    return kRows[static_cast<std::size_t>(id)];
}

const TSettingDescription* SettingNamed(const QString& name)
{
    // Linear search on the exact, case-sensitive Name; nullptr when no row has that name.
    for (const TSettingDescription& s : kRows)
        if (name == QLatin1String(s.Name))
            return &s;
    return nullptr;
}

QString SectionTitle(TSettingSection section, int channel)
{
    // The channel sections take their title from the channel's name, and that title is empty for a
    // number outside 1..kMaxChannel. The return after the switch covers values outside the enum.
    switch (section) {
        case TSettingSection::scPlus:
            return QStringLiteral("Plus Options");
        case TSettingSection::scShotCounter:
            return QStringLiteral("Shot Counter");
        case TSettingSection::scPeriodCounter:
            return QStringLiteral("Period Counter");
        case TSettingSection::scSyncUpdate:
            return QStringLiteral("Sync Update");
        case TSettingSection::scSystem:
            return QStringLiteral("T0");
        case TSettingSection::scSystemDutyCycle:
            return QStringLiteral("T0 ") + QLatin1String(kDutyCycle);
        case TSettingSection::scExternal:
            return QStringLiteral("External Trigger/Gate");
        case TSettingSection::scChannel:
        case TSettingSection::scOutputStage:
            return IsChannel(channel) ? GetChSyncName(channel) : QString();
    }
    return QString();
}

QString CaptionWithUnit(const TSettingDescription& setting)
{
    // Times carry their unit in the value; volts are named in the caption.
    const QString caption = QString::fromLatin1(setting.Caption);
    // Only a volt unit adds text to the caption; a setting with any other unit, or with none,
    // keeps its caption unchanged.
    return QLatin1String(setting.Unit) == QLatin1String("V") ? caption + QStringLiteral(" (V)") : caption;
}

QString AccessibleCaption(const TSettingDescription& setting, int channel)
{
    QString caption = CaptionWithUnit(setting);
    // Channel settings are prefixed with the channel's name and the two T0 sections with "T0";
    // Plus, external and other system captions stay bare.
    if (setting.IsChannelSetting())
        caption = GetChSyncName(channel) + QLatin1Char(' ') + caption;
    else if (setting.Section == TSettingSection::scSystem || setting.Section == TSettingSection::scSystemDutyCycle)
        caption = SectionTitle(TSettingSection::scSystem) + QLatin1Char(' ') + caption;
    return caption;
}

QString SetHeaderOf(const TSettingDescription& setting, int channel)
{
    const QString header = QString::fromLatin1(setting.SetHeader);
    // Channel settings get the ":PULS<n>" prefix, so channel 3's width becomes ":PULS3:WIDT"; the
    // headers of system settings already carry their full path.
    return setting.IsChannelSetting() ? QStringLiteral(":PULS") + QString::number(channel) + header : header;
}

QString QueryHeaderOf(const TSettingDescription& setting, int channel)
{
    const QString header = QString::fromLatin1(setting.QueryHeader);
    return setting.IsChannelSetting() ? QStringLiteral(":PULS") + QString::number(channel) + header : header;
}

QString QueryOf(const TSettingDescription& setting, int channel)
{
    return QueryHeaderOf(setting, channel) + QLatin1Char('?');
}

QString ValueText(const TSettingDescription& setting, double value)
{
    // Flags take OnText for any nonzero value. Keyword and number kinds give an empty string for a
    // position outside the list. Masks are written as a decimal integer, and sync sources as the
    // channel's command name.
    switch (setting.Kind) {
        case TValueKind::vkReal:
            return FixedText(value, setting.Decimals);
        case TValueKind::vkCount:
            return CountText(value);
        case TValueKind::vkUnsignedCount:
            return UnsignedCountText(value);
        case TValueKind::vkFlag:
            return QString::fromLatin1(value != 0 ? setting.OnText : setting.OffText);
        case TValueKind::vkKeyword:
        case TValueKind::vkNumber:
            return KeywordOf(setting.Keywords, RoundCount(value));
        case TValueKind::vkMask:
            return QString::number(RoundCount(value));
        case TValueKind::vkChannel:
            return GetChCmdName(RoundCount(value));
    }
    return QString();
}

QString SetCommandOf(const TSettingDescription& setting, int channel, double value)
{
    return SetHeaderOf(setting, channel) + QLatin1Char(' ') + ValueText(setting, value);
}

QString SettingCaption(const TSettingDescription& setting, int channel)
{
    const QString caption = QString::fromLatin1(setting.Caption);
    return setting.IsChannelSetting() ? GetChSyncName(channel) + QLatin1Char(' ') + caption : caption;
}

const TSettingDescription* SettingOfCommand(const QString& commandLine, int& channel)
{
    // Reset first, so callers see 0 for a system setting and for a line that matches nothing.
    channel = 0;
    const QString line = commandLine.trimmed();
    const QString header = line.section(QRegularExpression(QStringLiteral("\\s")), 0, 0).toUpper();
    // Only the first whitespace-separated field, upper-cased, is examined. Queries and common
    // commands starting with '*' never name a setting to be set.
    if (header.isEmpty() || header.endsWith(QLatin1Char('?')) || header.startsWith(QLatin1Char('*')))
        return nullptr;
    QStringList nodes = (header.startsWith(QLatin1Char(':')) ? header.mid(1) : header).split(QLatin1Char(':'));

    // ":PULS<n>" or ":PULSE<n>" names the timer; anything else is a system node.
    static const QRegularExpression pulse(QStringLiteral("^PULS(?:E)?(\\d{1,3})$"));
    int number = -1;
    const QRegularExpressionMatch m = pulse.match(nodes.first());
    if (m.hasMatch()) {
        // Up to three digits are accepted here; a number above kMaxChannel then fails IsChannel
        // and matches no channel row.
        number = m.captured(1).toInt();
        nodes.removeFirst();
    }
    for (QString& node : nodes)
        node = LongForms().value(node, node);
    const QString rest = QLatin1Char(':') + nodes.join(QLatin1Char(':'));
    // System headers in the table carry ":PULS0", so a line that named PULS0 is compared in that
    // form, while a line without a pulse node is compared as written. Example:
    // ":PULSE0:EXTERNAL:MODE" becomes ":PULS0:EXT:MOD", which is the extMode set header.
    const QString shortForm = number < 0 ? rest : QStringLiteral(":PULS0") + rest;

    for (const TSettingDescription& s : kRows) {
        const QString set = QString::fromLatin1(s.SetHeader);
        const QString query = QString::fromLatin1(s.QueryHeader);
        if (s.IsChannelSetting()) {
            // Channel rows compare the part after the pulse node. Example: ":pulse2:width 1e-6"
            // gives number 2 and rest ":WIDT", which matches the width row for channel 2. The
            // channel is checked only against kMaxChannel, not against the model's channel count.
            if (IsChannel(number) && (rest == set || rest == query)) {
                channel = number;
                return &s;
            }
        } else if (number <= 0 && (shortForm == set || shortForm == query)) {
            return &s;
        }
    }
    return nullptr;
}

// ---- Keyword lists

std::span<const TKeyword> KeywordRows(TKeywordTable table)
{
    switch (table) {
        case TKeywordTable::ktSystemMode:
            return kSystemModes;
        case TKeywordTable::ktChannelMode:
            return kChannelModes;
        case TKeywordTable::ktExtMode:
            return kExtModes;
        case TKeywordTable::ktTriggerEdge:
            return kTriggerEdges;
        case TKeywordTable::ktGatePolarity:
            return kGatePolarities;
        case TKeywordTable::ktChannelPolarity:
            return kChannelPolarities;
        case TKeywordTable::ktChannelGateMode:
            return kChannelGateModes;
        case TKeywordTable::ktShotCountSource:
            return kShotCountSources;
        case TKeywordTable::ktMuxGate:
            return kMuxGates;
        case TKeywordTable::ktNone:
            break;
    }
    // ktNone, and any value outside the enum, gives an empty span.
    return {};
}

const QStringList& Keywords(TKeywordTable table)
{
    // Built once, with one list per table up to ktNone, whose list stays empty. Plus-only words
    // are included, so a word's index always equals its stored position whatever the variant.
    static const auto lists = [] {
        std::array<QStringList, static_cast<std::size_t>(TKeywordTable::ktNone) + 1> words;
        for (std::size_t t = 0; t < words.size(); ++t)
            for (const TKeyword& k : KeywordRows(static_cast<TKeywordTable>(t)))
                words[t] << QString::fromLatin1(k.Word);
        return words;
    }();
    return lists[static_cast<std::size_t>(table)];
}

QString KeywordOf(TKeywordTable table, int index)
{
    const QStringList& words = Keywords(table);
    // A position outside the list gives an empty string rather than failing.
    return index >= 0 && index < words.size() ? words[index] : QString();
}

int KeywordIndex(TKeywordTable table, const QString& answer)
{
    // The match is exact and case-sensitive; the result is -1 when the answer is not in the list.
    return static_cast<int>(Keywords(table).indexOf(answer));
}

bool ApplyKeyword(TKeywordTable table, const QString& answer, std::int32_t& field)
{
    // On an unknown answer the field keeps its previous value and false is returned.
    const int index = KeywordIndex(table, answer);
    if (index < 0)
        return false;
    field = index;
    return true;
}

QStringList Captions(TKeywordTable table, bool plusFeatures)
{
    QStringList captions;
    // Plus-only rows are dropped without Plus features. Because those rows stand at the end of
    // each list, the remaining captions keep the same positions as the keywords.
    for (const TKeyword& k : KeywordRows(table))
        if (plusFeatures || !k.PlusOnly)
            captions << QString::fromLatin1(k.Caption);
    return captions;
}

QString CaptionOf(TKeywordTable table, int index)
{
    // Unlike Captions, this looks up every row, Plus-only ones included, and gives an empty string
    // for a position outside the list.
    const std::span<const TKeyword> rows = KeywordRows(table);
    return index >= 0 && index < int(rows.size()) ? QString::fromLatin1(rows[std::size_t(index)].Caption) : QString();
}
