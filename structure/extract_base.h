#pragma once
// The extractor role as the structure sees it. The catalog reader (extract library) implements
// it; a structure knows its extractor only through this interface.

#include <string>

#include "structure/types.h"

namespace qav::structure {

class TCustomExtractBase {
public:
    virtual ~TCustomExtractBase() = default;

    /// The extractor's verdict on filing an object of this name and kind (name filters and the
    /// OnAcceptObj event).
    virtual bool AcceptObjName(const std::string& aObjName, TDbObject aObjType) = 0;
    /// The extractor's error path: OnErrorMessage or a message box, recorded as an error.
    virtual void DoErrorMessage(const std::string& ErrMsg) = 0;

    /// Log callback; a container passes its log lines here when it has none of its own.
    TLogNextLineEvent OnLogNextLine;
};

} // namespace qav::structure
