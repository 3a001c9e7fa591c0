#pragma once
// TCustomObjs: the container of one database's objects, one sorted keyed list per kind, with
// its option objects and the links to its structure, script holder and partner container.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "structure/obj_list.h"
#include "structure/options.h"
#include "structure/types.h"

namespace qav::structure {

class TCustomDBStructure;
class TCustomSQLExec;
class TDbObj;

/// Every list owns its objects: Clear and the destructor free them (columns are freed by their
/// table or view). The structure, partner container and script holder are not owned.
class TCustomObjs {
public:
    TCustomObjs();
    virtual ~TCustomObjs();
    TCustomObjs(const TCustomObjs&) = delete;
    TCustomObjs& operator=(const TCustomObjs&) = delete;

    // What the container of a server family overrides: emptying it and filling its metadata.
    /// Frees every object, empties MetaData and resets the per-read state.
    virtual void Clear();
    virtual void SetSourceDefinition() {}
    virtual void ExtractMetadata() {}
    virtual void ExtractMetadata(std::vector<std::string>& /*Script*/) {}

    /// Files an object in the list of its class under its ObjKeyDef. Returns the object when it
    /// was filed; nullptr when it was not accepted, its class has no list (reported through
    /// the extractor's error path) or its key is already taken (the first object stays). An
    /// object that is not filed is freed.
    TDbObj* AddObj(std::unique_ptr<TDbObj> aObj);
    /// As above; when @p FreeNotAdded is false an object that is not filed stays in @p aObj.
    TDbObj* AddObj(std::unique_ptr<TDbObj>& aObj, bool FreeNotAdded);

    /// Records that @p d1Obj uses @p d2Obj (optionally through column @p FldName).
    void LinkDepend(TDbObj* d1Obj, TDbObj* d2Obj, std::string FldName, int aPosX, int aPosY);
    /// Removes every dependency entry of this container's objects that points at @p aObj.
    void RemoveDepend(const TDbObj* aObj);

    /// Passes a log line to the container's, the extractor's or the script holder's
    /// OnLogNextLine (the first assigned); the sender is the container.
    void DoLogNextLine(const std::string& aText);

    TCustomObjs* ObjsMaster() const;
    TCustomObjs* ObjsTarget() const;
    std::string db_prefix() const;
    /// "Server Version (user defined): " + version name of the container's family; empty for
    /// a family without versions.
    std::string DefinedSQLVersion() const;

    TObjList& List(TObjListId id) { return fLists.at(static_cast<std::size_t>(id)); }
    const TObjList& List(TObjListId id) const { return fLists.at(static_cast<std::size_t>(id)); }

    TCustomDBStructure* DBStructure() const { return fDBStructure; }
    void SetDBStructure(TCustomDBStructure* value) { fDBStructure = value; }
    TCustomObjs* LinkedObjs() const { return fLinkedObjs; }
    void SetLinkedObjs(TCustomObjs* value) { fLinkedObjs = value; }
    const std::string& TermString() const { return fTermString; }
    void SetTermString(const std::string& value) { fTermString = value; }
    const TCmpObjSetType& CompareObjects() const { return fCompareObjects; }
    void SetCompareObjects(const TCmpObjSetType& value) { fCompareObjects = value; }
    TConnectionOptions& ConnectionOptions() { return fConnectionOptions; }
    TIBServerOptions& IBServerOptions() { return fIBServerOptions; }
    TMSSQLServerOptions& MSSQLServerOptions() { return fMSSQLServerOptions; }
    TMySQLServerOptions& MySQLServerOptions() { return fMySQLServerOptions; }
    TASAServerOptions& ASAServerOptions() { return fASAServerOptions; }
    TASEServerOptions& ASEServerOptions() { return fASEServerOptions; }
    TOracleServerOptions& OracleServerOptions() { return fOracleServerOptions; }
    TPGSQLServerOptions& PGSQLServerOptions() { return fPGSQLServerOptions; }
    TDB2ServerOptions& DB2ServerOptions() { return fDB2ServerOptions; }
    TDatabaseType DatabaseType() const { return fDatabaseType; }
    /// Stores the family and sets which lists compare keys case-insensitively.
    void SetDatabaseType(TDatabaseType value);
    TCompareRoleType CompareRole() const { return fCompareRole; }
    void SetCompareRole(TCompareRoleType value) { fCompareRole = value; }
    TCustomSQLExec* SQLExec() const { return fSQLExec; }
    void SetSQLExec(TCustomSQLExec* value) { fSQLExec = value; }
    TIdentQuoteType IdentQuote() const { return fIdentQuote; }
    void SetIdentQuote(TIdentQuoteType value) { fIdentQuote = value; }
    bool GenTargetDef() const { return fGenTargetDef; }
    void SetGenTargetDef(bool value) { fGenTargetDef = value; }

