/*
 * Keeps messages in arrival order in a single vector. The add methods differ only in which of file
 * name, position and object they fill, and the queries count or join the entries of that vector by
 * type.
 */
#include "structure/messages.h"

#include <algorithm>

namespace qav::structure {

void TMsgManager::AddMsg(const std::string& aMsg, TMsgType aMsgType, TDbObj* aObj) {
    fMessages.push_back(TMsgData{aMsg, aMsgType, {}, 0, 0, aObj});
}

void TMsgManager::AddScriptMsg(const std::string& aMsg, const std::string& aFileName, int aPosX, int aPosY,
                               TMsgType aMsgType) {
    fMessages.push_back(TMsgData{aMsg, aMsgType, aFileName, aPosX, aPosY, nullptr});
}

void TMsgManager::AddObjMsg(const std::string& aMsg, TDbObj* aObj, int aPosX, int aPosY, TMsgType aMsgType) {
    fMessages.push_back(TMsgData{aMsg, aMsgType, {}, aPosX, aPosY, aObj});
}

void TMsgManager::CopyFrom(const TMsgManager* aMsgMngr) {
    // A null source or the manager itself is ignored, since inserting a vector's own range into
    // itself while it grows is not allowed.
    if (!aMsgMngr || aMsgMngr == this) return;
    fMessages.insert(fMessages.end(), aMsgMngr->fMessages.begin(), aMsgMngr->fMessages.end());
}

std::string TMsgManager::ErrSummary() const {
    std::string out;
    for (const auto& m : fMessages) {
        if (m.MsgType != TMsgType::mt_Err) continue;
        // CR LF goes only between errors, so one error gives its text alone and no errors give
        // empty text.
        if (!out.empty()) out += "\r\n";
        out += m.Msg;
    }
    return out;
}

int TMsgManager::count(TMsgType t) const {
    return static_cast<int>(
        std::count_if(fMessages.begin(), fMessages.end(), [t](const TMsgData& m) { return m.MsgType == t; }));
}

} // namespace qav::structure
