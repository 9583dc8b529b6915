// jt6400-cli send: one set command, the generator's reply printed.
#include "cli/Cli.h"

namespace jtcli {

TExitCode TCli::Send()
{
    return ExchangeOnce(FOptions.Arguments.value(0).trimmed(), [this](const QString& text) { return FComm.SendCommand(text); });
}

}  // namespace jtcli
