// JSON value classes and their shared constants.
#include "json/ujson.h"

namespace r13::json {

namespace {
_Boolean *g_false = nullptr;
_Boolean *g_true = nullptr;
Null *g_null = nullptr;
} // namespace

bool TZAbstractObject::equals(const TZAbstractObject *Value) const
{
    // _Boolean does not override this, so two separate objects both holding true compare unequal,
    // and a Clone never equals its source.
    return Value == this;
}

TZAbstractObject *TZAbstractObject::Clone() const
{
    throw NotImplmentedFeature(QStringLiteral("Rotina Não Implementada"));
}

QString TZAbstractObject::toString() const
{
    return QStringLiteral("TZAbstractObject");
}

TZAbstractObject *_Boolean::Clone() const
{
    return new _Boolean(fvalue);
}

QString _Boolean::toString() const
{
    return fvalue ? QStringLiteral("true") : QStringLiteral("false");
}

_Boolean *_Boolean::_TRUE()
{
    return g_true;
}

_Boolean *_Boolean::_FALSE()
{
    return g_false;
}

bool Null::equals(const TZAbstractObject *Value) const
{
    // The cast accepts any Null object, not just the shared one, so this compares by kind rather
    // than by identity.
    return Value == nullptr || dynamic_cast<const Null *>(Value) != nullptr;
}

QString Null::toString() const
{
    return QStringLiteral("null");
}

Null *Null::instance()
{
    return g_null;
}

void initializeConstants()
{
    // g_null is assigned last, so finding it set means the other two exist as well.
    if (g_null)
        return;
    g_false = new _Boolean(false);
    g_true = new _Boolean(true);
    g_null = new Null;
}

void finalizeConstants() noexcept
{
    delete g_null;
    delete g_true;
    delete g_false;
    // Cleared so that initializeConstants() can make them afresh; until then the accessors return
    // nullptr.
    g_null = nullptr;
    g_true = g_false = nullptr;
}

} // namespace r13::json
