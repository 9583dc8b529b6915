// The whole panel with its web page on: turned on in Tools > Remote Access,
// the page's link shown there; a browser (headless Chromium, driven by
// panel_page.py) sees an edit made in the window, and its own edits reach the
// generator once and show in the window, with the same controls greyed.
#include "app/RemoteAccess.h"
#include "remote/WebServer.h"
#include "settings/PanelFixture.h"
#include "widgets/PlusSpinEdit.h"
#include "window/RemoteAccessForm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSpinBox>
#include <QTcpServer>

namespace {

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The browser script's lines as they come.
struct TPageScript {
    QProcess Process;
    QStringList Said;
    void Start(const QString& url)
    {
        Process.setWorkingDirectory(QStringLiteral(JT6400_REMOTE_TESTS));
        Process.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(JT6400_REMOTE_TESTS "/panel_page.py"), url});
    }
    bool Said_(const QString& line)
    {
        while (Process.canReadLine())
            Said << QString::fromUtf8(Process.readLine()).trimmed();
        return Said.contains(line);
    }
    bool Finished() const { return Process.state() == QProcess::NotRunning; }
};

}  // namespace

TEST_F(Panel, TheWebPageFollowsTheWindowAndTheWindowFollowsThePage)
{
    Connect("6404+");
    const quint16 port = FreePort();
    form().RemoteAccessAction->trigger();
    TRemoteAccessForm& remote = program->Remote().Form();
    remote.WebAddressEdit->setText(QStringLiteral("127.0.0.1"));
    remote.WebPortEdit->setValue(port);
    remote.WebOnBox->click();
    remote::TWebServer* web = program->Remote().Web();
    ASSERT_TRUE(web && web->Listening()) << remote.WebStateLbl->text().toStdString();
    // The link with this start's token, and no warning on this computer.
    EXPECT_TRUE(remote.WebLinkLbl->text().contains(web->PageUrl())) << remote.WebLinkLbl->text().toStdString();
    EXPECT_TRUE(web->PageUrl().contains(QStringLiteral("token=") + QString::fromLatin1(web->Token())));
    EXPECT_FALSE(remote.WebWarningLbl->isVisible());

    TPageScript page;
    page.Start(web->PageUrl());
    ASSERT_TRUE(WaitUntil([&] { return page.Said_(QStringLiteral("ready")) || page.Finished(); }, 60000))
        << page.Process.readAllStandardError().toStdString();
    ASSERT_FALSE(page.Finished()) << page.Process.readAllStandardError().toStdString();

    // The window's edit reaches the page.
    form().ChannelControls.ChWidthAdj[3]->setValue(5e-6);
    Sent();
    ASSERT_TRUE(WaitUntil([&] { return page.Said_(QStringLiteral("seen")) || page.Finished(); }, 30000))
        << page.Process.readAllStandardError().toStdString();

    // The page's edits reach the generator once, and the window shows them
    // with the controls the mode greys.
    ASSERT_TRUE(WaitUntil([&] { return page.Finished(); }, 60000));
    EXPECT_EQ(page.Process.exitCode(), 0) << page.Process.readAllStandardError().toStdString();
    EXPECT_TRUE(page.Said_(QStringLiteral("greyed as the window")));
    ASSERT_TRUE(Settle());
    TPlusSpinEdit* width = form().ChannelControls.ChWidthAdj[1];
    QComboBox* mode = form().ChannelControls.ChModeSel[2];
    ASSERT_TRUE(WaitUntil([&] { return width->Value() == 4.5e-6 && mode->currentText() == QStringLiteral("Burst"); }))
        << width->Value() << " " << mode->currentText().toStdString();
    EXPECT_TRUE(form().ChannelControls.ChBurstCountGrp[2]->isEnabled());
    EXPECT_EQ(Received().count(QStringLiteral(":PULS1:WIDT 0.000004500")), 1);
    EXPECT_EQ(Received().count(QStringLiteral(":PULS2:CMOD BURS")), 1);
}
