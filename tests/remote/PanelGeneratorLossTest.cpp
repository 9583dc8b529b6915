// The panel with its server on from the command line, as a lab starts it:
// clients wait until the panel has read the generator back; when the panel
// loses the generator every client has the loss in its error queue at once,
// and while the panel's question is open no client line reaches a generator
// that comes back; Restart keeps the network switches. Without a generator
// (the demonstration mode) clients' commands for it are refused.
#include "app/Program.h"
#include "app/RemoteAccess.h"
#include "remote/ScpiServer.h"
#include "scheduling/StatusPoll.h"
#include "support/AppStart.h"
#include "support/AppTestSupport.h"
#include "support/LineWait.h"
#include "support/PtyTestSupport.h"
#include "support/ScriptedDialogs.h"
#include "support/SimTrace.h"
#include "support/SimulatedGenerator.h"
#include "window/RemoteAccessForm.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>

#include <string>

namespace {

const QString kLost = QStringLiteral("-240,\"Hardware error; the generator stopped answering\"");

// The question after a lost port stays open until the test answers it.
class THeldDialogs : public TScriptedDialogs {
public:
    TAnswer Held;

protected:
    void DoAskMessage(const QString& text, const QString& caption, TMsgButtons buttons, TMsgKind kind,
                      TAnswer answered) override
    {
        if (!text.startsWith(QStringLiteral("Port no longer available"))) {
            TScriptedDialogs::DoAskMessage(text, caption, buttons, kind, std::move(answered));
            return;
        }
        Shown << TShown{text, caption, buttons, kind};
        Held = std::move(answered);
    }
};

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString ReadLine(QTcpSocket& socket)
{
    if (!WaitUntil([&] { return socket.canReadLine(); }))
        return QStringLiteral("(no reply)");
    return QString::fromLatin1(socket.readLine()).chopped(1);
}

QString Query(QTcpSocket& socket, const QByteArray& line)
{
    socket.write(line + '\n');
    return ReadLine(socket);
}

bool Connected(QTcpSocket& socket, quint16 port)
{
    socket.connectToHost(QHostAddress::LocalHost, port);
    return WaitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState && socket.bytesToWrite() == 0; });
}

std::vector<std::string> RemoteSwitches(quint16 port)
{
    return {"--remote", "127.0.0.1:" + std::to_string(port), "--remote-allow", "127.0.0.1", "--remote-idle", "900"};
}

}  // namespace

TEST(PanelGeneratorLoss, ClientsWaitForTheReadBackLearnTheLossAndNeverReachTheReturningGenerator)
{
    TPortFolder folder;
    const auto generator = ServeGenerator(folder.Path(), 3, jt6400sim::Generator(jt6400sim::GeneratorOptions{}));
    const quint16 port = FreePort();
    THeldDialogs dialogs;
    TScriptedKeys keys;
    TRecordingProcess process;
    TProgram program(jt::ParseCommandLine(RemoteSwitches(port)), {dialogs, keys, process});
    TJT6400App& app = program.App();
    ASSERT_TRUE(StartUp(app));
    ASSERT_TRUE(program.Remote().StartFromCommandLine());

    // A script started along with the panel: it is taken only once the panel
    // has read the generator back, and its line reaches the generator after
    // the read-back.
    QTcpSocket script;
    ASSERT_TRUE(Connected(script, port));
    script.write("*IDN?\n");
    ASSERT_TRUE(WaitUntil([&] { return script.bytesToWrite() == 0; }));
    const qsizetype before = ReceivedLines(generator->trace()).size();
    EXPECT_TRUE(program.Remote().Server().Clients().isEmpty());
    app.LaunchTimerTimer();
    EXPECT_EQ(ReadLine(script), QStringLiteral("JT,6404+,1234,2.1.0-3.0.7"));
    const QStringList sent = ReceivedLines(generator->trace()).mid(before);
    EXPECT_GT(sent.size(), 20);
    EXPECT_EQ(sent.indexOf(QStringLiteral("*IDN?")), sent.size() - 1) << sent.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(WaitForLine(app.Line()));
    program.StatusPoll().Stop();

    // The port goes: the poll finds it, and a client that sent nothing has
    // the loss in its error queue while the question is open.
    QTcpSocket idle;
    ASSERT_TRUE(Connected(idle, port));
    ASSERT_TRUE(WaitUntil([&] { return program.Remote().Server().Clients().size() == 2; }));
    generator->vanish();
    program.StatusPoll().StatusTimerTimer();
    ASSERT_TRUE(WaitUntil([&] { return bool(dialogs.Held); }));
    EXPECT_EQ(Query(idle, "*STB?"), QStringLiteral("4"));
    EXPECT_EQ(Query(idle, "SYST:ERR?"), kLost);

    // The generator comes back with its echo on, as after power-up, while
    // the question is open: a client's line is answered -240 and never
    // reaches it.
    const auto returned = ServeGenerator(folder.Path(), 3, jt6400sim::Generator(jt6400sim::GeneratorOptions{}));
    EXPECT_EQ(Query(script, "*IDN?"), QString());
    EXPECT_EQ(Query(script, "SYST:ERR:ALL?"), kLost + QLatin1Char(',') + kLost);
    EXPECT_TRUE(ReceivedLines(returned->trace()).isEmpty()) << ReceivedLines(returned->trace()).join('|').toStdString();

    // Restart: the new panel serves the network as this one did.
    dialogs.Held(TMsgButton::mbYes);
    ASSERT_TRUE(WaitUntil([&] { return process.Calls.size() == 2; }));
    EXPECT_EQ(process.Calls.last(),
              QStringLiteral("start --remote 127.0.0.1:%1 --remote-allow 127.0.0.1 --remote-idle 900").arg(port));
}

TEST(PanelGeneratorLoss, WithoutAGeneratorClientsCommandsForItAreRefused)
{
    const quint16 port = FreePort();
    TScriptedDialogs dialogs;
    TScriptedKeys keys;
    keys.LeftShift = {true};
    TRecordingProcess process;
    TProgram program(jt::ParseCommandLine(RemoteSwitches(port)), {dialogs, keys, process});
    ASSERT_TRUE(StartUp(program.App()));
    ASSERT_TRUE(program.Remote().StartFromCommandLine());
    program.App().LaunchTimerTimer();

    QTcpSocket client;
    ASSERT_TRUE(Connected(client, port));
    // The server's own commands are answered; the generator's get -241.
    EXPECT_EQ(Query(client, "*IDN?;*OPC?;*TST?"), QStringLiteral(";1;1"));
    const QString missing = QStringLiteral(
        "-241,\"Hardware missing; the panel runs in demonstration mode, without a generator\"");
    EXPECT_EQ(Query(client, "SYST:ERR:ALL?"), missing + QLatin1Char(',') + missing);
    EXPECT_EQ(Query(client, ":PULS1:WIDT 1E-6;SYST:ERR?"), missing);
    EXPECT_TRUE(program.Remote().Form().StateLbl->text().contains(QStringLiteral("demonstration mode: no generator")))
        << program.Remote().Form().StateLbl->text().toStdString();
}
