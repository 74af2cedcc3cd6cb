// Several Qt Test classes in one executable: each test file registers a factory for its class
// with R13_FORMS_TEST(Class); main() runs them all in one application object.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace formstests {

using Factory = std::function<std::unique_ptr<QObject>()>;

inline std::vector<Factory> &registry()
{
    static std::vector<Factory> list;
    return list;
}

struct Registrar {
    explicit Registrar(Factory f) { registry().push_back(std::move(f)); }
};

} // namespace formstests

#define R13_FORMS_TEST(Class) \
    static formstests::Registrar registrar_##Class([] { return std::unique_ptr<QObject>(new Class); });
