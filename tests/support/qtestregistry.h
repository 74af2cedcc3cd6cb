// Several Qt Test classes in one executable: each test file registers a factory for its class
// with R13_QTEST_CLASS(Class); the runner (qtestmain.cpp) runs them all in one application object.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace r13::test {

using QTestFactory = std::function<std::unique_ptr<QObject>()>;

inline std::vector<QTestFactory> &qtestRegistry()
{
    static std::vector<QTestFactory> list;
    return list;
}

struct QTestRegistrar {
    explicit QTestRegistrar(QTestFactory f) { qtestRegistry().push_back(std::move(f)); }
};

} // namespace r13::test

#define R13_QTEST_CLASS(Class) \
    static r13::test::QTestRegistrar registrar_##Class([] { return std::unique_ptr<QObject>(new Class); });
