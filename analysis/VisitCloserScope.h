// A run that closes the visits of one context its own way for a while (the
// update of a stored day) puts its closer on that context for the length of
// a scope; the context's own closer is put back when the scope ends, however
// it ends.
#pragma once

#include "analysis/AnalysisContextBase.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

class VisitCloserScope {
public:
    // closer must outlive the scope; a null context makes a scope that
    // changes nothing.
    VisitCloserScope(AnalysisContextBase* context, const VisitCloser* closer)
        : context_(context), own_(context ? context->visitCloser : nullptr) {
        if (context_) context_->visitCloser = closer;
    }
    ~VisitCloserScope() {
        if (context_) context_->visitCloser = own_;
    }
    VisitCloserScope(const VisitCloserScope&) = delete;
    VisitCloserScope& operator=(const VisitCloserScope&) = delete;

private:
    AnalysisContextBase* context_;
    const VisitCloser* own_;
};

ZAN_NAMESPACE_END