    TLogNextLineEvent OnLogNextLine;
    TAccept_ObjEvent OnAccept_Obj;

protected:
    TCustomDBStructure* fDBStructure = nullptr;
    TCustomObjs* fLinkedObjs = nullptr;
    std::string fTermString = ";";
    TCmpObjSetType fCompareObjects = TCmpObjSetType::all();
    TConnectionOptions fConnectionOptions;
    TIBServerOptions fIBServerOptions;
    TMSSQLServerOptions fMSSQLServerOptions;
    TMySQLServerOptions fMySQLServerOptions;
    TASAServerOptions fASAServerOptions;
    TASEServerOptions fASEServerOptions;
    TOracleServerOptions fOracleServerOptions;
    TPGSQLServerOptions fPGSQLServerOptions;
    TDB2ServerOptions fDB2ServerOptions;
    TDatabaseType fDatabaseType = TDatabaseType::dbAbstract;
    TCompareRoleType fCompareRole = TCompareRoleType::crUnknownRole;
    TCustomSQLExec* fSQLExec = nullptr;
    TIdentQuoteType fIdentQuote = TIdentQuoteType::iqAutoQuote;
    bool fGenTargetDef = false;

private:
    std::array<TObjList, kObjListCount> fLists;

public:
    // The 28 object lists, in declared order. Prk, Frk, Unq, Chk, Ref and Cdf are never
    // filled: every constraint goes to Ctr.
    TObjList& Sch = List(TObjListId::Sch);
    TObjList& Dmn = List(TObjListId::Dmn);
    TObjList& Udf = List(TObjListId::Udf);
    TObjList& Trg = List(TObjListId::Trg);
    TObjList& Prc = List(TObjListId::Prc);
    TObjList& Tbl = List(TObjListId::Tbl);
    TObjList& Exc = List(TObjListId::Exc);
    TObjList& Gnr = List(TObjListId::Gnr);
    TObjList& Idx = List(TObjListId::Idx);
    TObjList& Viw = List(TObjListId::Viw);
    TObjList& Rol = List(TObjListId::Rol);
    TObjList& Gnt = List(TObjListId::Gnt);
    TObjList& Ctr = List(TObjListId::Ctr);
    TObjList& Prk = List(TObjListId::Prk);
    TObjList& Frk = List(TObjListId::Frk);
    TObjList& Unq = List(TObjListId::Unq);
    TObjList& Chk = List(TObjListId::Chk);
    TObjList& Ref = List(TObjListId::Ref);
    TObjList& Cdf = List(TObjListId::Cdf);
    TObjList& Rul = List(TObjListId::Rul);
    TObjList& Def = List(TObjListId::Def);
    TObjList& Pkg = List(TObjListId::Pkg);
    TObjList& Pbl = List(TObjListId::Pbl);
    TObjList& Opr = List(TObjListId::Opr);
    TObjList& Opc = List(TObjListId::Opc);
    TObjList& Cnv = List(TObjListId::Cnv);
    TObjList& Evt = List(TObjListId::Evt);
    TObjList& Clt = List(TObjListId::Clt);
    // Addition: the extensions of a PostgreSQL database.
    TObjList& Ext = List(TObjListId::Ext);

    /// Script text of the metadata writers of other families.
    std::vector<std::string> MetaData;
    std::string CurrentSchema;
    std::string CurrentSchemaPath;
    std::string DBDescription;
    TExtractFromType ExtractFrom = TExtractFromType::efUnknown;
};

} // namespace qav::structure
