// The help request: handed to a running copy, else to a help viewer started
// for it.  Kept apart from the folder helpers, which the batch run uses
// without the hand-over between copies.

#include "frame/start/ipc.h"
#include "frame/start/shared_helpers.h"

bool RequestHelp(std::string_view topic)
{
    const std::string t(topic);
    if (ReplyTaken(OfferQuery("|q=help||1=" + t + "|", false)))
        return true;
    std::vector<std::string> args = {"/q=help", t};
    for (std::string& a : DataFolderArguments())
        args.push_back(std::move(a));
    return LaunchWithHandshake("", args, nullptr, false) > 32;
}
