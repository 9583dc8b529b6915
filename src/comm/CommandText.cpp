/*
 * Decides whether a text may go to the generator as one serial command and words the refusal for
 * the user. CheckCommandText walks the text by Unicode character, stops at the first control
 * character or character above Latin-1, and only after that checks for a blank text. Reason turns
 * the resulting check into a sentence naming the character and its 1-based place. IsErrorReply
 * judges the generator's answer.
 */
#include "comm/CommandText.h"

namespace {

// The names of the control characters a user is likely to meet in a pasted
// or quoted command.
QString ControlName(char32_t c)
{
    switch (c) {
        case U'\n':
            return QStringLiteral("a line feed");
        case U'\r':
            return QStringLiteral("a carriage return");
        case U'\t':
            return QStringLiteral("a tab");
        case U'\0':
            return QStringLiteral("a NUL character");
        case 0x7F:
            return QStringLiteral("a delete character");
        default:
            return QStringLiteral("a control character");
    }
}

QString CodePoint(char32_t c)
{
    // Pads to at least four hex digits and upper-cases them: a tab (9) gives "U+0009", 0x20AC
    // gives "U+20AC".
    return QStringLiteral("U+%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
}

bool IsControl(char32_t c)
{
    // C0 controls, DEL and the C1 range 0x80–0x9F; Latin-1 characters from 0xA0 to 0xFF pass.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

QString TCommandTextCheck::Reason() const
{
    switch (Problem) {
        case TProblem::None:
            return QString();
        case TProblem::Empty:
            return QStringLiteral("the command is empty");
        case TProblem::Control:
            return QStringLiteral("it holds %1 (%2) at position %3; one command is one line of printable characters")
                .arg(ControlName(Character), CodePoint(Character))
                .arg(Position + 1);
        case TProblem::NotCarried:
            return QStringLiteral("it holds \"%1\" (%2) at position %3, a character the serial line cannot carry")
                .arg(QString::fromUcs4(&Character, 1), CodePoint(Character))
                .arg(Position + 1);
    }
    return QString();
}

TCommandTextCheck CheckCommandText(const QString& text, bool allowEmpty)
{
    TCommandTextCheck check;
    qsizetype position = 0;  // in characters, a pair of surrogates being one
    // Position counts characters while i counts UTF-16 units: in "a", a surrogate pair, then a
    // line feed, the line feed sits at i = 3 but position 2, reported as position 3.
    for (qsizetype i = 0; i < text.size(); ++i, ++position) {
        char32_t c = text[i].unicode();
        // A lone surrogate stays unpaired; its value (0xD800–0xDFFF) is above 0xFF, so it is
        // refused as not carried.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        // IsControl must come first: C1 controls lie below 0xFF and would otherwise pass the range
        // test.
        if (IsControl(c) || c > 0xFF) {
            check.Problem = IsControl(c) ? TCommandTextCheck::TProblem::Control
                                         : TCommandTextCheck::TProblem::NotCarried;
            check.Character = c;
            check.Position = position;
            return check;
        }
    }
    // Only reached when every character passed, so a text of spaces alone is Empty unless
    // allowEmpty.
    if (!allowEmpty && text.trimmed().isEmpty())
        check.Problem = TCommandTextCheck::TProblem::Empty;
    return check;
}

bool IsErrorReply(const QString& reply)
{
    return reply.startsWith(QLatin1String("ERR"), Qt::CaseInsensitive) || reply.contains(QLatin1Char('?'));
}
