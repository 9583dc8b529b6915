/*
 * Turns a client's bytes into SCPI lines and each line into actions for the server: a reply to
 * write, a command to carry to the generator, or nothing. TLineFramer cuts the byte stream into
 * lines and marks faulty ones. Handle splits a line on ";" and Continue runs the commands the
 * session answers itself, stopping at the first one that has to go to the generator. The server
 * then feeds that command's answer to Answered or Unanswered, and Finish resumes Continue with the
 * rest of the line. Replies collect in FReplies until the line ends, next to the session's error
 * queue, event status, enable registers and lock; in line mode a whole line goes to the generator
 * as it is.
 */
#include "remote/ScpiSession.h"

#include "model/Capabilities.h"
#include "model/DeviceIdentity.h"

#include <QRegularExpression>

#include <cmath>

namespace remote {

namespace {

// Printable ASCII only; a tab is not printable here, so Finish lets tabs through separately.
bool Printable(char c)
{
    return c >= 0x20 && c <= 0x7e;
}

bool Blank(char c)
{
    return c == ' ' || c == '\t';
}

// Strips spaces and tabs at both ends only and returns a view of the same bytes, e.g. " *CLS\t"
// gives "*CLS"; an all-blank text gives an empty view.
QByteArrayView Trimmed(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && Blank(text[begin]))
        ++begin;
    while (end > begin && Blank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// The header is everything up to the first blank, e.g. "*ESE 32" gives "*ESE"; a command without a
// blank is all header.
QByteArrayView Header(QByteArrayView line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (Blank(line[i]))
            return line.first(i);
    }
    return line;
}

// The commands the server answers itself.
enum class TOwnCommand {
    None,
    ErrorQuery,
    ErrorAll,
    ErrorCount,
    Version,
    Clear,
    EventEnable,
    EventEnableQuery,
    EventStatusQuery,
    ServiceEnable,
    ServiceEnableQuery,
    StatusByteQuery,
    Complete,
    CompleteQuery,
    Wait,
    SelfTestQuery,
    OptionsQuery,
    Reset,
    LockRequest,
    LockRelease,
};

// Matching ignores case because the header is uppercased first. A "*" header must equal one of the
// listed names exactly, so "*IDN?" gives None and goes to the generator. Other headers lose one
// leading ":" and are tried against SYSTem patterns in short or long form, e.g.
// ":syst:error:next?" becomes ErrorQuery.
TOwnCommand OwnCommand(QByteArrayView header)
{
    QByteArray h = header.toByteArray().toUpper();
    if (h.startsWith('*')) {
        static const std::pair<const char*, TOwnCommand> common[] = {
            {"*CLS", TOwnCommand::Clear},
            {"*ESE", TOwnCommand::EventEnable},
            {"*ESE?", TOwnCommand::EventEnableQuery},
            {"*ESR?", TOwnCommand::EventStatusQuery},
            {"*SRE", TOwnCommand::ServiceEnable},
            {"*SRE?", TOwnCommand::ServiceEnableQuery},
            {"*STB?", TOwnCommand::StatusByteQuery},
            {"*OPC", TOwnCommand::Complete},
            {"*OPC?", TOwnCommand::CompleteQuery},
            {"*WAI", TOwnCommand::Wait},
            {"*TST?", TOwnCommand::SelfTestQuery},
            {"*OPT?", TOwnCommand::OptionsQuery},
            {"*RST", TOwnCommand::Reset},
        };
        for (const auto& [name, command] : common) {
            if (h == name)
                return command;
        }
        return TOwnCommand::None;
    }
    if (h.startsWith(':'))
        h.remove(0, 1);
    // The patterns are anchored at both ends, so at most one can match; they are compiled once.
    static const std::pair<QRegularExpression, TOwnCommand> system[] = {
        {QRegularExpression(QStringLiteral("^SYST(EM)?:ERR(OR)?(:NEXT)?\\?$")), TOwnCommand::ErrorQuery},
        {QRegularExpression(QStringLiteral("^SYST(EM)?:ERR(OR)?:ALL\\?$")), TOwnCommand::ErrorAll},
        {QRegularExpression(QStringLiteral("^SYST(EM)?:ERR(OR)?:COUN(T)?\\?$")), TOwnCommand::ErrorCount},
        {QRegularExpression(QStringLiteral("^SYST(EM)?:VERS(ION)?\\?$")), TOwnCommand::Version},
        {QRegularExpression(QStringLiteral("^SYST(EM)?:LOCK:REQ(UEST)?\\?$")), TOwnCommand::LockRequest},
        {QRegularExpression(QStringLiteral("^SYST(EM)?:LOCK:REL(EASE)?$")), TOwnCommand::LockRelease},
    };
    const QString text = QString::fromLatin1(h);
    for (const auto& [pattern, command] : system) {
        if (pattern.match(text).hasMatch())
            return command;
    }
    return TOwnCommand::None;
}

// Only *ESE and *SRE take a value; any other own command given one fails with "Parameter not
// allowed".
bool TakesParameter(TOwnCommand command)
{
    return command == TOwnCommand::EventEnable || command == TOwnCommand::ServiceEnable;
}

// Decimal numeric data as SCPI writes it: "12", "-1.5", ".5", "2E-6".
bool IsNumber(QByteArrayView text)
{
    // Accepts "12.", ".5" and "2E-6"; rejects ".", "1E", "0x10" and an empty text.
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    return number.match(QString::fromLatin1(text)).hasMatch();
}

// Sets the event status bit of an error's class by its code range, e.g. a code of -222 sets the
// execution error bit; codes above -100 or at -500 and below set none.
unsigned EventBit(int code)
{
    if (code <= -100 && code > -200)
        return sbCommandError;
    if (code <= -200 && code > -300)
        return sbExecutionError;
    if (code <= -300 && code > -400)
        return sbDeviceError;
    if (code <= -400 && code > -500)
        return sbQueryError;
    return 0;
}

bool CommandError(int code)
{
    return code <= -100 && code > -200;
}

}  // namespace

// Quotes inside the text are doubled so the text stays one quoted string, e.g. code -100 with text
// a"b gives -100,"a""b".
QByteArray TScpiError::Format() const
{
    QByteArray text = Text.toLatin1();
    text.replace('"', "\"\"");
    return QByteArray::number(Code) + ",\"" + text + '"';
}

// A full queue keeps its oldest errors: the newest slot is overwritten with the overflow error,
// again on each later push.
void TErrorQueue::Push(TScpiError error)
{
    if (static_cast<int>(FErrors.size()) >= kErrorQueueLength) {
        FErrors.back() = {ecQueueOverflow, QStringLiteral("Queue overflow")};
        return;
    }
    FErrors.push_back(std::move(error));
}

// An empty queue answers with the "No error" entry rather than nothing.
TScpiError TErrorQueue::Pop()
{
    if (FErrors.empty())
        return {ecNoError, QStringLiteral("No error")};
    TScpiError oldest = std::move(FErrors.front());
    FErrors.pop_front();
    return oldest;
}

// Bytes may arrive in any chunking: a line that spans several calls grows in FPartial, and every
// LF ends a line, even an empty one.
void TLineFramer::Append(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const qsizetype lf = bytes.indexOf('\n');
        const QByteArrayView piece = lf < 0 ? bytes : bytes.first(lf);
        if (!FOverlong) {
            // A CR right before the LF belongs to the terminator, so the
            // limit allows one byte more until the line's end is seen.
            if (FPartial.size() + piece.size() > kMaxLineLength + 1) {
                // From here until the LF every byte of this line is dropped and the buffer's
                // memory is released, so an endless line cannot grow the buffer.
                FOverlong = true;
                FPartial.clear();
                FPartial.squeeze();
            } else {
                FPartial.append(piece);
            }
        }
        if (lf < 0)
            return;
        Finish();
        // Goes on with the bytes after the LF, which may hold further lines.
        bytes = bytes.sliced(lf + 1);
    }
}

