#pragma once
// TDependObj: one end of a dependency link. An object's UseOf holds one entry per object it
// uses, its UseIn one entry per object that uses it; both ends are made by LinkDepend.
//
// A structure holds hundreds of thousands of these, so an entry is a small record (not a
// TDbObj): its name and kind are those of the object at the other end.

#include <string>

#include "structure/db_obj.h"

namespace qav::structure {

class TDependObj {
public:
    explicit TDependObj(TDbObj* aObj) : Obj(aObj) {}

    /// The other object's name (empty without one).
    const std::string& ObjName() const;
    /// The other object's kind (dboDepend without one).
    TDbObject ObjType() const { return Obj ? Obj->ObjType() : TDbObject::dboDepend; }
    /// The entry's name, with its column or computed mark, else the other object's caption.
    std::string Caption() const;

    std::string ObjField;     ///< column the link goes through (empty once resolved)
    TDbObj* Obj = nullptr;    ///< the object at the other end (not owned)
    TDbObj* tblObj = nullptr; ///< table a column link was reached through (not owned)
    TDbObj* viwObj = nullptr; ///< view a column link was reached through (not owned)
    int PosX = 0;
    int PosY = 0;
    bool Active = true;    ///< switched off once a create or drop pass has followed it
    bool Computed = false; ///< link through a computed expression (caption only)
};

} // namespace qav::structure
