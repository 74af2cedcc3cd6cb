// A small family of JSON value classes and its three shared constants (false, true and null),
// created when the module is loaded and freed when it is unloaded. Nothing else in the module
// uses them; they are kept for the product family's JSON writers.
//
// The null class is called Null: the plain name NULL is a macro in C and C++.
#pragma once

#include "core/error.h"

#include <QString>
#include <memory>

namespace r13::json {

// Raised by the abstract Clone.
class NotImplmentedFeature : public r13::Error {
public:
    using Error::Error;
};

class TZAbstractObject {
public:
    virtual ~TZAbstractObject() = default;
    // True when Value is this very object.
    virtual bool equals(const TZAbstractObject *Value) const;
    // Throws NotImplmentedFeature "Rotina Não Implementada". The caller owns what it returns.
    virtual TZAbstractObject *Clone() const;
    virtual QString toString() const;
    // True when Value is present.
    bool instanceOf(const TZAbstractObject *Value) const { return Value != nullptr; }
};

class _Boolean : public TZAbstractObject {
public:
    explicit _Boolean(bool b) : fvalue(b) {}
    TZAbstractObject *Clone() const override;
    QString toString() const override;
    bool value() const { return fvalue; }

    // The shared instances; valid between initializeConstants() and finalizeConstants().
    static _Boolean *_TRUE();
    static _Boolean *_FALSE();
    static _Boolean *valueOf(bool b) { return b ? _TRUE() : _FALSE(); }

private:
    bool fvalue;
};

class Null : public TZAbstractObject {
public:
    // True when Value is absent or a Null.
    bool equals(const TZAbstractObject *Value) const override;
    QString toString() const override;

    // The shared instance; valid between initializeConstants() and finalizeConstants().
    static Null *instance();
};

// Creates the shared false, true and null instances (load time); again while they exist: nothing.
void initializeConstants();
// Frees them (unload time).
void finalizeConstants() noexcept;

} // namespace r13::json