// The CR is removed before the exact limit is checked: with a limit of N, N+1 bytes ending in CR
// pass, N+1 bytes without one are TooLong. A bad byte outranks emptiness, and tabs inside the line
// are allowed.
void TLineFramer::Finish()
{
    TFramedLine line;
    if (FPartial.endsWith('\r'))
        FPartial.chop(1);
    if (FOverlong || FPartial.size() > kMaxLineLength) {
        line.Fault = TFramedLine::TFault::TooLong;
    } else {
        const QByteArrayView text = Trimmed(FPartial);
        line.Text = text.toByteArray();
        if (std::any_of(text.begin(), text.end(), [](char c) { return !Printable(c) && c != '\t'; }))
            line.Fault = TFramedLine::TFault::BadByte;
        else if (text.isEmpty())
            line.Fault = TFramedLine::TFault::Empty;
    }
    FLines.push_back(std::move(line));
    FPartial.clear();
    // The next line starts clean even if this one was overlong.
    FOverlong = false;
}

// Hands out complete lines oldest first; nullopt until an LF has been seen.
std::optional<TFramedLine> TLineFramer::Next()
{
    if (FLines.empty())
        return std::nullopt;
    TFramedLine line = std::move(FLines.front());
    FLines.pop_front();
    return line;
}

