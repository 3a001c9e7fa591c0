#pragma once
// Ordered errors, warnings and notes of a reader, parser or script holder.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qav::structure {

class TDbObj;

enum class TMsgType : std::uint8_t { mt_Inf, mt_Wrn, mt_Err };

struct TMsgData {
    std::string Msg;
    TMsgType MsgType = TMsgType::mt_Inf;
    std::string FileName;
    int PosX = 0;
    int PosY = 0;
    TDbObj* Obj = nullptr; ///< not owned
};

class TMsgManager {
public:
    void Clear() { fMessages.clear(); }
    void AddMsg(const std::string& aMsg, TMsgType aMsgType, TDbObj* aObj = nullptr);
    void AddScriptMsg(const std::string& aMsg, const std::string& aFileName, int aPosX, int aPosY,
                      TMsgType aMsgType);
    void AddObjMsg(const std::string& aMsg, TDbObj* aObj, int aPosX, int aPosY, TMsgType aMsgType);
    /// Appends a copy of every message of @p aMsgMngr (nothing when it is null).
    void CopyFrom(const TMsgManager* aMsgMngr);
    /// Texts of all errors in order, joined by CR LF.
    std::string ErrSummary() const;

    const std::vector<TMsgData>& Messages() const { return fMessages; }
    bool IsErr() const { return ErrCount() > 0; }
    bool IsWrn() const { return WrnCount() > 0; }
    bool IsInf() const { return InfCount() > 0; }
    bool IsMsg() const { return !fMessages.empty(); }
    int ErrCount() const { return count(TMsgType::mt_Err); }
    int WrnCount() const { return count(TMsgType::mt_Wrn); }
    int InfCount() const { return count(TMsgType::mt_Inf); }
    int MsgCount() const { return static_cast<int>(fMessages.size()); }

private:
    int count(TMsgType t) const;
    std::vector<TMsgData> fMessages;
};

} // namespace qav::structure
