/*
 * Lets the user switch two network services on and off: SCPI commands over TCP, and a web page
 * with its HTTP API. The form only asks. Ticking a box emits TurnOn or TurnWebOn with the address
 * and port typed in, or TurnOff or TurnWebOff when unticked. The owner reports the outcome through
 * ShowListening, ShowOff, ShowWebListening or ShowWebOff, which set the box, the state text, the
 * warning and whether the address and port can be edited. SetClients, AddCommand and
 * DisconnectClient connect the client and command lists to the server.
 */
#include "window/RemoteAccessForm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TRemoteAccessForm::TRemoteAccessForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("RemoteAccessForm"));
    setWindowTitle(QStringLiteral("Remote Access"));

    auto* layout = new QVBoxLayout(this);
    OnBox = new QCheckBox(QStringLiteral("Serve the generator on the network (SCPI over TCP)"), this);
    OnBox->setObjectName(QStringLiteral("RemoteOn"));
    layout->addWidget(OnBox);

    auto* form = new QFormLayout;
    // Defaults only; SetAddress and SetWebAddress replace them.
    AddressEdit = new QLineEdit(QStringLiteral("127.0.0.1"), this);
    AddressEdit->setObjectName(QStringLiteral("RemoteAddress"));
    AddressEdit->setToolTip(QStringLiteral("127.0.0.1: this computer only. 0.0.0.0: every network of this computer."));
    form->addRow(QStringLiteral("Address:"), AddressEdit);
    PortEdit = new QSpinBox(this);
    PortEdit->setObjectName(QStringLiteral("RemotePort"));
    PortEdit->setRange(1, 65535);
    PortEdit->setValue(5025);
    form->addRow(QStringLiteral("Port:"), PortEdit);
    StateLbl = new QLabel(this);
    StateLbl->setObjectName(QStringLiteral("RemoteState"));
    StateLbl->setWordWrap(true);
    form->addRow(QStringLiteral("State:"), StateLbl);
    layout->addLayout(form);

    WarningLbl = new QLabel(
        QStringLiteral("Everyone who reaches this address can control the generator. Limit the clients with "
                       "--remote-allow."),
        this);
    WarningLbl->setObjectName(QStringLiteral("RemoteWarning"));
    WarningLbl->setWordWrap(true);
    WarningLbl->setStyleSheet(QStringLiteral("color: #a00000"));
    layout->addWidget(WarningLbl);

    layout->addWidget(new QLabel(QStringLiteral("Connected clients:"), this));
    ClientList = new QListWidget(this);
    ClientList->setObjectName(QStringLiteral("RemoteClients"));
    ClientList->setMaximumHeight(110);
    layout->addWidget(ClientList);
    auto* clientButtons = new QHBoxLayout;
    clientButtons->addStretch();
    DisconnectBtn = new QPushButton(QStringLiteral("Disconnect"), this);
    DisconnectBtn->setObjectName(QStringLiteral("RemoteDisconnect"));
    DisconnectBtn->setToolTip(QStringLiteral("Close the connection of the selected client"));
    // Stays off until a client is selected.
    DisconnectBtn->setEnabled(false);
    clientButtons->addWidget(DisconnectBtn);
    layout->addLayout(clientButtons);
    layout->addWidget(new QLabel(QStringLiteral("Last commands:"), this));
    CommandList = new QListWidget(this);
    CommandList->setObjectName(QStringLiteral("RemoteCommands"));
    layout->addWidget(CommandList);

    auto* web = new QGroupBox(QStringLiteral("Web page"), this);
    web->setObjectName(QStringLiteral("WebGroup"));
    auto* webLayout = new QVBoxLayout(web);
    WebOnBox = new QCheckBox(QStringLiteral("Serve the web page and its HTTP API"), web);
    WebOnBox->setObjectName(QStringLiteral("WebOn"));
    webLayout->addWidget(WebOnBox);
    auto* webForm = new QFormLayout;
    WebAddressEdit = new QLineEdit(QStringLiteral("127.0.0.1"), web);
    WebAddressEdit->setObjectName(QStringLiteral("WebAddress"));
    WebAddressEdit->setToolTip(QStringLiteral("127.0.0.1: this computer only. 0.0.0.0: every network of this computer."));
    webForm->addRow(QStringLiteral("Address:"), WebAddressEdit);
    WebPortEdit = new QSpinBox(web);
    WebPortEdit->setObjectName(QStringLiteral("WebPort"));
    WebPortEdit->setRange(1, 65535);
    WebPortEdit->setValue(8080);
    webForm->addRow(QStringLiteral("Port:"), WebPortEdit);
    WebStateLbl = new QLabel(web);
    WebStateLbl->setObjectName(QStringLiteral("WebState"));
    WebStateLbl->setWordWrap(true);
    webForm->addRow(QStringLiteral("State:"), WebStateLbl);
    WebLinkLbl = new QLabel(web);
    WebLinkLbl->setObjectName(QStringLiteral("WebLink"));
    WebLinkLbl->setWordWrap(true);
    // The label does not open the link itself; a click emits linkActivated, which is handled by
    // OpenWebPage.
    WebLinkLbl->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard |
                                        Qt::TextSelectableByMouse);
    WebLinkLbl->setToolTip(QStringLiteral("Opens the page in the desktop's browser. Changes need the token in it."));
    webForm->addRow(QStringLiteral("Page:"), WebLinkLbl);
    webLayout->addLayout(webForm);
    WebWarningLbl = new QLabel(QStringLiteral("Anyone on that network can watch the generator on this page; "
                                              "changes need the access token of the link."),
                               web);
    WebWarningLbl->setObjectName(QStringLiteral("WebWarning"));
    WebWarningLbl->setWordWrap(true);
    WebWarningLbl->setStyleSheet(QStringLiteral("color: #a00000"));
    webLayout->addWidget(WebWarningLbl);
    layout->addWidget(web);
    resize(460, 600);

    connect(WebOnBox, &QCheckBox::toggled, this, &TRemoteAccessForm::WebToggled);
    connect(WebLinkLbl, &QLabel::linkActivated, this, &TRemoteAccessForm::OpenWebPage);
    // Editing the web address while it is editable hides the web warning, which only
    // ShowWebListening turns on. A SetWebAddress call while the page is off triggers this too.
    connect(WebAddressEdit, &QLineEdit::textChanged, this, [this] {
        if (WebAddressEdit->isEnabled())
            WebWarningLbl->setVisible(false);
    });

    connect(OnBox, &QCheckBox::toggled, this, &TRemoteAccessForm::Toggled);
    connect(ClientList, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* item) { DisconnectBtn->setEnabled(item != nullptr); });
    connect(DisconnectBtn, &QPushButton::clicked, this, [this] {
        if (const QListWidgetItem* item = ClientList->currentItem())
            emit DisconnectClient(item->data(Qt::UserRole).toString());
    });
    connect(AddressEdit, &QLineEdit::textChanged, this, &TRemoteAccessForm::ShowWarning);
    // Starts with both services shown as off, their fields editable, and the SCPI warning matched
    // to the default address.
    ShowOff();
    ShowWebOff();
}