// Looks only at the header of the whole trimmed text, e.g. "*IDN?" is a query and ":PULS0:STAT
// OFF" is not.
bool IsQuery(QByteArrayView line)
{
    return Header(Trimmed(line)).endsWith('?');
}

// Any answer starting with "ERR" in any case, or holding a "?" anywhere, counts as the generator's
// refusal.
bool IsErrorAnswer(const QString& answer)
{
    return answer.startsWith(QLatin1String("ERR"), Qt::CaseInsensitive) || answer.contains(QLatin1Char('?'));
}

// Picks the SCPI error by the first phrase found in the generator's answer, "?" being checked
// first. The generator's own line follows the "; " so that LineModeError can give it back alone.
TScpiError GeneratorError(const QString& answer, QByteArrayView command)
{
    const QString words = QString::fromLatin1(ReplyLine(answer));
    const auto error = [&words](int code, const char* text) {
        return TScpiError{code, QString::fromLatin1(text) + QStringLiteral("; ") + words};
    };
    if (answer.contains(QLatin1Char('?')))
        return error(ecUndefinedHeader, "Undefined header");
    const QString fault = answer.toLower();
    if (fault.contains(QLatin1String("out of range")))
        return error(ecDataOutOfRange, "Data out of range");
    if (fault.contains(QLatin1String("malformed"))) {
        // A number the command does not take (a fraction for a count, 2 for
        // a switch) is an illegal value; text where a number belongs is data
        // of the wrong type.
        const QByteArrayView trimmed = Trimmed(command);
        // E.g. ":FREQ 1.5" has the parameter "1.5", a number, so it is an illegal value; ":FREQ
        // abc" is a data type error.
        const QByteArrayView parameter = Trimmed(trimmed.sliced(Header(trimmed).size()));
        return IsNumber(parameter) ? error(ecIllegalParameterValue, "Illegal parameter value")
                                   : error(ecDataTypeError, "Data type error");
    }
    if (fault.contains(QLatin1String("unknown keyword")))
        return error(ecIllegalParameterValue, "Illegal parameter value");
    if (fault.contains(QLatin1String("missing value")))
        return error(ecMissingParameter, "Missing parameter");
    if (fault.contains(QLatin1String("takes no value")))
        return error(ecParameterNotAllowed, "Parameter not allowed");
    return error(ecExecutionError, "Execution error");
}

// A ";" inside single or double quotes does not split, and a quote ends only at the same quote
// character; an unclosed quote runs to the line's end. Tabs become spaces. The result always has
// at least one element, and "A;;B" gives an empty middle command that Command reports as a syntax
// error.
QList<QByteArray> SplitCommands(QByteArrayView line)
{
    QList<QByteArray> commands;
    QByteArray command;
    char quote = 0;
    for (const char c : line) {
        if (quote) {
            if (c == quote)
                quote = 0;
            command += c == '\t' ? ' ' : c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            command += c;
        } else if (c == ';') {
            commands << Trimmed(command).toByteArray();
            command.clear();
        } else {
            command += c == '\t' ? ' ' : c;
        }
    }
    commands << Trimmed(command).toByteArray();
    return commands;
}

TScpiError GeneratorLostError()
{
    return {ecHardwareError, QStringLiteral("Hardware error; the generator stopped answering")};
}

