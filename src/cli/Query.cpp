// jt6400-cli query: one query, its answer printed.
#include "cli/Cli.h"

namespace jtcli {

TExitCode TCli::Query()
{
    QString command = FOptions.Arguments.value(0).trimmed();
    if (command.endsWith(QLatin1Char('?')))
        command.chop(1);
    return ExchangeOnce(command, [this](const QString& text) { return FComm.QueryDevice(text); });
}

}  // namespace jtcli