void TRemoteAccessForm::WebToggled(bool on)
{
    // Ignores toggles made by the Show methods; only a user's click asks for a change.
    if (FShowing)
        return;
    if (on)
        emit TurnWebOn(WebAddressEdit->text().trimmed(), WebPortEdit->value());
    else
        emit TurnWebOff();
}

void TRemoteAccessForm::ShowWebListening(const QString& endpoint, const QString& url, bool beyondLoopback)
{
    // setChecked emits toggled when the state changes. FShowing makes WebToggled ignore it, so
    // showing a state never requests it again.
    FShowing = true;
    WebOnBox->setChecked(true);
    FShowing = false;
    WebAddressEdit->setEnabled(false);
    WebPortEdit->setEnabled(false);
    WebStateLbl->setText(QStringLiteral("Listening on %1").arg(endpoint));
    // Both the target and the text are escaped, because the label reads this markup as rich text.
    WebLinkLbl->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), url.toHtmlEscaped()));
    // Shown only when the owner reports the page is reachable beyond loopback.
    WebWarningLbl->setVisible(beyondLoopback);
}

void TRemoteAccessForm::ShowWebOff(const QString& reason)
{
    FShowing = true;
    WebOnBox->setChecked(false);
    FShowing = false;
    WebAddressEdit->setEnabled(true);
    WebPortEdit->setEnabled(true);
    WebStateLbl->setText(reason.isEmpty() ? QStringLiteral("Off") : QStringLiteral("Off: %1").arg(reason));
    WebLinkLbl->clear();
    WebWarningLbl->setVisible(false);
}

