// Several Qt Test classes in one executable: each test file registers a factory for its class
// with R13_DIALOGS_TEST(Class); main() runs them all in one application object.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace dialogstests {

using Factory = std::function<std::unique_ptr<QObject>()>;

inline std::vector<Factory> &registry()
{
    static std::vector<Factory> list;
    return list;
}

struct Registrar {
    explicit Registrar(Factory f) { registry().push_back(std::move(f)); }
};

} // namespace dialogstests

#define R13_DIALOGS_TEST(Class) \
    static dialogstests::Registrar registrar_##Class([] { return std::unique_ptr<QObject>(new Class); });
