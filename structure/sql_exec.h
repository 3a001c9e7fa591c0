#pragma once
// The statement list that every generator appends to: one generated statement (TStatement) and
// the base script holder (TCustomSQLExec). Rendering lives in script/ (TSQLExec, TPGSQLExec).

#include <memory>
#include <string>
#include <vector>

#include "structure/messages.h"
#include "structure/types.h"

namespace qav::structure {

class TCustomSQLExec;
class TDbObj;

/// One generated statement, owned by its script holder.
class TStatement {
public:
    explicit TStatement(TCustomSQLExec* sqlExec) : fSQLExec(sqlExec) {}
    virtual ~TStatement() = default;

    TCustomSQLExec* fSQLExec = nullptr;
    std::vector<std::string> Text; ///< one entry per line
    TStatType Typ = TStatType::stStatement;
    int Line = 0;
    int Len = 0;
    bool Disabled = false;
    TDbObject ObjType = TDbObject::dboUnknown;
    TDbOperation Operation = TDbOperation::odbUnknown;
    std::string ObjName;
    std::string OwnName;
    std::string Shema;
    std::string Description;
    bool Select = false;
    std::string ErrMsg;
    std::string Term;
    /// The object the statement acts on, when it acts on one: the target's for a drop or an
    /// alteration, the master's for a creation. Readers of a plan take the object from here,
    /// never from the statement's text.
    TDbObj* Object = nullptr;
    /// A column type change: how each value converts (the USING expression over the quoted
    /// column, or a CAST to the new type when the server converts on its own).
    std::string Conversion;
};

/// Collects statements in the order generators add them.
class TCustomSQLExec {
public:
    using TStatementCreateEvent =
        std::function<void(const void* sender, std::unique_ptr<TStatement>& statement)>;
    using TStatementAddEvent = std::function<void(TStatement* st, bool& accept)>;

    TCustomSQLExec();
    virtual ~TCustomSQLExec();
    TCustomSQLExec(const TCustomSQLExec&) = delete;
    TCustomSQLExec& operator=(const TCustomSQLExec&) = delete;

    virtual void DoLogNextLine(const std::string& text);
    virtual void DoProgressUpdate(int value, int maxValue);
    virtual void DoErrorMessage(const std::string& errText);
    virtual bool GetShowFullLog() const { return fShowFullLog; }
    virtual void DoStatementAdd(TStatement* st, bool& accept);
    virtual std::unique_ptr<TStatement> DoStatementCreate();

    const std::string& CurrentSchema() const { return fCurrentSchema; }
    /// The PostgreSQL holder writes a schema switch here (see TPGSQLExec).
    virtual void SetCurrentSchema(const std::string& value) { fCurrentSchema = value; }

    /// Appends a statement; returns it, or nullptr when the text is empty (and not a comment) or
    /// OnStatementAdd refused it.
    virtual TStatement* Add(const std::string& aText, TStatType aTyp, const std::string& aObjName,
                            TDbObject aObjType, TDbOperation aOperation, const std::string& aOwnName = {},
                            const std::string& aTerm = {});
    /// A comment line or section separator (text written unchanged).
    virtual TStatement* AddComment(const std::string& Comment);
    /// Appends the comment statement of an object (its DescriptionDef).
    virtual TStatement* AddDescription(TDbObj* dbObj);
    virtual TStatement* AddReConnect();
    virtual void Clear();
    virtual void Delete(int index);
    /// Appends the rendered script lines to @p sList.
    virtual void GetScript(std::vector<std::string>& sList, bool LineReNumber);

    TStatement* Statements(int ix) const { return StatSeq.at(static_cast<std::size_t>(ix)).get(); }
    int StatementsCount() const { return static_cast<int>(StatSeq.size()); }
    int IndexOf(const TStatement* st) const;
    void SelectAll(bool aSelect);

    /// Reports through DoErrorMessage and records an error message.
    void DoMsgErr(const std::string& aText, TDbObj* aObj);
    /// Logs "Warning: " + text and records a warning.
    void DoMsgWrn(const std::string& aText, TDbObj* aObj);

    TDatabaseType DatabaseType() const { return fDatabaseType; }
    bool IsUpdateScript() const { return fIsUpdate; }
    int Errors() const { return fErrors; }
    TMsgManager& MsgMngr() { return fMsgMngr; }
    /// Statement terminator of the holder's dialect.
    std::string DialectTerm() const;

    TLogNextLineEvent OnLogNextLine;
    TProgressUpdateEvent OnProgressUpdate;
    TErrorMessageEvent OnErrorMessage;
    TStatementCreateEvent OnStatementCreate;
    TStatementAddEvent OnStatementAdd;

    std::string fScriptFileName;
    std::vector<std::unique_ptr<TStatement>> StatSeq;
    int Line = 0;
    bool fBreakOnError = false;
    bool fAutoDDL = true;
    bool fShowFullLog = false;
    TdbcEncode fEncode = TdbcEncode::encDefault;

protected:
    std::string fCurrentSchema;
    bool fIsUpdate = false;
    int fErrors = 0;
    TDatabaseType fDatabaseType = TDatabaseType::dbAbstract;
    TMsgManager fMsgMngr;
};

} // namespace qav::structure
