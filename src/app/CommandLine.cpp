/*
 * Turns the program's arguments into a TCommandLineOptions, rebuilds from such options the
 * arguments a restarted instance is given, and supplies the help and version texts. Option names
 * are matched without regard to case, while values keep their case. The network addresses and
 * client networks are checked with the remote parsing functions as they are read. RestartArguments
 * writes each network option as a name followed by a separate value, a form ParseCommandLine reads
 * back into the same fields. Anything not recognised is kept as given in Unknown, and a bad value
 * leaves a message in Error.
 */
#include "app/CommandLine.h"

#include "remote/Address.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "jt6400/Version.h"

namespace jt {

namespace {
std::string Lower(std::string s)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 127, which a plain char
    // may hold as a negative value.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}
}  // namespace

TCommandLineOptions ParseCommandLine(const std::vector<std::string>& args)
{
    TCommandLineOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only the name is compared lowercased. Values are cut from the original argument a, so
        // "--REMOTE=Host:5025" still yields "Host:5025".
        const std::string l = Lower(a);
        // "--name value" or "--name=value".
        auto value = [&](const std::string& name, std::string& out) {
            // When the name stands alone, the value is the next argument, and i is advanced past
            // it so the loop does not read it as an option. With nothing after it the option
            // fails.
            if (l == name) {
                if (i + 1 >= args.size())
                    return false;
                out = args[++i];
                return true;
            }
            // Reached only after named has matched "name=", so this is the text after the "=",
            // possibly empty.
            out = a.substr(name.size() + 1);
            return true;
        };
        // The prefix test is on "name=", so "--remote" does not match "--remote-allow", which has
        // a dash, not "=", after the shared part.
        auto named = [&](const std::string& name) { return l == name || l.rfind(name + "=", 0) == 0; };
        if (named("--remote")) {
            // Each failing option overwrites Error, so only the last message survives.
            if (!value("--remote", o.Remote) || !remote::ParseListenAddress(QString::fromStdString(o.Remote)))
                o.Error = "--remote needs [ADDRESS:]PORT, e.g. --remote 5025 or --remote 0.0.0.0:5025";
        } else if (named("--web")) {
            if (!value("--web", o.Web) || !remote::ParseListenAddress(QString::fromStdString(o.Web)))
                o.Error = "--web needs [ADDRESS:]PORT, e.g. --web 8080 or --web 0.0.0.0:8080";
        } else if (named("--remote-allow")) {
            std::string network;
            if (!value("--remote-allow", network) || !remote::ParseNetwork(QString::fromStdString(network)))
                o.Error = "--remote-allow needs a client network, e.g. --remote-allow 192.168.1.0/24";
            else
                o.RemoteAllow.push_back(network);
        } else if (named("--remote-idle")) {
            std::string seconds;
            const bool given = value("--remote-idle", seconds);
            char* end = nullptr;
            // seconds.empty() is tested before *end, so end, still null when strtol was not
            // called, is never read. The upper limit is 86400 × 365 = 31536000 seconds, one year.
            // "600" gives 600, "10s" stops at 's' and fails, and "-5" fails the range.
            const long n = given && !seconds.empty() ? std::strtol(seconds.c_str(), &end, 10) : -1;
            if (!given || seconds.empty() || *end != '\0' || n < 0 || n > 86400 * 365)
                o.Error = "--remote-idle needs a number of seconds, e.g. --remote-idle 600 (0: never)";
            else
                o.RemoteIdle = static_cast<int>(n);
        } else if (l == "--remote-line-mode") {
            o.RemoteLineMode = true;
        } else if (l == "--help" || l == "-h")
            o.ShowHelp = true;
        else if (l == "--version")
            o.ShowVersion = true;
        else if (l == "-log" || l == "/log")
            o.Logging = true;
        else if (l == "--demo")
            o.Demo = true;
        else if (l == "--pick-port")
            o.PickPort = true;
        else
            o.Unknown.push_back(a);
    }
    return o;
}

std::vector<std::string> RestartArguments(const TCommandLineOptions& options)
{
    std::vector<std::string> args;
    // Demo, PickPort, help, version and any unknown arguments are not carried over. For example,
    // Logging set and Remote "5025" give {"-log", "--remote", "5025"}.
    if (options.Logging)
        args.push_back("-log");
    if (!options.Remote.empty()) {
        args.push_back("--remote");
        args.push_back(options.Remote);
    }
    if (!options.Web.empty()) {
        args.push_back("--web");
        args.push_back(options.Web);
    }
    for (const std::string& network : options.RemoteAllow) {
        args.push_back("--remote-allow");
        args.push_back(network);
    }
    if (options.RemoteLineMode)
        args.push_back("--remote-line-mode");
    // Only a value of zero or more is written. A negative RemoteIdle is left out, so the new
    // instance does not receive one.
    if (options.RemoteIdle >= 0) {
        args.push_back("--remote-idle");
        args.push_back(std::to_string(options.RemoteIdle));
    }
    return args;
}

std::string UsageText(const std::string& programName)
{
    return "Usage: " + programName +
           " [-log] [--demo] [--pick-port] [--remote [ADDR:]PORT] [--web [ADDR:]PORT] [--help] [--version]\n"
           "Control panel for 6400-series digital pulse and delay generators.\n"
           "\n"
           "  -log, /log     record all serial traffic in JT6400LogFile_<user>_<time>.txt\n"
           "  --demo         start in demonstration mode without a generator\n"
           "                 (the same as holding Left Shift while the panel starts)\n"
           "  --pick-port    choose the serial port by hand instead of searching\n"
           "                 (the same as holding Space while the panel starts)\n"
           "  --remote [ADDR:]PORT\n"
           "                 serve the generator on the network (SCPI over TCP, one\n"
           "                 line per command) at ADDR (default 127.0.0.1, this\n"
           "                 machine only) and PORT (5025 by convention). Another\n"
           "                 address, such as 0.0.0.0, gives everyone who reaches it\n"
           "                 control of the generator: limit it with --remote-allow\n"
           "  --web [ADDR:]PORT\n"
           "                 serve the generator's web page and HTTP API at ADDR\n"
           "                 (default 127.0.0.1) and PORT; the panel prints the\n"
           "                 page's address with this start's access token, which\n"
           "                 every change through the page needs\n"
           "  --remote-allow NET\n"
           "                 accept network clients and web pages from NET only\n"
           "                 (192.168.1.0/24, or one address); may be given more\n"
           "                 than once\n"
           "  --remote-line-mode\n"
           "                 every network line gets the generator's own reply, as\n"
           "                 on the serial line\n"
           "  --remote-idle SECONDS\n"
           "                 close a network client that sends nothing for SECONDS\n"
           "                 (default 600; 0: never)\n"
           "  --help         show this text and exit\n"
           "  --version      show the program version and exit\n"
           "\n"
           "Environment:\n"
           "  JT6400_PORT_DIR  folder whose COM<n> entries (links to serial devices) are\n"
           "                   the only ports the panel sees, numbered by their names\n";
}

std::string VersionText()
{
    return std::string("jt6400 ") + JT6400_VERSION;
}

}  // namespace jt
