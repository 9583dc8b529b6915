/*
 * Gives an unanswered box the first button it holds from a fixed order, and keeps one shared
 * windowless dialogs instance for callers.
 */
#include "platform/Dialogs.h"

TMsgButton SafeDefaultButton(TMsgButtons buttons)
{
    for (TMsgButton b : {TMsgButton::mbAbort, TMsgButton::mbCancel, TMsgButton::mbNo, TMsgButton::mbOK,
                         TMsgButton::mbIgnore, TMsgButton::mbRetry, TMsgButton::mbYes})
        if (buttons.testFlag(b))
            return b;
    return TMsgButton::mbOK;
}

IDialogs& DefaultDialogs()
{
    static TWindowlessDialogs dialogs;
    return dialogs;
}
