#pragma once
// TDependObj: one end of a dependency link. An object's UseOf holds one entry per object it
// uses, its UseIn one entry per object that uses it; both ends are made by LinkDepend.

#include <string>

#include "structure/db_obj.h"

namespace qav::structure {

class TDependObj : public TDbObj {
public:
    explicit TDependObj(TCustomObjs* aObjs);

    const char* ClassName() const override { return "TDependObj"; }
    /// The entry's name, with its column or computed mark, else the other object's caption.
    std::string Caption() override;

    std::string ObjField;     ///< column the link goes through (empty once resolved)
    TDbObj* Obj = nullptr;    ///< the object at the other end (not owned)
    bool Active = true;       ///< switched off once a create or drop pass has followed it
    bool Computed = false;    ///< link through a computed expression (caption only)
    TDbObj* tblObj = nullptr; ///< table a column link was reached through (not owned)
    TDbObj* viwObj = nullptr; ///< view a column link was reached through (not owned)
    int PosX = 0;
    int PosY = 0;
};

} // namespace qav::structure
