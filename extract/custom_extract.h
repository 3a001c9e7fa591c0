#pragma once
// TCustomExtract: the common base of catalog readers (events, kinds to read, name filters,
// message manager, the bond with its structure).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "structure/extract_base.h"
#include "structure/messages.h"
#include "structure/types.h"

namespace qav::structure {
class TCustomDBStructure;
class TDbObj;
} // namespace qav::structure

namespace qav::extract {

using TProgressUpdateExEvent =
    std::function<void(const void* sender, bool detailed, const std::string& aText, int value, int maxValue)>;

class TCustomExtract : public structure::TCustomExtractBase {
public:
    TCustomExtract();
    ~TCustomExtract() override;
    TCustomExtract(const TCustomExtract&) = delete;
    TCustomExtract& operator=(const TCustomExtract&) = delete;

    virtual const char* ClassName() const { return "TCustomExtract"; }

    // What a catalog reader of a server family overrides: its structure, its kinds and how it reports.
    virtual void SetDBStructure(structure::TCustomDBStructure* value);
    virtual structure::TCmpObjSetType ExtractObjects() const { return fExtractObjects; }
    virtual void DoProgress(int Value, int MaxValue);
    virtual void DoProgressEx(bool Detailed, const std::string& aText, int Value, int MaxValue);
    virtual void DoDebugMessage(const std::string& aText);
    virtual void DoLogNextLine(const std::string& aText);
    virtual void LogDefinedSQLVersion();
    void DoErrorMessage(const std::string& ErrMsg) override;
    /// The base only clears the message manager and returns false.
    virtual bool ExtractDatabase();

    /// Name test (include/exclude patterns, db_prefix, OnAcceptObj) on one object.
    bool AcceptObjName(const std::string& aObjName, structure::TDbObject aObjType) override;
    /// Runs the name test and files the object in the structure's container (frees it otherwise).
    structure::TDbObj* AddObj(std::unique_ptr<structure::TDbObj> aObj);
    /// Whether one include/exclude entry matches a name ("x*" prefix, "*x" suffix; nothing else).
    static bool NamePatternMatches(const std::string& entry, const std::string& name);

    structure::TCustomDBStructure* DBStructure() const { return fStructure; }
    void SetExtractObjects(const structure::TCmpObjSetType& value) { fExtractObjects = value; }
    structure::TMsgManager& MsgManager() { return fMsgMngr; }
    const std::vector<std::string>& IncludeObjsNames() const { return fInclObjsNames; }
    const std::vector<std::string>& ExcludeObjsNames() const { return fExclObjsNames; }
    /// Sets the patterns from list text (one entry per line); the whole text is trimmed first.
    void SetIncludeObjsNames(const std::string& text);
    void SetExcludeObjsNames(const std::string& text);
    structure::TDatabaseType DatabaseType() const { return fDatabaseType; }
    bool ShowFullLog() const { return fShowFullLog; }
    void SetShowFullLog(bool value) { fShowFullLog = value; }

    structure::TProgressUpdateEvent OnProgressUpdate;
    TProgressUpdateExEvent OnProgressUpdateEx;
    structure::TErrorMessageEvent OnErrorMessage;
    structure::TLogNextLineEvent OnDebugMessage;
    structure::TAcceptObjEvent OnAcceptObj;
    structure::TAccept_ObjEvent OnAccept_Obj;
    // OnLogNextLine is inherited from TCustomExtractBase.

protected:
    int fProgressMaxValue = 0;
    int fProgressValue = 0;
    bool fShowFullLog = true;
    structure::TCustomDBStructure* fStructure = nullptr;
    structure::TDatabaseType fDatabaseType = structure::TDatabaseType::dbAbstract;
    structure::TCmpObjSetType fExtractObjects = structure::TCmpObjSetType::all();
    structure::TMsgManager fMsgMngr;
    std::vector<std::string> fInclObjsNames;
    std::vector<std::string> fExclObjsNames;

private:
    /// Forgets the bound structure (its own destruction, or a new binding).
    void unbindStructure();

    int fStructureNotification = 0;
};

/// The kinds the installer reads and compares (the comparer's set): domains, sequences,
/// exceptions, tables, views, indexes, roles and grants, keys, checks and defaults.
structure::TCmpObjSetType installerCompareObjects();

} // namespace qav::extract
