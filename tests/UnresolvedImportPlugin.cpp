// UnresolvedImportPlugin.cpp - a plug-in whose export calls a function no library defines.
// Linked for lazy binding, it loads where a loader binds lazily, and the call then ends the
// process from inside the loader. The host tool's tests load it to see the tool refuse it
// when it loads, with the loader's reason.
#include "BrokerInterface.h"

// Defined nowhere, on purpose.
extern "C" BrokerFactory* ostrevelTestFunctionDefinedNowhere(void);

extern "C" PLUGIN_EXPORT BrokerFactory* bipGetMessageflowNodeFactory(void) {
    return ostrevelTestFunctionDefinedNowhere();
}
