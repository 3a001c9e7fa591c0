#pragma once
// TDbObj: the base of every object of a database structure (name, schema, comment, body, kind,
// twin, created state, dependency lists) with its keys, quoting and statement operations.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "structure/obj_list.h"
#include "structure/rarely_set.h"
#include "structure/types.h"

namespace qav::structure {

class TCustomObjs;
class TCustomSQLExec;
class TDependObj;
class TIBServerOptions;

/// Dependency entries of one object in insertion order (each owned).
using TDependList = std::vector<std::unique_ptr<TDependObj>>;

/// Base class of every object of a structure. Objects are owned by their container's list (or,
/// for columns, by their table or view); the twin, the container and the objects that dependency
/// entries point to are not owned.
class TDbObj {
public:
    explicit TDbObj(TCustomObjs* aObjs);
    virtual ~TDbObj();
    TDbObj(const TDbObj&) = delete;
    TDbObj& operator=(const TDbObj&) = delete;

    /// Class name as reported in messages and drop comments.
    virtual const char* ClassName() const { return "TDbObj"; }
    /// The container list that files objects of this class; none for classes that are not
    /// filed by the container (columns, dependency entries).
    virtual std::optional<TObjListId> ContainerList() const { return std::nullopt; }

    // What each kind of object overrides: its created flag, caption and key, its statement texts
    // (definition, create, drop, alter) and the hooks around creating and dropping it.
    virtual bool GetObjCreated() const;
    /// Sets the created flag; the twin (RefObj) follows, one level only.
    virtual void SetObjCreated(bool value);
    virtual std::string Caption();
    virtual int ImageIndex() const { return fImageIndex; }
    /// Key under which the object is filed in its container list.
    virtual std::string ObjKeyDef();
    virtual std::string Def();
    virtual std::string CompareDef();
    virtual void CreateDependDef();
    virtual void DropDependDef();
    virtual void DoBeforeDrop();
    virtual void DoAfterDrop();
    virtual void DoBeforeCreate();
    virtual void DoAfterCreate();
    virtual std::string CreateDef();
    virtual std::string DropDef();
    virtual std::string AlterDef();
    virtual std::string SourceDef();
    virtual std::string GenComment(const std::string& aComment);
    virtual std::string QuoteIdent(const std::string& Ident) const;
    virtual std::string DescriptionDef();

    // Non-virtual operations.
    /// Some UseIn entry is active, points elsewhere and its user exists.
    bool UseInActive() const;
    /// Some UseOf entry is active, points elsewhere and the used object does not exist.
    bool UseOfActive() const;
    /// Whether the object's name is the one PostgreSQL would have generated; when it is, the
    /// kind moves or clears the name (constraints, domain checks).
    virtual bool PgCheckSysName();
    /// Applies the generated-name test of the structure's server family.
    void CheckSysName();

    // Properties.
    bool ObjCreated() const { return GetObjCreated(); }
    TDbObj* RefObj() const { return fRefObj; }
    /// Sets the twin; the twin's own reference is not touched. A freed twin is forgotten.
    void SetRefObj(TDbObj* value);
    /// Empty unless set.
    const std::string& Description() const;
    /// Stores the comment with line breaks as CR LF and outer white space trimmed.
    void SetDescription(const std::string& value);
    /// Empty unless set.
    const std::string& Body() const;
    void SetBody(const std::string& value);
    TCustomObjs* Objs() const { return fObjs; }
    TDependList& UseIn() { return fUseIn; }
    TDependList& UseOf() { return fUseOf; }
    const TDependList& UseIn() const { return fUseIn; }
    const TDependList& UseOf() const { return fUseOf; }
    std::vector<std::unique_ptr<TDbObj>>& CompRules() { return rarely().CompRules; }
    std::vector<std::unique_ptr<TDbObj>>& PumpRules() { return rarely().PumpRules; }
    /// Empty unless set.
    const std::string& SourceDefinition() const;
    void SetSourceDefinition(const std::string& value) { rarely().SourceDefinition = value; }
    /// Empty unless set.
    const std::string& CurrentDefinition() const;
    void SetCurrentDefinition(const std::string& value) { rarely().CurrentDefinition = value; }
    const std::string& ObjName() const { return fObjName; }
    void SetObjName(const std::string& value) { fObjName = value; }
    const std::string& Schema() const { return fSchema; }
    void SetSchema(const std::string& value) { fSchema = value; }
    void SetImageIndex(int value) { fImageIndex = value; }
    TDbObject ObjType() const { return fObjType; }
    void SetObjType(TDbObject value) { fObjType = value; }

    // Derived properties.
    std::string ObjFullName() const;
    std::string ShortObjName() const;
    std::string RefObjName() const;
    std::string db_prefix() const;
    /// The dialect the object writes: the linked container's when the own container generates
    /// target text, else the container's; dbAbstract without a container.
    TDatabaseType DatabaseType() const;
    TCmpObjSetType CompareObjects() const;
    TCustomSQLExec* SQLExec() const;
    TIBServerOptions* IBserverOptions() const;
    TUpdateDescriptionType UpdateDescriptionMode() const { return TUpdateDescriptionType::udDescribe; }

    std::string SysName;
    std::string OwnUser;
    bool CompExclude = false;

protected:
    TDbObj* fRefObj = nullptr;
    TCustomObjs* fObjs = nullptr;
    bool fObjCreated = true;
    TDependList fUseIn;
    TDependList fUseOf;
    std::string fObjName;
    std::string fSchema;
    int fImageIndex = -1;
    TDbObject fObjType = TDbObject::dboUnknown;

private:
    /// What only some objects of some kinds ever hold; a structure has a few hundred thousand
    /// objects, so it is allocated on first write.
    struct Rarely {
        std::string Description;
        std::string Body;
        std::vector<std::unique_ptr<TDbObj>> CompRules;
        std::vector<std::unique_ptr<TDbObj>> PumpRules;
        std::string SourceDefinition; ///< set for views, routines and triggers before comparing
        std::string CurrentDefinition;
    };
    Rarely& rarely() { return fRarely.Write(); }

    /// Objects whose RefObj is this one; cleared when this object is freed.
    std::vector<TDbObj*> fReferencedBy;
    TRarelySet<Rarely> fRarely;
};

/// Line breaks made CR LF, then leading and trailing characters up to blank removed.
std::string normalizeText(const std::string& value);
/// normalizeText for SQL text: line breaks inside literals, quoted names and dollar quotes stay
/// as they are, since they belong to the values.
std::string normalizeSqlText(const std::string& value);
/// CR LF, LF and CR made one blank each, then runs of blanks collapsed to one.
std::string flattenText(const std::string& value);
/// Text safe inside a block comment: "/*" and "*/" are broken up.
std::string commentSafe(const std::string& value);

} // namespace qav::structure
