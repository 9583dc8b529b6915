// jt6400-cli: the command line parsed, the command chosen, and what the
// commands share (messages, the lost generator, the read-back). Each
// command has a file of its own.
#include "cli/Cli.h"

#include "comm/CommandText.h"
#include "readback/SnapshotReader.h"
#include "serial/PortList.h"
#include "serial/PortLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace jtcli {

// Parse errors, help and version are answered before any port or lock is touched: a parse error
// gives ecUsage, and help and version give ecDone. Otherwise the chosen command's result becomes
// the exit code.
TExitCode RunCli(const QStringList& arguments, std::FILE* out, std::FILE* err)
{
    const TParsedCommandLine parsed = ParseCliArguments(arguments);
    if (!parsed.Error.isEmpty()) {
        std::fprintf(err, "jt6400-cli: %s\nTry 'jt6400-cli --help'.\n", parsed.Error.toLocal8Bit().constData());
        return TExitCode::ecUsage;
    }
    if (parsed.Options.Help) {
        std::fputs(HelpText().toLocal8Bit().constData(), out);
        return TExitCode::ecDone;
    }
    if (parsed.Options.Version) {
        std::fprintf(out, "jt6400-cli %s\n", FileVersionText().toLocal8Bit().constData());
        return TExitCode::ecDone;
    }
    // Ended by a signal, the program leaves no lock file behind.
    portlock::RemoveLockFilesOnEndSignals();
    return TCli(parsed.Options, out, err).Run();
}

TCli::TCli(TCliOptions options, std::FILE* out, std::FILE* err)
    : FOptions(std::move(options)),
      FOut(out),
      FErr(err),
      FDialogs(err),
      FPort(nullptr, &FDialogs),
      FComm(FPort, FDialogs)
{
}

void TCli::Out(const QString& text)
{
    // Each line is flushed at once, so a reader on a pipe sees it as soon as it is written.
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), FOut);
    std::fflush(FOut);
}

void TCli::Err(const QString& text)
{
    std::fprintf(FErr, "jt6400-cli: %s\n", text.toLocal8Bit().constData());
    std::fflush(FErr);
}

void TCli::OutJson(const QJsonObject& object)
{
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Indented).constData(), FOut);
    std::fflush(FOut);
}

QString TCli::PortName() const
{
    return ComPortName(FPort.Port());
}

TExitCode TCli::Run()
{
    // The log is checked first, so a log that cannot be written ends the run with ecUsage before
    // the generator is contacted.
    if (!FOptions.LogFile.isEmpty()) {
        // A log that cannot be written is known before anything is sent; an
        // existing log is kept and this run added after it.
        const QString shown = QDir::toNativeSeparators(FOptions.LogFile);
        QFile log(FOptions.LogFile);
        // A folder is reported as such, not through open's error text.
        if (QFileInfo(FOptions.LogFile).isDir()) {
            Err(QStringLiteral("Log file cannot be written to. %1: it is a folder.").arg(shown));
            return TExitCode::ecUsage;
        }
        if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) {
            Err(QStringLiteral("Log file cannot be written to. %1: %2.").arg(shown, log.errorString()));
            return TExitCode::ecUsage;
        }
        // Opened only as a test, then closed; the logging itself is opened by FComm.
        log.close();
        FComm.Log().SetFilePath(FOptions.LogFile);
        FComm.Log().SetAppend(true);
        // Turns logging on. If the log still is not open, the failure has been reported and the
        // run ends with ecUsage.
        FComm.ToggleLoggingState();  // a failure has been reported
        if (!FComm.Log().IsOpen())
            return TExitCode::ecUsage;
    }
    const QString& c = FOptions.Command;
    if (c == QLatin1String("list"))
        return List();
    if (c == QLatin1String("identify"))
        return Identify();
    if (c == QLatin1String("save"))
        return Save();
    if (c == QLatin1String("apply"))
        return Apply();
    if (c == QLatin1String("query"))
        return Query();
    if (c == QLatin1String("send"))
        return Send();
    if (c == QLatin1String("status"))
        return Status();
    if (c == QLatin1String("serve"))
        return Serve();
    // Every other command reaches RunStop, and only "run" passes true.
    return RunStop(c == QLatin1String("run"));
}

bool TCli::Lost() const
{
    // The generator counts as lost when the last exchange timed out or the port is not open.
    return FPort.TimedOut() || !FPort.Opened();
}

TExitCode TCli::ReportLost()
{
    // For example: the generator on COM3 did not answer "*IDN?" within 500 ms.
    Err(QStringLiteral("the generator on %1 did not answer \"%2\" within %3 ms.")
            .arg(PortName(), FComm.LastCommandText())
            .arg(FPort.ResponseTime()));
    return TExitCode::ecUnavailable;
}

bool TCli::IsErrorReply(const QString& reply)
{
    return ::IsErrorReply(reply);
}

bool TCli::ReadBack(TSettingsSnapshot& snapshot)
{
    // The reader starts from FState, so fields it does not read keep the program's values. It
    // stops as soon as the generator is lost.
    snapshot = FState;
    TSnapshotReader reader(FComm, [this] { return !Lost(); });
    if (reader.Read(snapshot))
        return true;
    // The snapshot may be partly filled when false is returned.
    ReportLost();
    return false;
}

QJsonObject TCli::IdentityJson() const
{
    const TDeviceIdentity& id = FState.DeviceIdentity;
    return QJsonObject{
        {QStringLiteral("port"), FPort.Port()},          {QStringLiteral("manufacturer"), id.Manufacturer},
        {QStringLiteral("maker"), ManufacturerName(id)}, {QStringLiteral("model"), id.Model},
        {QStringLiteral("serial"), id.SerialNumber},     {QStringLiteral("firmware"), id.FirmwareVersion},
        {QStringLiteral("fpga"), id.FpgaVersion}};
}

bool TCli::Sendable(const QString& command)
{
    // Checked before connecting, so a malformed command never opens the port.
    const TCommandTextCheck check = CheckCommandText(command);
    if (check.Ok())
        return true;
    Err(QStringLiteral("%1 refused: %2. Nothing was sent.").arg(FOptions.Command, check.Reason()));
    return false;
}

// In order: the text check gives ecUsage, a failed Connect gives its own code, a lost generator
// gives ecUnavailable, an error reply gives ecGenerator, and anything else gives ecDone.
TExitCode TCli::ExchangeOnce(const QString& command, const std::function<QString(const QString&)>& exchange)
{
    if (!Sendable(command))
        return TExitCode::ecUsage;
    if (const TExitCode code = Connect(); code != TExitCode::ecDone)
        return code;
    const QString reply = exchange(command);
    // Checked before printing, so a reply that timed out is never shown as the answer.
    if (Lost())
        return ReportLost();
    Out(reply);
    return IsErrorReply(reply) ? TExitCode::ecGenerator : TExitCode::ecDone;
}

}  // namespace jtcli