// Keeps what follows the first "; ", e.g. "Hardware error; the generator stopped answering" gives
// "ERR: the generator stopped answering"; text without "; " is kept whole.
QByteArray LineModeError(const TScpiError& error)
{
    const qsizetype words = error.Text.indexOf(QStringLiteral("; "));
    return QByteArrayLiteral("ERR: ") + ReplyLine(words < 0 ? error.Text : error.Text.mid(words + 2));
}

// Control bytes and bytes above 0x7e become spaces, so a CR or LF in an answer cannot split the
// reply line.
QByteArray ReplyLine(const QString& text)
{
    QByteArray line = text.toLatin1();
    for (char& c : line) {
        if (!Printable(c))
            c = ' ';
    }
    return line;
}

TScpiSession::~TScpiSession()
{
    // A lock ends with its connection.
    if (HoldsLock())
        FLock->Holder = nullptr;
}

// In line mode the fault is answered at once with the generator's kind of text, the limit filled
// in for "%1"; any code other than the two named ones gets "empty line". Otherwise the error only
// goes into the queue and nothing is written.
TAction TScpiSession::Refuse(TScpiError error)
{
    if (FLineMode) {
        // The generator's own way of saying what is wrong with a line.
        const QByteArray text = error.Code == ecInputBufferOverrun
                                    ? QByteArrayLiteral("ERR: line too long (at most %1 bytes)")
                                    : error.Code == ecInvalidCharacter ? QByteArrayLiteral("ERR: invalid character")
                                                                        : QByteArrayLiteral("ERR: empty line");
        return {TAction::TKind::Reply, QByteArray(text).replace("%1", QByteArray::number(kMaxLineLength)), false};
    }
    Fail(std::move(error));
    return {};
}

// Only command errors end the line; an execution or data error lets the later commands on the line
// go on.
void TScpiSession::Fail(TScpiError error)
{
    FEventStatus |= EventBit(error.Code);
    // A command the server cannot make sense of ends its line: the commands
    // after it on the line are not carried out.
    if (CommandError(error.Code))
        FLineFailed = true;
    FErrors.Push(std::move(error));
}

// Worked out from the current state on each call. Inside a line, e.g. "*IDN?;*STB?", the waiting
// *IDN? reply sets the message-available bit. *SRE never stores the request-service bit, so that
// bit cannot enable itself.
unsigned TScpiSession::StatusByte() const
{
    unsigned status = 0;
    if (FErrors.Count() > 0)
        status |= sbErrorQueue;
    if (!FReplies.isEmpty())
        status |= sbMessageAvailable;
    if (FEventStatus & FEventEnable)
        status |= sbEventSummary;
    if (status & FServiceEnable)
        status |= sbRequestService;
    return status;
}

// Faulty lines are refused before anything else. In line mode even *CLS or SYST:ERR? goes to the
// generator, because own commands are looked for only further on.
TAction TScpiSession::Handle(const TFramedLine& line)
{
    switch (line.Fault) {
        case TFramedLine::TFault::TooLong:
            return Refuse({ecInputBufferOverrun,
                           QStringLiteral("Input buffer overrun; a line holds at most %1 bytes").arg(kMaxLineLength)});
        case TFramedLine::TFault::BadByte:
            return Refuse({ecInvalidCharacter, QStringLiteral("Invalid character; only printable ASCII is accepted")});
        case TFramedLine::TFault::Empty:
            return Refuse({ecSyntaxError, QStringLiteral("Syntax error; empty line")});
        case TFramedLine::TFault::None:
            break;
    }
    if (FLineMode)
        return {TAction::TKind::Carry, line.Text, IsQuery(line.Text)};
    QList<QByteArray> commands = SplitCommands(line.Text);
    // A ";" right before the line's end closes the last command.
    if (commands.size() > 1 && commands.back().isEmpty())
        commands.removeLast();
    // The commands not yet run wait in FCommands while one of them is on its way to the generator.
    FCommands.assign(commands.begin(), commands.end());
    FReplies.clear();
    FLineFailed = false;
    return Continue();
}

