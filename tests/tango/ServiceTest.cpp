// The device server's window-free parts: the Port property, and the
// attributes and lists a generator's snapshot gives.
#include "tango/GeneratorService.h"

#include "model/SettingsSnapshot.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace jttango;

TEST(TangoPortProperty, NumbersNamesAndDevices)
{
    // The ports are the links of a port folder: COM5 is a device there.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString device = folder.filePath(QStringLiteral("ttyDevice"));
    QFile(device).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(device, folder.filePath(QStringLiteral("COM5"))));
    qputenv("JT6400_PORT_DIR", folder.path().toLocal8Bit());
    const struct {
        QString Text;
        int Port;
    } cases[] = {
        {"", 0},          {"  ", 0},     {"3", 3},        {"COM3", 3},  {"com12", 12},  {" 7 ", 7},
        {"0", -1},        {"-2", -1},    {"COMX", -1},    {device, 5},  {folder.filePath("COM5"), 5},
        {folder.filePath("nothing"), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortOfProperty(c.Text), c.Port) << qPrintable(c.Text);
    qunsetenv("JT6400_PORT_DIR");
}

TEST(TangoAttributes, TheModelsChannelsAndOutputStagesOnly)
{
    TSettingsSnapshot snapshot;
    TDeviceIdentity id;
    id.Model = QStringLiteral("6402+");
    snapshot.SetGenerator(id);
    snapshot.ChannelCount = 4;
    snapshot.MuxGateSupported = false;
    QStringList names;
    for (const TSettingAttribute& a : SettingAttributes(snapshot))
        names << a.Name;
    for (const char* present : {"PeriodsToAverage", "ShotCounterSource", "Period", "PulseMode", "ChA_Width",
                                "ChB_Amplitude", "ChB_Multiplexer", "ChD_Width", "ChD_SyncSource"})
        EXPECT_TRUE(names.contains(QLatin1String(present))) << present;
    // Channels C and D are virtual: no output stage; no mux gate where the
    // generator does not know its query; no channel beyond the fourth.
    for (const char* absent : {"ChC_Amplitude", "ChD_Multiplexer", "ChA_MuxGate", "ChE_Width"})
        EXPECT_FALSE(names.contains(QLatin1String(absent))) << absent;
    EXPECT_EQ(names.removeDuplicates(), 0);

    const TSettingDescription& sync = Setting(TSettingId::siSyncSource);
    EXPECT_EQ(EnumLabels(snapshot, sync), QStringList({"T0", "Ch A", "Ch B", "Ch C", "Ch D"}));
    EXPECT_EQ(TGeneratorService::RangeOf(snapshot, sync).Maximum, 4);
    EXPECT_EQ(TGeneratorService::RangeOf(snapshot, Setting(TSettingId::siMuxMask)).Maximum, 15);
    // Without the Plus features the lists leave their items out.
    id.Model = QStringLiteral("6404");
    snapshot.SetGenerator(id);
    EXPECT_EQ(EnumLabels(snapshot, Setting(TSettingId::siExtMode)), QStringList({"Disabled", "Triggered", "Gated"}));
}
