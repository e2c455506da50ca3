// A shared library loaded by name on first use and never unmapped, for
// libraries that keep process-wide state to the end of the process (the
// transfer library, the share client): its functions are bound by name into
// a table of the caller's, once, on whichever thread asks first.
#pragma once

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace qv::fs {

// Binds functions of an open library by name; the first one missing is the
// error ("LIBRARY lacks NAME").
class SymbolBinder {
public:
    SymbolBinder(void* module, const char* library) : module_(module), library_(library) {}

    template <typename Fn>
    void operator()(const char* name, Fn& slot) {
        slot = reinterpret_cast<Fn>(::dlsym(module_, name));
        if (!slot && error_.empty()) error_ = std::string(library_) + " lacks " + name;
    }
    const std::string& error() const { return error_; }

private:
    void* module_;
    const char* library_;
    std::string error_;
};

// The table Api of one library. bindAll names each function of the table
// through the binder it is given.
template <typename Api>
class PinnedLibrary {
public:
    using BindAll = void (*)(SymbolBinder&, Api&);
    using NameOf = const char* (*)();

    PinnedLibrary(NameOf name, BindAll bindAll) : name_(name), bindAll_(bindAll) {}

    // The bound table; nullptr when the library or one of its functions is
    // missing (error() says which).
    const Api* Get() {
        std::call_once(once_, [this] { Load(); });
        return loaded_ ? &api_ : nullptr;
    }
    const std::string& error() {
        Get();
        return error_;
    }

private:
    void Load() {
        const char* name = name_();
        void* module = ::dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!module) {
            const char* why = ::dlerror();
            error_ = std::string("cannot load ") + name + (why ? std::string(": ") + why : std::string());
            return;
        }
        SymbolBinder bind(module, name);
        Api api{};
        bindAll_(bind, api);
        if (!bind.error().empty()) {
            ::dlclose(module);
            error_ = bind.error();
            return;
        }
        api_ = api;
        loaded_ = true;
    }

    NameOf name_;
    BindAll bindAll_;
    std::once_flag once_;
    Api api_{};
    bool loaded_ = false;
    std::string error_;
};

}  // namespace qv::fs