// Own commands run in place; the first command to carry ends the loop, and Answered or Unanswered
// call back here through Finish. After a failure the rest is dropped, and all replies of the line
// go out as one reply joined by ";", e.g. "*ESE 4;*ESE?;SYST:ERR:COUN?" gives "4;0" with an empty
// queue.
TAction TScpiSession::Continue()
{
    while (!FCommands.empty() && !FLineFailed) {
        const QByteArray command = std::move(FCommands.front());
        FCommands.pop_front();
        const TAction action = Command(command);
        if (action.Kind == TAction::TKind::Carry)
            return action;
    }
    FCommands.clear();
    if (FReplies.isEmpty())
        return {};
    TAction reply{TAction::TKind::Reply, FReplies.join(';'), true};
    FReplies.clear();
    return reply;
}

// The value is rounded first: "31.6" gives 32, "-0.4" rounds to -0 and is taken as 0, "255.5"
// gives 256 and is out of range.
std::optional<unsigned> TScpiSession::Register(QByteArrayView parameter)
{
    if (parameter.isEmpty()) {
        Fail({ecMissingParameter, QStringLiteral("Missing parameter")});
        return std::nullopt;
    }
    if (!IsNumber(parameter)) {
        Fail({ecDataTypeError, QStringLiteral("Data type error; a number from 0 to 255 is expected")});
        return std::nullopt;
    }
    const double value = std::round(parameter.toByteArray().toDouble());
    if (value < 0 || value > 255) {
        Fail({ecDataOutOfRange, QStringLiteral("Data out of range; a number from 0 to 255 is expected")});
        return std::nullopt;
    }
    return static_cast<unsigned>(value);
}

TAction TScpiSession::Command(const QByteArray& command)
{
    if (command.isEmpty()) {
        Fail({ecSyntaxError, QStringLiteral("Syntax error; empty command")});
        return {};
    }
    const QByteArrayView header = Header(command);
    const QByteArrayView parameter = Trimmed(QByteArrayView(command).sliced(header.size()));
    const TOwnCommand own = OwnCommand(header);
    if (own != TOwnCommand::None && !TakesParameter(own) && !parameter.isEmpty()) {
        Fail({ecParameterNotAllowed, QStringLiteral("Parameter not allowed")});
        return {};
    }
    const auto reply = [this](const QByteArray& text) { FReplies << text; };
    // The server's shared lock when one was set; otherwise a lock that only this session sees.
    TLock& lock = FLock ? *FLock : FOwnLock;
    // A lock held by another session blocks only commands, not queries. FPurpose records why the
    // text is carried, so Finish knows how to turn the answer into a reply.
    const auto carry = [this, &lock](TPurpose purpose, const QByteArray& text) {
        const bool query = IsQuery(text);
        if (!query && lock.Holder && lock.Holder != this) {
            Fail({ecCommandProtected, QStringLiteral("Command protected; another connection holds the lock")});
            return TAction{};
        }
        FPurpose = purpose;
        return TAction{TAction::TKind::Carry, text, query};
    };
    switch (own) {
        case TOwnCommand::None:
            return carry(TPurpose::Plain, command);
        case TOwnCommand::ErrorQuery:
            reply(FErrors.Pop().Format());
            break;
        case TOwnCommand::ErrorAll: {
            // Pops at least once, so an empty queue answers with the single "No error" entry;
            // entries are joined by ",".
            QList<QByteArray> all;
            do
                all << FErrors.Pop().Format();
            while (FErrors.Count() > 0);
            reply(all.join(','));
            break;
        }
        case TOwnCommand::ErrorCount:
            reply(QByteArray::number(FErrors.Count()));
            break;
        case TOwnCommand::Version:
            reply(QByteArrayLiteral("1999.0"));
            break;
        case TOwnCommand::Clear:
            FErrors.Clear();
            FEventStatus = 0;
            break;
        case TOwnCommand::EventEnable:
            if (const auto value = Register(parameter))
                FEventEnable = *value;
            break;
        case TOwnCommand::EventEnableQuery:
            reply(QByteArray::number(FEventEnable));
            break;
        case TOwnCommand::EventStatusQuery:
            reply(QByteArray::number(FEventStatus));
            // Reading the event status register clears it.
            FEventStatus = 0;
            break;
        case TOwnCommand::ServiceEnable:
            // Bit 6 of the service request enable register is never set.
            if (const auto value = Register(parameter))
                FServiceEnable = *value & ~unsigned(sbRequestService);
            break;
        case TOwnCommand::ServiceEnableQuery:
            reply(QByteArray::number(FServiceEnable));
            break;
        case TOwnCommand::StatusByteQuery:
            reply(QByteArray::number(StatusByte()));
            break;
        case TOwnCommand::Complete:
            // Commands are carried out one after another, each before the
            // next is looked at: everything earlier is done.
            FEventStatus |= sbOperationComplete;
            break;
        case TOwnCommand::CompleteQuery:
            reply(QByteArrayLiteral("1"));
            break;
        case TOwnCommand::Wait:
            break;
        case TOwnCommand::SelfTestQuery:
            // Answered from *IDN?: Finish replies 0 when the identity parses completely, otherwise
            // 1.
            return carry(TPurpose::SelfTest, QByteArrayLiteral("*IDN?"));
        case TOwnCommand::OptionsQuery:
            return carry(TPurpose::Options, QByteArrayLiteral("*IDN?"));
        case TOwnCommand::Reset:
            // The safe state: the pulses stop. Every setting stays as it is.
            return carry(TPurpose::Reset, QByteArrayLiteral(":PULS0:STAT OFF"));
        // The lock is granted when it is free or already held by this session; a request while
        // another session holds it answers 0 and changes nothing.
        case TOwnCommand::LockRequest:
            if (!lock.Holder)
                lock.Holder = this;
            reply(lock.Holder == this ? QByteArrayLiteral("1") : QByteArrayLiteral("0"));
            break;
        case TOwnCommand::LockRelease:
            if (lock.Holder == this)
                lock.Holder = nullptr;
            break;
    }
    return {};
}