void TRemoteAccessForm::SetWebAddress(const QString& address, int port)
{
    WebAddressEdit->setText(address);
    WebPortEdit->setValue(port);
}

void TRemoteAccessForm::Toggled(bool on)
{
    if (FShowing)
        return;
    if (on)
        emit TurnOn(AddressEdit->text().trimmed(), PortEdit->value());
    else
        emit TurnOff();
}

void TRemoteAccessForm::ShowWarning()
{
    // The loopback addresses reach this computer only.
    const QString address = AddressEdit->text().trimmed();
    const bool loopback = address.startsWith(QLatin1String("127.")) || address == QLatin1String("::1") ||
                          address == QLatin1String("[::1]");
    WarningLbl->setVisible(!loopback);
}

void TRemoteAccessForm::ShowListening(const QString& endpoint, const QString& note)
{
    FShowing = true;
    OnBox->setChecked(true);
    FShowing = false;
    AddressEdit->setEnabled(false);
    PortEdit->setEnabled(false);
    // A note goes on a second line, in parentheses, under the endpoint.
    StateLbl->setText(note.isEmpty() ? QStringLiteral("Listening on %1").arg(endpoint)
                                     : QStringLiteral("Listening on %1\n(%2)").arg(endpoint, note));
    ShowWarning();
}

void TRemoteAccessForm::ShowOff(const QString& reason)
{
    FShowing = true;
    OnBox->setChecked(false);
    FShowing = false;
    AddressEdit->setEnabled(true);
    PortEdit->setEnabled(true);
    StateLbl->setText(reason.isEmpty() ? QStringLiteral("Off") : QStringLiteral("Off: %1").arg(reason));
    // With the server off no client is listed; the command list is kept.
    ClientList->clear();
    ShowWarning();
}

void TRemoteAccessForm::SetAddress(const QString& address, int port)
{
    AddressEdit->setText(address);
    PortEdit->setValue(port);
}

void TRemoteAccessForm::SetClients(const QStringList& clients, const QString& lockHolder)
{
    // The selection is remembered by client id, because clear() deletes every item.
    const QListWidgetItem* selected = ClientList->currentItem();
    const QString current = selected ? selected->data(Qt::UserRole).toString() : QString();
    ClientList->clear();
    for (const QString& client : clients) {
        auto* item = new QListWidgetItem(
            client == lockHolder ? QStringLiteral("%1 (holds the lock)").arg(client) : client, ClientList);
        item->setData(Qt::UserRole, client);
        if (client == current)
            ClientList->setCurrentItem(item);
    }
    // If the selected client is gone, nothing is current, so Disconnect turns off.
    DisconnectBtn->setEnabled(ClientList->currentItem() != nullptr);
}

void TRemoteAccessForm::AddCommand(const QString& client, const QString& line, const QString& answer)
{
    CommandList->addItem(QStringLiteral("[%1] %2  ->  %3").arg(client, line, answer));
    // takeItem gives up the item, so it is deleted here. The oldest lines go first until
    // kCommandsShown remain.
    while (CommandList->count() > kCommandsShown)
        delete CommandList->takeItem(0);
    CommandList->scrollToBottom();
}
