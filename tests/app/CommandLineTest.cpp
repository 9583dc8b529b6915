/*
 * Tests of the command line: ParseCommandLine turns a list of argument strings into options
 * (Logging, Demo, PickPort, the remote-server fields, Unknown and an Error text), UsageText must
 * name every switch, and RestartArguments must rebuild a list that parses back to the same logging
 * and network options. Each failing expectation streams the argument it was checking, so the case
 * at fault can be told from the output.
 */
#include <gtest/gtest.h>

#include "app/CommandLine.h"

using jt::ParseCommandLine;

// Only the exact words "-log" and "/log" switch logging on, in any letter case. A doubled dash, a
// missing prefix, an extra letter or a shortened word leaves logging off.
TEST(CommandLine, LogSwitchTakesEitherPrefixInAnyCase)
{
    struct Case {
        const char* arg;
        bool logging;
    };
    const Case cases[] = {
        {"-log", true}, {"/log", true},   {"-LOG", true},   {"/Log", true},
        {"log", false}, {"--log", false}, {"-logs", false}, {"-lo", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseCommandLine({c.arg}).Logging, c.logging) << c.arg;
}

TEST(CommandLine, StartUpSwitchesAndUnknownArguments)
{
    // Arguments no switch claims are not an error. They are collected in Unknown in their given
    // order, so a value that follows an unknown switch, such as "offscreen" here, is kept with it.
    const auto o = ParseCommandLine({"--demo", "--pick-port", "-platform", "offscreen"});
    EXPECT_TRUE(o.Demo);
    EXPECT_TRUE(o.PickPort);
    EXPECT_FALSE(o.Logging);
    EXPECT_EQ(o.Unknown, (std::vector<std::string>{"-platform", "offscreen"}));
}

TEST(CommandLine, UsageListsEverySwitch)
{
    const std::string usage = jt::UsageText("jt6400");
    // Each text is searched as a substring, so "-log" is also found inside "/log" lines.
    // JT6400_PORT_DIR is an environment variable and not a switch, and it must still be named.
    for (const char* s : {"-log", "/log", "--demo", "--pick-port", "--help", "--version", "JT6400_PORT_DIR"})
        EXPECT_NE(usage.find(s), std::string::npos) << s;
}

TEST(CommandLine, RemoteServerSwitches)
{
    struct Case {
        std::vector<std::string> args;
        std::string remote;
        std::vector<std::string> allow;
        bool lineMode;
        bool error;
    };
    // The address can be a bare port, a host:port in the '=' form, or a bracketed IPv6 address,
    // and --remote-allow can repeat in either form, keeping its order. Errors are a missing value,
    // a host name such as "lab", port 70000, a /40 prefix, a non-numeric or negative idle time, or
    // a missing idle value. Even when a value is rejected it still shows in Remote.
    const Case cases[] = {
        {{"--remote", "5025"}, "5025", {}, false, false},
        {{"--remote=0.0.0.0:6000", "--remote-line-mode"}, "0.0.0.0:6000", {}, true, false},
        {{"--remote", "[::1]:5025", "--remote-allow", "192.168.1.0/24", "--remote-allow=10.0.0.7"},
         "[::1]:5025",
         {"192.168.1.0/24", "10.0.0.7"},
         false,
         false},
        {{"--remote"}, "", {}, false, true},
        {{"--remote", "lab:5025"}, "lab:5025", {}, false, true},
        {{"--remote", "70000"}, "70000", {}, false, true},
        {{"--remote-allow", "192.168.1.0/40"}, "", {}, false, true},
        {{"--remote-allow"}, "", {}, false, true},
        {{"--remote-idle", "soon"}, "", {}, false, true},
        {{"--remote-idle=-1"}, "", {}, false, true},
        {{"--remote-idle"}, "", {}, false, true},
    };
    for (const Case& c : cases) {
        const auto o = ParseCommandLine(c.args);
        EXPECT_EQ(o.Remote, c.remote) << c.args[0];
        EXPECT_EQ(o.RemoteAllow, c.allow) << c.args[0];
        EXPECT_EQ(o.RemoteLineMode, c.lineMode) << c.args[0];
        EXPECT_EQ(!o.Error.empty(), c.error) << c.args[0];
        // Every token, including rejected ones and their values, is consumed by a switch, so
        // Unknown stays empty in all cases.
        EXPECT_TRUE(o.Unknown.empty()) << c.args[0];
    }
    const std::string usage = jt::UsageText("jt6400");
    for (const char* s : {"--remote", "--remote-allow", "--remote-line-mode", "--remote-idle", "127.0.0.1"})
        EXPECT_NE(usage.find(s), std::string::npos) << s;
}

// A restarted panel gets this one's logging and network switches, and
// nothing that would skip its search for the generator.
TEST(CommandLine, RestartArgumentsCarryTheLogAndNetworkSwitches)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> restart;
    };
    // "/LOG" comes back as "-log", and --demo and --pick-port are dropped. The output order is
    // fixed: -log first, then the address, then each allowed range and the line mode, with every
    // '=' form split into switch and value. An idle time of 0 is carried as written, while no
    // --remote-idle carries none.
    const Case cases[] = {
        {{}, {}},
        {{"/LOG", "--demo", "--pick-port"}, {"-log"}},
        {{"--remote=0.0.0.0:6000", "--remote-allow", "192.168.1.0/24", "--remote-allow=10.0.0.7", "-log",
          "--remote-line-mode"},
         {"-log", "--remote", "0.0.0.0:6000", "--remote-allow", "192.168.1.0/24", "--remote-allow", "10.0.0.7",
          "--remote-line-mode"}},
        {{"--remote", "5025", "--remote-idle=0"}, {"--remote", "5025", "--remote-idle", "0"}},
        {{"--remote", "5025", "--remote-idle", "900"}, {"--remote", "5025", "--remote-idle", "900"}},
    };
    for (const Case& c : cases) {
        const auto o = ParseCommandLine(c.args);
        const std::vector<std::string> restart = jt::RestartArguments(o);
        EXPECT_EQ(restart, c.restart);
        // Read back, they ask for the same.
        const auto again = ParseCommandLine(restart);
        EXPECT_EQ(again.Logging, o.Logging);
        EXPECT_EQ(again.Remote, o.Remote);
        EXPECT_EQ(again.RemoteAllow, o.RemoteAllow);
        EXPECT_EQ(again.RemoteLineMode, o.RemoteLineMode);
        EXPECT_EQ(again.RemoteIdle, o.RemoteIdle);
    }
}