// An empty answer counts as a hardware error. A failed plain query still adds its answer, possibly
// empty, to the line's reply; a command error from GeneratorError also ends the line.
TAction TScpiSession::Answered(const TAction& carried, const QString& answer)
{
    if (FLineMode)
        return {TAction::TKind::Reply, ReplyLine(answer), carried.Query};
    const bool failed = answer.isEmpty() || IsErrorAnswer(answer);
    if (answer.isEmpty())
        Fail({ecHardwareError, QStringLiteral("Hardware error; the generator did not answer")});
    else if (failed)
        Fail(GeneratorError(answer, carried.Text));
    return Finish(carried, answer, failed);
}

// Takes the same path as a failed answer: the reason goes to the queue and the line goes on from
// the next command.
TAction TScpiSession::Unanswered(const TAction& carried, const TScpiError& why)
{
    if (FLineMode)
        return {TAction::TKind::Reply, LineModeError(why), carried.Query};
    Fail(why);
    return Finish(carried, QString(), true);
}

// In line mode there is no error queue to note the loss in.
void TScpiSession::Lost(const TScpiError& why)
{
    if (!FLineMode)
        Fail(why);
}

// For *OPT?, the models's options are listed only if the *IDN? answer parsed to anything but
// cleared; "0" when none is found.
TAction TScpiSession::Finish(const TAction& carried, const QString& answer, bool failed)
{
    switch (FPurpose) {
        case TPurpose::Plain:
            if (carried.Query)
                FReplies << ReplyLine(answer);
            break;
        case TPurpose::SelfTest: {
            TDeviceIdentity identity;
            const bool known = !failed && ParseIDNText(answer, identity) == TIdnParseResult::iprComplete;
            FReplies << (known ? QByteArrayLiteral("0") : QByteArrayLiteral("1"));
            break;
        }
        case TPurpose::Options: {
            TDeviceIdentity identity;
            QList<QByteArray> options;
            if (!failed && ParseIDNText(answer, identity) != TIdnParseResult::iprCleared) {
                const TModelInfo model = ModelInfo(identity.Model);
                if (model.PlusOption)
                    options << QByteArrayLiteral("PLUS");
                if (model.HighResolution)
                    options << QByteArrayLiteral("HRES");
            }
            FReplies << (options.isEmpty() ? QByteArrayLiteral("0") : options.join(','));
            break;
        }
        case TPurpose::Reset:
            break;
    }
    // The next command carried starts as a plain one again.
    FPurpose = TPurpose::Plain;
    return Continue();
}

}  // namespace remote
